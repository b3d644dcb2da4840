// Configuration files (one 1648-byte record), their comment files, and the start file.
#pragma once

#include <string>
#include <vector>

#include "core/Global.h"
#include "core/SafeFile.h"

// Byte offsets of the record's fields, each following the one before; arrays hold taons
// 1..MaxTaons, ExtendedBytes apart.
namespace RecordOffset {
inline constexpr int ArrayBytes = ExtendedBytes * MaxTaons;
inline constexpr int Ann = 0;
inline constexpr int DT = Ann + ExtendedBytes;
inline constexpr int AnnOn = DT + ExtendedBytes;
inline constexpr int Reserved1 = AnnOn + 1;  // 3 bytes, kept as read
inline constexpr int A = Reserved1 + 3;
inline constexpr int B = A + ArrayBytes;
inline constexpr int X = B + ArrayBytes;
inline constexpr int Y = X + ArrayBytes;
inline constexpr int Z = Y + ArrayBytes;
inline constexpr int Ux = Z + ArrayBytes;
inline constexpr int Uy = Ux + ArrayBytes;
inline constexpr int Uz = Uy + ArrayBytes;
inline constexpr int Present = Uz + ArrayBytes;       // one byte a taon
inline constexpr int Reserved2 = Present + MaxTaons;  // 4 bytes, kept as read
inline constexpr int End = Reserved2 + 4;

// The file format is fixed: a change of MaxTaons or of a field must not move a byte of it.
static_assert(End == ConfigRecordSize, "the record is 1648 bytes");
static_assert(A == 24 && B == 224 && Present == 1624 && Reserved2 == 1644,
              "field offsets of the configuration file");
}  // namespace RecordOffset

// Name of the start file in the user's home folder.
inline constexpr const char* StartFileName = "Start.-f-";

// Copies the state into record; the reserved bytes stay as they are.
void FillRecord(const SimState& s, std::array<std::uint8_t, ConfigRecordSize>& record);
// FillRecord into ConfigRecord.
void FillConfigRecord(SimState& s);
// Copies ConfigRecord into the state, next-step copies and shown points included.
void ApplyConfigRecord(SimState& s);

// FillConfigRecord, then writes the record as the file at path by the write rule (SafeFile.h).
// Throws IoError.
void SaveConfiguration(SimState& s, const std::string& path,
                       OtherFiles others = OtherFiles::Refuse);
// Reads the file's first 1648 bytes into ConfigRecord. Reports whether the file could be opened;
// a file that opened but is short throws IoError and leaves ConfigRecord as it was.
OpenResult ReadConfigRecord(SimState& s, const std::string& path);
// ReadConfigRecord, then ApplyConfigRecord when the file opened.
OpenResult LoadConfiguration(SimState& s, const std::string& path);

// Where the start file lives.
std::string StartFilePath();
// The most of the start file that is read: its first line, a path, fits well within it.
inline constexpr std::size_t StartFileReadLimit = 8192;
// Reads the start file's first line into StartName; reports whether it could be opened (a
// start file that is not a regular file is not opened: code AccessDenied).
OpenResult ReadStartFile(SimState& s, const std::string& startFile = StartFilePath());
// StartName := path, then rewrites the start file with it (no line end). Throws IoError.
void WriteStartFile(SimState& s, const std::string& path,
                    const std::string& startFile = StartFilePath());
// Creates the start file empty (start-up, when it could not be opened). Throws IoError.
void CreateEmptyStartFile(const std::string& startFile = StartFilePath());

// The configuration path less its last 4 characters (of its UTF-8 text), plus ".txt".
std::string CommentPath(const std::string& configPath);
// Whether the configuration has a comment file at all: not when the comment path names the
// configuration itself (c.txt), which must never be read or written as a comment.
bool HasCommentFile(const std::string& configPath);

// Comment files larger than this are refused with CommentTooLarge.
inline constexpr std::size_t CommentSizeLimit = 1 << 20;
// Replaces lines (UTF-8) by the comment file's lines when that file can be opened; otherwise
// keeps them. The file is read as UTF-8 when it is valid UTF-8, else in the code page of the
// user's language; encoding, when given, gets the one used. A file over CommentSizeLimit
// throws IoError(CommentTooLarge).
OpenResult LoadComment(const std::string& configPath, std::vector<std::string>& lines,
                       std::string* encoding = nullptr);
// Writes lines (UTF-8) into the comment file, each ended by CR LF, in encoding when every
// character fits, else in UTF-8. Does nothing without a comment file. Throws IoError.
void SaveComment(const std::string& configPath, const std::vector<std::string>& lines,
                 const std::string& encoding = "UTF-8");

// A comment file as it was read, so that it can be written back as it was.
struct LoadedComment {
  std::string encoding = "UTF-8";  // "UTF-8", a code page, "UTF-16LE" or "UTF-16BE"
  std::string bom;                 // the byte order mark it began with, written back
  std::string bytes;               // the whole file as read
  std::vector<std::string> lines;  // the lines as shown (UTF-8)
};
// LoadComment, keeping what SaveComment needs to write the file back unchanged. A UTF-8 or
// UTF-16 byte order mark is read (UTF-16 is read only with one).
OpenResult LoadComment(const std::string& configPath, LoadedComment& comment);
// SaveComment in the file's own encoding and byte order mark; lines unchanged since the load
// write back the very bytes that were read. A comment path that names the configuration itself
// is refused (AccessDenied) rather than silently not written.
void SaveComment(const std::string& configPath, const std::vector<std::string>& lines,
                 const LoadedComment& from);

// Splits text into lines at CR LF, LF or CR, as a text editor loads a file.
std::vector<std::string> SplitLines(const std::string& text);
