// A movie file made by ffmpeg (a separate program, found on PATH) from frames piped to it.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/SafeFile.h"

// A movie that ffmpeg cannot make. The message is English and names no file (taons-cli prints
// it after the movie's name); the window says the same by kind, in the user's language. A
// failure of the file itself (a full disk, a refused target) is an IoError instead.
class MovieError : public std::runtime_error {
 public:
  enum class Kind {
    NotAMovieName,  // the name ends in no movie suffix
    NoFfmpeg,       // no ffmpeg on PATH
    NotStarted,     // ffmpeg could not be started; detail: the system's words
    Failed,         // ffmpeg failed; detail: its last error line, or how it ended
    FramesLost,     // ffmpeg ended well having made `made` of the `given` frames
  };
  explicit MovieError(Kind kind, const std::string& detail = {}, long long made = 0,
                      long long given = 0)
      : std::runtime_error(MessageOf(kind, detail, made, given)),
        kind_(kind),
        detail_(detail),
        made_(made),
        given_(given) {}
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  long long made() const { return made_; }
  long long given() const { return given_; }

  static std::string MessageOf(Kind kind, const std::string& detail, long long made,
                               long long given);

 private:
  Kind kind_;
  std::string detail_;
  long long made_, given_;
};

// The path of the ffmpeg that PATH names, or "" when there is none.
std::string FindFfmpeg();

// The window's translation context for the descriptions; a Qt-free build takes the text as is.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

// One kind of movie. Everything that differs between the kinds is here, once: the names that
// are accepted, the dialog's filter, ffmpeg's encoder, the usage, and (checked by a test) the
// completion and the documentation.
struct MovieFormat {
  const char* suffix;       // lower case, without the dot
  const char* name;         // as the format is written: "WebM"
  const char* description;  // the file dialog's words, translated in the context "TMainForm"
  // 4:2:0 chroma: odd frames get a black column or row more. MP4 keeps it because the players
  // that take nothing but MP4 (phones, browsers, hardware decoders) decode 4:2:0 only; a
  // one-pixel taon then loses its colour. WebM is VP9 4:4:4 (profile 1), which keeps it.
  bool evenSides;
  std::vector<const char*> encoder;  // ffmpeg's arguments after the input
};
const std::vector<MovieFormat>& MovieFormats();
// The format the name's suffix names (any case), or nullptr.
const MovieFormat* MovieFormatOf(const std::string& path);
// "PREFIXwebm, PREFIXmp4 or PREFIXgif", for messages: every format, or those that take any sides.
std::string MovieFormatList(const std::string& prefix, bool anySidesOnly = false);
inline std::string MovieSuffixList() { return MovieFormatList("."); }

// Whether the name ends in a suffix a movie is made for.
bool IsMovieName(const std::string& path);
// Whether the movie's codec needs even sides.
bool NeedsEvenSides(const std::string& path);

// ffmpeg writes the movie into a temporary file beside its target (unnamed where the system
// allows; in the temporary folder when the target's folder may not be written or the target is
// a stream), and Finish puts it in place by the write rule. A movie that fails, is destroyed
// unfinished, or whose maker is killed leaves no file. ffmpeg's errors, its exit status and the
// frames it says it made are all checked, and ffmpeg dies with the thread that started it.
class MovieFile {
 public:
  // Starts ffmpeg for frames of width x height at fps frames a second. others: what the target
  // may be (the window refuses a stream, taons-cli writes into one). Throws MovieError, or
  // IoError for the target and the temporary file (a bare code; the caller names the file).
  MovieFile(const std::string& path, int width, int height, int fps, OtherFiles others);
  ~MovieFile();
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  void Add(const std::string& rgb24);  // one frame, three bytes a pixel; throws as Finish
  long long Frames() const { return frames_; }
  void Finish();  // throws MovieError or IoError

 private:
  void Pump(bool untilEnd);
  void Take(int& fd, std::string& text);
  int WaitForFfmpeg();
  [[noreturn]] void Ended();
  void Judge(int status);
  void Commit();
  void Stop();

  std::string path_;
  OtherFiles others_;
  std::size_t frameBytes_;
  std::string folder_, stem_;  // where the temporary file lives, and the target's name
  std::string outName_;        // the temporary file's name; "" while it has none
  int input_ = -1;             // ffmpeg's standard input
  int errors_ = -1;            // what ffmpeg prints
  int progress_ = -1;          // ffmpeg's -progress report
  int out_ = -1;               // the temporary file ffmpeg writes
  pid_t child_ = -1;
  long long frames_ = 0;
  std::string errorText_, progressText_;
  long long lastFrame_ = -1, endFrame_ = -1;  // frame= lines of the report, and at its end
};
