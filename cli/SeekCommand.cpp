// taons-cli seek: the state of an archived run at any step, saved as a configuration file.
#include <optional>

#include "archive/Archive.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ConfigFile.h"

int SeekCommand(const std::vector<std::string>& args) {
  std::optional<std::string> out;
  const ParsedArgs parsed = ParseArgs("seek", args, {{"out", true}});
  for (const auto& [a, value] : parsed.options)
    if (a == "--out") out = value;
  if (parsed.operands.empty()) throw UsageError{"seek needs an archive RUN.h5 and a STEP"};
  if (parsed.operands.size() == 1) throw UsageError{"seek needs a STEP after the archive"};
  if (parsed.operands.size() > 2) throw UsageError{"seek takes one archive and one STEP"};
  const std::string& path = parsed.operands[0];
  // STEP is an operand, so its label for ParseWhole is given by hand where options pass their own
  // name.
  const long long step = ParseWhole("STEP", parsed.operands[1], 0, WholeMax);
  if (!out) throw UsageError{"seek needs --out STATE"};
  if (SameTarget(*out, path))
    throw UsageError{"--out " + *out + " is the archive; the state would replace it"};
  // The output is tested before the archive is read, so a bad target does not cost the reading and
  // the steps up to STEP.
  CheckWritable(*out);

  RunArchive archive;
  OnFile(path, [&] { archive = ReadArchive(path); });
  static SimState s;
  // Seeking is wrapped like reading, so a failure in either names the archive and not the output.
  OnFile(path, [&] { SeekArchive(archive, step, s); });
  // Must stand between the seek and the write: it puts the restored state into the bytes that are
  // saved.
  FillConfigRecord(s);
  WriteOutput(*out, std::string(reinterpret_cast<const char*>(s.ConfigRecord.data()),
                                s.ConfigRecord.size()));
  return ExitOk;
}
