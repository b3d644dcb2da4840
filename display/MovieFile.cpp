/*
 * Pipes raw frames to an ffmpeg child process that encodes them into an unnamed temporary file,
 * then copies the result to the target path. The constructor starts ffmpeg, Add feeds it frames,
 * and Finish, called once after the last frame, ends the input, waits for the exit status and does
 * the copy. The pipe, the temporary file and the child are each marked absent by -1; Stop releases
 * whichever remain, so failures, Finish and the destructor can share it.
 */
#include "display/MovieFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/SafeFile.h"

extern char** environ;

namespace {

// "clip.MP4" gives "mp4"; "a.b/clip" gives "", since its dot belongs to the folder.
std::string Suffix(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string s = path.substr(dot + 1);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An unnamed file: a temporary file whose name goes at once.
int UnnamedFile() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir == '/' ? dir : "/tmp";
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Not every file system supports O_TMPFILE; where it fails, a named file is made and unlinked
  // while its descriptor stays open.
  if (fd >= 0) return fd;
  std::string name = folder + "/taons-movie-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

std::string FindFfmpeg() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  std::size_t start = 0;
  // The <= keeps a trailing empty entry: "/usr/bin:" tries /usr/bin, then the current folder.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/ffmpeg";
    struct stat st {};
    // A folder can pass the X_OK test too, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

bool IsMovieName(const std::string& path) {
  const std::string s = Suffix(path);
  return s == "webm" || s == "mp4" || s == "gif";
}

MovieFile::MovieFile(const std::string& path, int width, int height, int fps)
    : path_(path), frameBytes_(static_cast<std::size_t>(width) * height * 3) {
  const std::string kind = Suffix(path);
  if (!IsMovieName(path))
    throw MovieError("a movie is made as .webm, .mp4 or .gif: '" + path + "' names none");
  const std::string ffmpeg = FindFfmpeg();
  if (ffmpeg.empty())
    throw MovieError("ffmpeg was not found on PATH: movies are made by it (Debian package ffmpeg)");
  out_ = UnnamedFile();
  if (out_ < 0)
    throw MovieError(std::string("cannot make the movie's temporary file: ") +
                     std::strerror(errno));
  int fds[2];
  // Close-on-exec keeps the pipe's write end out of ffmpeg, which would otherwise never see its
  // input end; the descriptors placed by dup2 below lose that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    // A constructor that throws gets no destructor call, so the descriptor is closed here.
    close(out_);
    throw MovieError(std::string("cannot start ffmpeg: ") + std::strerror(errno));
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Raw frames carry no header, so size, format and rate are stated; -y is needed because the
  // output path already exists.
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel",         "error", "-y",
      "-f",     "rawvideo",     "-pix_fmt",          "rgb24", "-s",
      size,     "-r",           std::to_string(fps), "-i",    "pipe:0"};
  // Even sides for the 4:2:0 codecs; the gif keeps every colour of the frames (at most 256).
  const char* even = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
  // Each branch names its container with -f, as the output path has no suffix to tell it by.
  if (kind == "webm")
    args.insert(args.end(), {"-vf", even, "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "30",
                             "-b:v", "0", "-deadline", "realtime", "-cpu-used", "8", "-f", "webm"});
  else if (kind == "mp4")
    args.insert(args.end(), {"-vf", even, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18",
                             "-preset", "veryfast", "-f", "mp4"});
  else
    args.insert(args.end(),
                {"-vf", "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none",
                 "-f", "gif"});
  // The unnamed file is ffmpeg's descriptor 3, opened again by its /proc name (seekable).
  args.push_back("/proc/self/fd/3");
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_, 3);
  const int failed = posix_spawn(&child_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy of the read end gone, a write fails once ffmpeg exits instead of blocking on a
  // full pipe.
  close(fds[0]);
  pipe_ = fds[1];
  if (failed != 0) {
    // Keeps Stop from signalling or waiting for a process that was never started.
    child_ = -1;
    Stop();
    throw MovieError("cannot start " + ffmpeg + ": " + std::strerror(failed));
  }
}

MovieFile::~MovieFile() { Stop(); }

// May be called repeatedly, as each member goes back to -1. A child still running is terminated
// and then waited for, so no zombie stays behind.
void MovieFile::Stop() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (child_ > 0) {
    kill(child_, SIGTERM);
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  if (out_ >= 0) close(out_);
  out_ = -1;
}

void MovieFile::Add(const std::string& rgb24) {
  if (rgb24.size() != frameBytes_) throw MovieError("a frame of the wrong size");
  // A pipe ffmpeg closed gives EPIPE here, not a signal that ends the program.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // The setting belongs to the whole process, so the old one is put back on success and on
  // failure.
  sigaction(SIGPIPE, &ignore, &old);
  std::size_t done = 0;
  while (done < rgb24.size()) {
    const ssize_t n = write(pipe_, rgb24.data() + done, rgb24.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sigaction(SIGPIPE, &old, nullptr);
      Stop();
      throw MovieError("ffmpeg stopped taking frames");
    }
    // A write may take only part of a frame; the next one resumes from there.
    done += static_cast<std::size_t>(n);
  }
  sigaction(SIGPIPE, &old, nullptr);
  ++frames_;
}

void MovieFile::Finish() {
  // Must come before the wait: ffmpeg finishes the movie when its input ends, so waiting first
  // would hang.
  close(pipe_);
  pipe_ = -1;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  // The child is reaped and its number may be reused, so Stop must not signal it.
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Stop();
    throw MovieError("ffmpeg could not make the movie (exit status " +
                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  }
  // The finished movie goes to its name by the write rule, in pieces.
  FileSink sink(path_, OtherFiles::WriteInto, true);
  std::string buffer(1 << 20, '\0');
  // pread takes its position from at, so the descriptor's own offset does not matter.
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(out_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Stop();
      throw MovieError(std::string("cannot read the movie back: ") + std::strerror(errno));
    }
    if (n == 0) break;
    sink.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    at += n;
  }
  // Reached only after the whole movie has been read back; a read error throws before it.
  sink.Commit();
  Stop();
}
