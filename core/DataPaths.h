// Where the program's shipped data (help files, examples) lies, relative to the program itself.
#pragma once

#include <string>
#include <vector>

// The folder of the running executable (from /proc/self/exe), empty when it cannot be told.
std::string ExecutableDir();

// The places a data folder of the given kind ("help", "examples") is looked for, in order: the
// build tree's <exeDir>/<kind>, then the installed layout <exeDir>/../share/taons/<kind>.
// Never the current folder: what the program shows must not depend on where it was started.
std::vector<std::string> DataFolderCandidates(const std::string& exeDir, const std::string& kind);

// The first candidate folder that exists, or an empty string.
std::string FindDataFolder(const std::string& exeDir, const std::string& kind);

// The path of file name in the first candidate folder that holds it as a regular file, or an
// empty string. A name with a folder part, "." or ".." is refused (empty result): it could
// leave the data folders.
std::string FindDataFile(const std::string& exeDir, const std::string& kind,
                         const std::string& name);
