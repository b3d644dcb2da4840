// taons-cli info and export: what an archive holds, and its frames as CSV or extended XYZ for
// other programs.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "archive/Archive.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/Trajectory.h"
#include "core/ConfigFile.h"
#include "core/SafeFile.h"

namespace {

// Answers two commands on a run's archive. Both parse their arguments, take exactly one path
// through ArchiveOperand and open an ArchiveReader. InfoCommand builds its report from the
// reader's summary values, as JSON or plain lines, and writes it to standard output. ExportCommand
// checks its target before it opens the archive, then reads frames in blocks, restores them in
// order into one shared SimState, appends them to a text buffer and commits the sink after the
// last block.
std::string Number(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17Lg", v);
  return text;
}

// Returns the single operand, or throws UsageError when there is none, more than one, or it stands
// for standard input. Both commands call it before they open the archive; command only goes into
// the messages.
std::string ArchiveOperand(const ParsedArgs& parsed, const char* command) {
  if (parsed.operands.empty()) throw UsageError{std::string(command) + " needs an archive RUN.h5"};
  if (parsed.operands.size() > 1)
    throw UsageError{std::string(command) + " takes one archive: " + parsed.operands[1]};
  if (IsStandardInput(parsed.operands[0]))
    throw UsageError{std::string(command) +
                     " needs an archive file: an archive cannot come from standard input"};
  return parsed.operands[0];
}

// One frame of extended XYZ: the present taons only, their numbers in the id column.
void AppendXyzFrame(const SimState& s, long long step, std::string& out) {
  const int count = s.TaonCount < MaxTaons ? s.TaonCount : MaxTaons;
  int present = 0;
  // An XYZ frame begins with its number of atoms, so the present taons are counted before any row
  // is written. With slots 1 to 4 and slot 3 empty, the count is 3 and the ids are 1, 2 and 4.
  for (int i = 1; i <= count; ++i) present += s.Present[i] != 0;
  char line[512];
  std::snprintf(line, sizeof line,
                "%d\nProperties=species:S:1:pos:R:3:vel:R:3:id:I:1 Time=%.17g step=%lld "
                "pbc=\"F F F\"\n",
                present, static_cast<double>(static_cast<long double>(step) * s.DT), step);
  out += line;
  for (int i = 1; i <= count; ++i) {
    if (!s.Present[i]) continue;
    // The archive's float64 values, which other programs read back exactly from 17 digits.
    std::snprintf(line, sizeof line, "X %.17g %.17g %.17g %.17g %.17g %.17g %d\n",
                  static_cast<double>(s.X[i]), static_cast<double>(s.Y[i]),
                  static_cast<double>(s.Z[i]), static_cast<double>(s.Ux[i]),
                  static_cast<double>(s.Uy[i]), static_cast<double>(s.Uz[i]), i);
    out += line;
  }
}

}  // namespace

int InfoCommand(const std::vector<std::string>& args) {
  bool json = false;
  const ParsedArgs parsed = ParseArgs("info", args, {{"json", false}});
  for (const auto& [a, value] : parsed.options)
    if (a == "--json") json = true;
  const std::string path = ArchiveOperand(parsed, "info");
  // The reader is built inside the lambda but has to outlive it, hence the optional.
  std::optional<ArchiveReader> archive;
  OnFile(path, [&] { archive.emplace(path); });
  const ArchiveReader& a = *archive;
  std::string text;
  if (json) {
    text = "{\"archive\":" + JsonString(path) + ",\"frames\":" + std::to_string(a.Frames()) +
           ",\"first_step\":" + std::to_string(a.FirstStep()) +
           ",\"last_step\":" + std::to_string(a.LastStep()) +
           ",\"every\":" + std::to_string(a.Every()) +
           ",\"checksums\":" + (a.Checksummed() ? "true" : "false") +
           ",\"slots\":" + std::to_string(a.Base().TaonCount) +
           ",\"present_first\":" + std::to_string(a.PresentFirst()) +
           ",\"present_last\":" + std::to_string(a.PresentLast()) + ",\"dt\":" + Number(a.Dt()) +
           ",\"creator\":\"taons\",\"creator_version\":" + JsonString(a.CreatorVersion()) +
           ",\"author\":" + JsonString(a.Author()) + "}\n";
  } else {
    text =
        "archive: " + OneLine(path) + "\nframes: " + std::to_string(a.Frames()) +
        "\nsteps: " + std::to_string(a.FirstStep()) + " to " + std::to_string(a.LastStep()) +
        "\ninterval: " + std::to_string(a.Every()) +
        (a.Checksummed() ? "" : " (the longest gap: an archive of taons 1.0, without checksums)") +
        "\nslots: " + std::to_string(a.Base().TaonCount) +
        "\ntaons present: " + std::to_string(a.PresentFirst()) + " at the first frame, " +
        std::to_string(a.PresentLast()) + " at the last\ndt: " + Number(a.Dt()) +
        "\ncreator: taons " + OneLine(a.CreatorVersion()) + "\nauthor: " + OneLine(a.Author()) +
        "\n";
  }
  WriteStandardOutput(text);
  return ExitOk;
}

int ExportCommand(const std::vector<std::string>& args) {
  std::optional<std::string> csv, xyz;
  const ParsedArgs parsed = ParseArgs("export", args, {{"csv", true}, {"xyz", true}});
  for (const auto& [a, value] : parsed.options) {
    if (a == "--csv") csv = value;
    if (a == "--xyz") xyz = value;
  }
  const std::string path = ArchiveOperand(parsed, "export");
  // Equal both when neither option is given and when both are, so this one test refuses either
  // case.
  if (csv.has_value() == xyz.has_value())
    throw UsageError{"export needs one of --csv OUT.csv and --xyz OUT.xyz"};
  const std::string& out = csv ? *csv : *xyz;
  const bool toStdout = IsStandardOutput(out);
  if (!toStdout && SameTarget(out, path))
    throw UsageError{(csv ? "--csv " : "--xyz ") + out +
                     " is the archive; the export would replace it"};
  if (!toStdout) CheckWritable(out);

  std::optional<ArchiveReader> archive;
  // Opened before the sink is made, so an archive that fails to open ends the command before any
  // frame is written.
  OnFile(path, [&] { archive.emplace(path); });
  const ArchiveReader& a = *archive;
  std::optional<FileSink> sink;
  const std::string name = OutputName(out);
  OnFile(name, [&] {
    if (toStdout)
      sink.emplace(STDOUT_FILENO, name);
    else
      sink.emplace(out, OtherFiles::WriteInto, true);
  });
  // Carried over from frame to frame, across blocks too; static storage keeps it off the stack.
  static SimState s;
  std::string text = csv ? TrajectoryHeader() : std::string();
  // A block of frames at a time: memory stays flat whatever the archive's length.
  constexpr std::size_t Block = 256;
  // 600 frames are read as 256, 256 and 88; the std::min keeps the last block within the archive.
  for (std::size_t at = 0; at < a.Frames(); at += Block) {
    std::vector<RunHistory::Snapshot> frames;
    OnFile(path, [&] { frames = a.ReadFrames(at, std::min(Block, a.Frames() - at)); });
    for (std::size_t k = 0; k < frames.size(); ++k) {
      // The last argument is true for the archive's first frame alone: frame 256 opens the second
      // block with k at 0, but at + k is 256.
      RestoreFrame(s, a.Base(), frames[k].record, at + k == 0);
      if (csv)
        AppendTrajectoryRows(s, frames[k].step, text);
      else
        AppendXyzFrame(s, frames[k].step, text);
    }
    OnFile(name, [&] { sink->Write(text); });
    text.clear();
  }
  // Reached only when every block has been written; an exception on the way leaves the sink
  // uncommitted.
  OnFile(name, [&] { sink->Commit(); });
  return ExitOk;
}
