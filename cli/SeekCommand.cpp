// taons-cli seek: the state of an archived run at any step, saved as a configuration file.
#include <unistd.h>

#include <chrono>
#include <optional>

#include "archive/Archive.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ConfigFile.h"

int SeekCommand(const std::vector<std::string>& args) {
  std::optional<std::string> out;
  // A negative STEP is a step outside the archive, not an option: taken out before getopt sees it.
  std::vector<std::string> words;
  std::optional<std::string> negativeStep;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& w = args[k];
    const bool negativeNumber =
        w.size() > 1 && w[0] == '-' && w.find_first_not_of("0123456789", 1) == std::string::npos;
    if (negativeNumber && (k == 0 || args[k - 1] != "--out") && !negativeStep)
      negativeStep = w;
    else
      words.push_back(w);
  }
  ParsedArgs parsed = ParseArgs("seek", words, {{"out", true}});
  if (negativeStep) parsed.operands.push_back(*negativeStep);
  for (const auto& [a, value] : parsed.options)
    if (a == "--out") out = value;
  if (parsed.operands.empty()) throw UsageError{"seek needs an archive RUN.h5 and a STEP"};
  if (parsed.operands.size() == 1) throw UsageError{"seek needs a STEP after the archive"};
  if (parsed.operands.size() > 2) throw UsageError{"seek takes one archive and one STEP"};
  const std::string& path = parsed.operands[0];
  if (IsStandardInput(path))
    throw UsageError{"seek needs an archive file: an archive cannot come from standard input"};
  // A negative step is a step outside the archive, as a step past its end is.
  const std::string& text = parsed.operands[1];
  const bool negative = text.size() > 1 && text[0] == '-';
  const long long step = ParseWhole("STEP", negative ? text.substr(1) : text, 0, WholeMax);
  if (!out) throw UsageError{"seek needs --out STATE"};
  const bool toStdout = IsStandardOutput(*out);
  if (!toStdout && SameTarget(*out, path))
    throw UsageError{"--out " + *out + " is the archive; the state would replace it"};
  if (!toStdout) CheckWritable(*out);

  std::optional<ArchiveReader> archive;
  OnFile(path, [&] { archive.emplace(path); });
  static SimState s;
  const long long wanted = negative ? -step : step;
  // A replay longer than a second shows how far it is (Ctrl+C ends it, as it ends any run).
  ProgressLine progress(true);
  const auto begun = std::chrono::steady_clock::now();
  bool shown = false;
  long long reached = 0;
  long long from = 0;
  try {
    if (wanted >= archive->FirstStep() && wanted <= archive->LastStep())
      reached = from = archive->StepOf(archive->FrameAt(wanted));
    OnFile(path, [&] {
      SeekArchive(*archive, wanted, s, [&](long long k) {
        reached = k;
        if ((k & 255) == 0 &&
            (shown || std::chrono::steady_clock::now() - begun > std::chrono::seconds(1))) {
          shown = true;
          progress.Show(k - from, wanted - from, "  replaying to step " + std::to_string(wanted));
        }
        return true;
      });
    });
  } catch (const FloatError& e) {
    throw StepFailure{reached + 1, e.what(), path};
  }
  progress.Clear();
  FillConfigRecord(s);
  const std::string record(reinterpret_cast<const char*>(s.ConfigRecord.data()),
                           s.ConfigRecord.size());
  if (toStdout)
    WriteStandardOutput(record);
  else
    WriteOutput(*out, record);
  return ExitOk;
}
