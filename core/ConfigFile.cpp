/*
 * Moves the simulation state to and from a fixed-size configuration record, and keeps the comment
 * text and start name that go with it. Saving copies the state into ConfigRecord and writes those
 * bytes; loading fills ConfigRecord first and touches the rest of the state only once that has
 * succeeded. TaonCount is not in the record, so it must be set before either direction. Comment
 * files are decoded to UTF-8 lines along with their encoding, mark and raw bytes, which saving
 * needs to write them back.
 */
#include "core/ConfigFile.h"

#include <utility>

#include "core/Errors.h"
#include "core/TextEncoding.h"

namespace {

// Taon i sits at offset + 10 * (i - 1), as taons count from 1 but slots from 0: taon 3 of X lies
// at 424 + 20 = 444. Slots above TaonCount keep the bytes they had.
void PutArray(const SimState& s, std::array<std::uint8_t, ConfigRecordSize>& record, int offset,
              const TaonValues& values) {
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i)
    StoreExtended(&record[offset + ExtendedBytes * (i - 1)], values[i]);
}

void GetArray(const SimState& s, int offset, TaonValues& values) {
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i)
    LoadExtended(values[i], &s.ConfigRecord[offset + ExtendedBytes * (i - 1)]);
}

}  // namespace

void FillRecord(const SimState& s, std::array<std::uint8_t, ConfigRecordSize>& record) {
  namespace O = RecordOffset;
  StoreExtended(&record[O::Ann], s.Ann);
  record[O::AnnOn] = s.AnnOn;
  StoreExtended(&record[O::DT], s.DT);
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i) record[O::Present + i - 1] = s.Present[i];
  PutArray(s, record, O::A, s.A);
  PutArray(s, record, O::B, s.B);
  PutArray(s, record, O::X, s.X);
  PutArray(s, record, O::Y, s.Y);
  PutArray(s, record, O::Z, s.Z);
  PutArray(s, record, O::Ux, s.Ux);
  PutArray(s, record, O::Uy, s.Uy);
  PutArray(s, record, O::Uz, s.Uz);
}

// Filling over the record last read keeps its reserved bytes and the slots above TaonCount, so a
// load and save carries them through.
void FillConfigRecord(SimState& s) { FillRecord(s, s.ConfigRecord); }

void ApplyConfigRecord(SimState& s) {
  namespace O = RecordOffset;
  LoadExtended(s.Ann, &s.ConfigRecord[O::Ann]);
  s.AnnOn = s.ConfigRecord[O::AnnOn];
  LoadExtended(s.DT, &s.ConfigRecord[O::DT]);
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i)
    s.Present[i] = s.ConfigRecord[O::Present + i - 1];
  GetArray(s, O::A, s.A);
  GetArray(s, O::B, s.B);
  GetArray(s, O::X, s.X);
  GetArray(s, O::Y, s.Y);
  GetArray(s, O::Z, s.Z);
  GetArray(s, O::Ux, s.Ux);
  GetArray(s, O::Uy, s.Uy);
  GetArray(s, O::Uz, s.Uz);
  // Byte copies, so values the FPU would reject reach every copy unchanged.
  for (int i = 1; i <= s.TaonCount && i <= MaxTaons; ++i) {
    // Has to follow the GetArray calls, whose results it spreads; a copy left out would keep
    // values of the configuration before.
    std::memcpy(&s.XShown[i], &s.X[i], sizeof(Extended));
    std::memcpy(&s.XNext[i], &s.X[i], sizeof(Extended));
    std::memcpy(&s.YShown[i], &s.Y[i], sizeof(Extended));
    std::memcpy(&s.YNext[i], &s.Y[i], sizeof(Extended));
    std::memcpy(&s.ZShown[i], &s.Z[i], sizeof(Extended));
    std::memcpy(&s.ZNext[i], &s.Z[i], sizeof(Extended));
    std::memcpy(&s.UxNext[i], &s.Ux[i], sizeof(Extended));
    std::memcpy(&s.UyNext[i], &s.Uy[i], sizeof(Extended));
    std::memcpy(&s.UzNext[i], &s.Uz[i], sizeof(Extended));
  }
}

void SaveConfiguration(SimState& s, const std::string& path, OtherFiles others) {
  FillConfigRecord(s);
  WriteFileAtomically(
      path,
      std::string_view(reinterpret_cast<const char*>(s.ConfigRecord.data()), s.ConfigRecord.size()),
      others);
}

OpenResult ReadConfigRecord(SimState& s, const std::string& path) {
  std::string bytes;
  const OpenResult result = ReadFileProbe(path, bytes, ConfigRecordSize);
  if (!result.opened) return result;
  // The copy below takes a full record from bytes, so a short file has to stop here, before
  // ConfigRecord is touched.
  if (bytes.size() < ConfigRecordSize) throw IoError(IoCode::ReadBeyondEnd);
  std::memcpy(s.ConfigRecord.data(), bytes.data(), ConfigRecordSize);
  return result;
}

OpenResult LoadConfiguration(SimState& s, const std::string& path) {
  const OpenResult result = ReadConfigRecord(s, path);
  if (result.opened) ApplyConfigRecord(s);
  return result;
}

std::string StartFilePath() {
  std::string home = HomeFolder();
  if (home.empty() || home.back() != '/') home += '/';
  return home + StartFileName;
}

OpenResult ReadStartFile(SimState& s, const std::string& startFile) {
  std::string bytes;
  // Only the first line counts, so a huge start file costs no more than a small one.
  const OpenResult result = ReadFileProbe(startFile, bytes, StartFileReadLimit);
  if (!result.opened) return result;
  if (!bytes.empty() && bytes[0] == '\0') {
    // A name with a line end in it: all the rest is the name (no name has a NUL).
    const std::string name = bytes.substr(1);
    // A second NUL cannot belong to a path, so such a file yields an empty name, not a cut one.
    s.StartName = name.find('\0') == std::string::npos ? name : std::string();
    return result;
  }
  const auto lf = bytes.find('\n');
  std::string line = lf == std::string::npos ? bytes : bytes.substr(0, lf);
  // A CR goes only as half of a CR LF; a file that ends in a lone CR keeps it in the name.
  if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
  s.StartName = line;
  return result;
}

void WriteStartFile(SimState& s, const std::string& path, const std::string& startFile) {
  // Set before the write, so StartName holds the new path even when the write throws.
  s.StartName = path;
  // The name alone, as always; one that a first line would cut gets a NUL before it, which no
  // name can begin with, so the next start reads the whole of it.
  const bool cut = path.find_first_of("\r\n") != std::string::npos;
  WriteFileAtomically(startFile, cut ? std::string(1, '\0') + path : path);
}

void CreateEmptyStartFile(const std::string& startFile) { WriteFileAtomically(startFile, ""); }

std::string CommentPath(const std::string& configPath) {
  // starts has one entry more than there are characters. Cutting at a character start keeps
  // multi-byte characters whole: run.cfg has 7 characters, is cut at starts[3] and becomes
  // run.txt, while abc is too short to cut and becomes abc.txt.
  const std::vector<std::size_t> starts = CharacterStarts(configPath);
  const std::size_t characters = starts.size() - 1;
  if (characters >= 4) return configPath.substr(0, starts[characters - 4]) + ".txt";
  return configPath + ".txt";
}

bool HasCommentFile(const std::string& configPath) {
  const std::string comment = CommentPath(configPath);
  // For c.txt the comment path is c.txt again, which the plain comparison settles; SameFile is
  // asked only when the names differ.
  return comment != configPath && !SameFile(comment, configPath);
}

// Text after the last line end makes one more line: a, LF, LF, b gives a, an empty line and b; a,
// LF gives just a; empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      // Skips the LF of a CR LF, which would otherwise add an empty line.
      if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') ++k;
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

namespace {

const std::string Utf8Bom = "\xEF\xBB\xBF";
const std::string Utf16LeBom = "\xFF\xFE";
const std::string Utf16BeBom = "\xFE\xFF";

// The text of a comment file's bytes and what it was read in.
void DecodeComment(const std::string& bytes, LoadedComment& comment) {
  comment.bom.clear();
  std::string body = bytes;
  std::string charset = "UTF-8";
  for (const auto& [bom, name] : {std::pair{Utf8Bom, "UTF-8"}, std::pair{Utf16LeBom, "UTF-16LE"},
                                  std::pair{Utf16BeBom, "UTF-16BE"}})
    if (bytes.compare(0, bom.size(), bom) == 0) {
      comment.bom = bom;
      charset = name;
      body = bytes.substr(bom.size());
      break;
    }
  std::string text;
  if (!DecodeText(body, charset, text)) {
    if (!comment.bom.empty()) {
      // Not the text its mark says: read as bytes, with the mark as part of them.
      comment.bom.clear();
      body = bytes;
    }
    // Second try, in the code page; if that fails too, ToValidUtf8 makes text of the bytes, and
    // the encoding recorded for a later save is UTF-8.
    charset = LegacyCodePage();
    if (!DecodeText(body, charset, text)) {
      charset = "UTF-8";
      text = ToValidUtf8(body);
    }
  }
  comment.encoding = charset;
  comment.lines = SplitLines(text);
}

}  // namespace

OpenResult LoadComment(const std::string& configPath, LoadedComment& comment) {
  if (!HasCommentFile(configPath)) return {false, IoCode::FileNotFound};
  std::string bytes;
  // Asking for one byte over the limit tells a file of exactly 1048576 bytes, which is accepted,
  // from a larger one.
  const OpenResult result = ReadFileProbe(CommentPath(configPath), bytes, CommentSizeLimit + 1);
  if (!result.opened) return result;
  if (bytes.size() > CommentSizeLimit) throw IoError(IoCode::CommentTooLarge);
  DecodeComment(bytes, comment);
  comment.bytes = std::move(bytes);
  return result;
}

OpenResult LoadComment(const std::string& configPath, std::vector<std::string>& lines,
                       std::string* encoding) {
  LoadedComment comment;
  const OpenResult result = LoadComment(configPath, comment);
  if (!result.opened) return result;
  lines = comment.lines;
  if (encoding != nullptr) *encoding = comment.encoding;
  return result;
}

void SaveComment(const std::string& configPath, const std::vector<std::string>& lines,
                 const LoadedComment& from) {
  if (!HasCommentFile(configPath)) {
    throw IoError(IoCode::AccessDenied, IoError::MessageOf(IoCode::AccessDenied) +
                                            ": the comment file is the configuration itself");
  }
  // Encoding again would turn LF line ends into CR LF, so unchanged lines write the stored bytes.
  // Empty bytes mean that nothing was loaded, or an empty file, and take the path below.
  if (lines == from.lines && !from.bytes.empty()) {
    WriteFileAtomically(CommentPath(configPath), from.bytes);
    return;
  }
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  std::string bytes;
  if (EncodeText(text, from.encoding, bytes)) {
    bytes = from.bom + bytes;
  } else {
    bytes = ToValidUtf8(text);
    // UTF-8 text behind a UTF-16 mark would be taken for UTF-16 on the next load, so only a UTF-8
    // mark is kept here.
    if (from.bom == Utf8Bom) bytes = Utf8Bom + bytes;
  }
  WriteFileAtomically(CommentPath(configPath), bytes);
}

void SaveComment(const std::string& configPath, const std::vector<std::string>& lines,
                 const std::string& encoding) {
  if (!HasCommentFile(configPath)) return;
  // plain has no bytes, so the shortcut for unchanged lines is not taken and the lines are
  // encoded.
  LoadedComment plain;
  plain.encoding = encoding;
  SaveComment(configPath, lines, plain);
}
