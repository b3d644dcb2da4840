// taons-cli examples: the example configurations shipped with the program.
#include <dirent.h>

#include <algorithm>
#include <cstdio>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ConfigFile.h"
#include "core/DataPaths.h"

int ExamplesCommand(const std::vector<std::string>& args) {
  // The empty option list leaves only operands to check here, and one operand is already too many.
  if (!ParseArgs("examples", args, {}).operands.empty())
    throw UsageError{"examples takes no arguments"};
  const std::string exeDir = ExecutableDir();
  const std::string folder = FindDataFolder(exeDir, "examples");
  if (folder.empty()) {
    std::string places;
    for (const std::string& place : DataFolderCandidates(exeDir, "examples"))
      places += (places.empty() ? "" : " or ") + place;
    // The message lists the places searched, joined by " or ", so a misplaced installation can be
    // mended from the error alone.
    throw FileError{"examples", "no examples folder beside the program (looked in " +
                                    (places.empty() ? std::string("no place") : places) + ")"};
  }
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // The size test keeps compare from starting before the string and drops a file named just
      // ".dao". The ending is matched case by case, so "a.DAO" is left out.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dao") == 0) names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting gives the same output on each system.
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    const std::string path = FindDataFile(exeDir, "examples", name);
    if (path.empty()) continue;  // not a regular file
    std::vector<std::string> comment;
    LoadComment(path, comment);
    // An example without a comment still gets its tab, so each line has two fields.
    text += path + "\t" + (comment.empty() ? std::string() : comment.front()) + "\n";
  }
  WriteStandardOutput(text);
  return ExitOk;
}
