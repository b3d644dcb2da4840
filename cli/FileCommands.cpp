// taons-cli list and dump: what a configuration file holds, as the listing and field by field.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "core/ConfigFile.h"
#include "core/Listing.h"
#include "core/NumberText.h"

namespace {

// Appends one extended value in three forms. The ten raw bytes are the significand, low byte
// first, then sign and exponent: 1.0 shows as raw=3fff:8000000000000000. The raw form comes
// straight from the record's bytes, so it does not depend on how the value prints.
void DumpValue(std::string& text, const std::string& name, const std::uint8_t* raw) {
  Extended v;
  LoadExtended(v, raw);
  char line[256];
  std::uint64_t mantissa;
  // memcpy reads the eight bytes whatever their alignment in the record; a cast pointer would not
  // be allowed to.
  std::memcpy(&mantissa, raw, 8);
  // The low byte comes first: ff 3f gives 3fff.
  const unsigned top = raw[8] | (raw[9] << 8);
  char hex[64];
  std::snprintf(hex, sizeof hex, "%La", v);
  std::snprintf(line, sizeof line, "%s raw=%04x:%016" PRIx64 " hex=%s text=%s\n", name.c_str(), top,
                mantissa, hex, FloatToText(v, '.').c_str());
  text += line;
}

// Several bytes get labels counted from 1, as the taons are: Present[1] is raw[0]. A single byte
// keeps the bare name.
void DumpBytes(std::string& text, const std::string& name, const std::uint8_t* raw, int count) {
  char line[64];
  for (int k = 0; k < count; ++k) {
    const std::string label = count > 1 ? name + "[" + std::to_string(k + 1) + "]" : name;
    std::snprintf(line, sizeof line, "%s byte=%02x\n", label.c_str(), raw[k]);
    text += line;
  }
}

}  // namespace

int ListCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  bool velocities = false;
  // The default is taken before the options are read, so --separator simply replaces it.
  char separator = SystemDecimalSeparator();
  const ParsedArgs parsed = ParseArgs("list", args, {{"velocities", false}, {"separator", true}});
  // Options are declared to ParseArgs without dashes but come back with them, hence the "--" in
  // the comparisons.
  for (const auto& [a, value] : parsed.options) {
    if (a == "--velocities") {
      velocities = true;
    } else if (a == "--separator") {
      // The size counts bytes, so a separator that takes several bytes in UTF-8 is refused.
      if (value.size() != 1) throw UsageError{"--separator needs one character"};
      separator = value[0];
    }
  }
  for (const std::string& a : parsed.operands) TakeFile(a, file);
  if (!file) throw UsageError{"list needs a FILE"};
  static SimState s;
  Load(s, *file);
  ListingCells cells;
  FillListing(s, velocities, separator, cells);
  std::string text;
  for (int r = 0; r < ListingRows; ++r) {
    for (int c = 0; c < ListingColumns; ++c) {
      if (c) text += '\t';
      // The cells are indexed column first, though the text is built row by row.
      text += cells[c][r];
    }
    text += '\n';
  }
  WriteStandardOutput(text);
  return ExitOk;
}

int DumpCommand(const std::vector<std::string>& args) {
  const ParsedArgs parsed = ParseArgs("dump", args, {});
  if (parsed.operands.size() != 1 || parsed.operands[0].empty())
    throw UsageError{"dump needs exactly one FILE"};
  static SimState s;
  // The fields are printed from the record's bytes and not from the state's arrays, so flags and
  // reserved bytes show as they are stored.
  ReadRecord(s, parsed.operands[0]);
  const std::uint8_t* r = s.ConfigRecord.data();
  namespace O = RecordOffset;
  std::string text;
  DumpValue(text, "Ann", r + O::Ann);
  DumpValue(text, "DT", r + O::DT);
  DumpBytes(text, "AnnOn", r + O::AnnOn, 1);
  DumpBytes(text, "Reserved21", r + O::Reserved1, 3);
  const struct {
    const char* name;
    int offset;
  } arrays[] = {{"A", O::A}, {"B", O::B},   {"X", O::X},   {"Y", O::Y},
                {"Z", O::Z}, {"Ux", O::Ux}, {"Uy", O::Uy}, {"Uz", O::Uz}};
  // Element i lies i - 1 values past the array's start: X[3] is at O::X + 2 * ExtendedBytes.
  for (const auto& array : arrays)
    for (int i = 1; i <= MaxTaons; ++i)
      DumpValue(text, std::string(array.name) + "[" + std::to_string(i) + "]",
                r + array.offset + ExtendedBytes * (i - 1));
  DumpBytes(text, "Present", r + O::Present, MaxTaons);
  DumpBytes(text, "Reserved1644", r + O::Reserved2, 4);
  WriteStandardOutput(text);
  return ExitOk;
}
