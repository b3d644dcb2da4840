// A movie file made by ffmpeg (a separate program, found on PATH) from frames piped to it.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>

// A movie that cannot be made: ffmpeg missing or failing, a name without a movie suffix.
struct MovieError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The path of the ffmpeg that PATH names, or "" when there is none.
std::string FindFfmpeg();

// Whether the name ends in a suffix a movie is made for: .webm, .mp4 or .gif.
bool IsMovieName(const std::string& path);

// ffmpeg writes into an unnamed temporary file; Finish copies it to the target by the write
// rule. A movie that fails, is destroyed unfinished or whose maker is killed leaves no file.
class MovieFile {
 public:
  // Starts ffmpeg for frames of width x height at fps frames a second. Throws MovieError.
  MovieFile(const std::string& path, int width, int height, int fps);
  ~MovieFile();
  MovieFile(const MovieFile&) = delete;
  MovieFile& operator=(const MovieFile&) = delete;

  void Add(const std::string& rgb24);  // one frame, three bytes a pixel; throws MovieError
  long long Frames() const { return frames_; }
  void Finish();  // throws MovieError or IoError

 private:
  void Stop();
  std::string path_;
  std::size_t frameBytes_;
  int pipe_ = -1;  // ffmpeg's standard input
  int out_ = -1;   // the unnamed file ffmpeg writes
  pid_t child_ = -1;
  long long frames_ = 0;
};
