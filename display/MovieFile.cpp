#include "display/MovieFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "core/Errors.h"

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

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MayCreateIn(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The recorders' ffmpegs, killed should the program exit with one still at work (a thread that
// ends takes its ffmpeg with it through the parent-death signal; exit() does not end threads).
std::array<std::atomic<pid_t>, 16> liveMakers{};

void KillLiveMakers() {
  for (auto& slot : liveMakers)
    if (const pid_t pid = slot.exchange(0); pid > 0) {
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
}

void Register(pid_t pid) {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(KillLiveMakers); });
  for (auto& slot : liveMakers) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void Unregister(pid_t pid) {
  for (auto& slot : liveMakers) {
    pid_t mine = pid;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

// The errno that an error line of ffmpeg ends with (": No space left on device"), among those
// that say the file could not be written; 0 for any other line. ffmpeg prints the C library's
// English words, whatever this process's language.
int FileErrnoOf(const std::string& line) {
  for (const int err : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS}) {
    const std::string words = std::string(": ") + ::strerrordesc_np(err);
    if (line.size() >= words.size() &&
        line.compare(line.size() - words.size(), words.size(), words) == 0)
      return err;
  }
  return 0;
}

// ffmpeg's line without the address it gives its parts ("[webm @ 0x55d0c8]" -> "[webm]").
std::string WithoutAddress(std::string line) {
  for (std::size_t at; (at = line.find(" @ 0x")) != std::string::npos;) {
    std::size_t end = at + 5;
    while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
    line.erase(at, end - at);
  }
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Gives the unnamed file fd the name name; false with errno when the system cannot.
bool LinkUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string RandomName() {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string s = ".taons-";
  for (int k = 0; k < 6; ++k) s += Letters[random() % (sizeof Letters - 1)];
  return s;
}

}  // namespace

std::string MovieError::MessageOf(Kind kind, const std::string& detail, long long made,
                                  long long given) {
  switch (kind) {
    case Kind::NotAMovieName:
      return "a movie is made as " + MovieSuffixList() + ": the name ends in none of them";
    case Kind::NoFfmpeg:
      return "ffmpeg was not found on PATH: movies are made by it (Debian package ffmpeg)";
    case Kind::NotStarted:
      return "ffmpeg could not be started: " + detail;
    case Kind::Failed:
      return "ffmpeg could not make the movie: " + detail;
    case Kind::FramesLost:
      return "ffmpeg made " + std::to_string(made) + " of the movie's " + std::to_string(given) +
             " frames";
  }
  return detail;
}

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

const std::vector<MovieFormat>& MovieFormats() {
  static const std::vector<MovieFormat> table = {
      {"webm",
       "WebM",
       QT_TRANSLATE_NOOP("TMainForm", "WebM movies"),
       false,
       {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv444p", "-crf", "30", "-b:v", "0", "-deadline",
        "realtime", "-cpu-used", "8", "-f", "webm"}},
      {"mp4",
       "MP4",
       QT_TRANSLATE_NOOP("TMainForm", "MP4 movies"),
       true,
       {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf",
        "18", "-preset", "veryfast", "-f", "mp4"}},
      // Every colour of the frames (at most 256) in the palette, none dithered.
      {"gif",
       "GIF",
       QT_TRANSLATE_NOOP("TMainForm", "GIF animations"),
       false,
       {"-vf", "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none", "-f",
        "gif"}},
  };
  return table;
}

const MovieFormat* MovieFormatOf(const std::string& path) {
  const std::string s = Suffix(path);
  for (const MovieFormat& f : MovieFormats())
    if (s == f.suffix) return &f;
  return nullptr;
}

std::string MovieFormatList(const std::string& prefix, bool anySidesOnly) {
  std::vector<std::string> items;
  for (const MovieFormat& f : MovieFormats())
    if (!anySidesOnly || !f.evenSides) items.push_back(prefix + f.suffix);
  std::string list;
  for (std::size_t k = 0; k < items.size(); ++k)
    list += (k == 0 ? "" : k + 1 == items.size() ? " or " : ", ") + items[k];
  return list;
}

bool IsMovieName(const std::string& path) { return MovieFormatOf(path) != nullptr; }

bool NeedsEvenSides(const std::string& path) {
  const MovieFormat* f = MovieFormatOf(path);
  return f != nullptr && f->evenSides;
}

MovieFile::MovieFile(const std::string& path, int width, int height, int fps, OtherFiles others)
    : path_(path), others_(others), frameBytes_(static_cast<std::size_t>(width) * height * 3) {
  if (!IsMovieName(path)) throw MovieError(MovieError::Kind::NotAMovieName);
  const std::string ffmpeg = FindFfmpeg();
  if (ffmpeg.empty()) throw MovieError(MovieError::Kind::NoFfmpeg);
  // The target is judged before anything is made: a stream the window refuses is never opened.
  CheckSaveTarget(path, others);
  const SaveTarget target = ResolveSaveTarget(path);
  stem_ = NameOf(target.path);
  // Beside the target, so the finished movie is renamed over it; a stream, or a target in a
  // folder that may not be written, gets it copied from the temporary folder.
  if (target.kind != SaveTarget::Kind::Other && MayCreateIn(FolderOf(target.path))) {
    folder_ = FolderOf(target.path);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    if (folder_.back() != '/') folder_ += '/';
  }
  // A new movie gets what any new file there gets; a replacement the old file's rights.
  const mode_t mode = target.kind == SaveTarget::Kind::Missing ? 0666 : 0600;
  // ffmpeg reaches an unnamed file only through /proc (it opens it again, so MP4 can seek).
  out_ = ::access("/proc/self/fd", X_OK) == 0 ? SaveCalls.maketemp(folder_, stem_, mode, outName_)
                                              : MakeNamedTemporary(folder_, stem_, mode, outName_);
  if (out_ < 0) throw IoError::FromErrno(errno, path);

  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-nostdin",          "-nostats", "-loglevel",
      "error",  "-xerror",      "-progress",         "pipe:4",   "-y",
      "-f",     "rawvideo",     "-pix_fmt",          "rgb24",    "-s",
      size,     "-r",           std::to_string(fps), "-i",       "pipe:0"};
  const MovieFormat& format = *MovieFormatOf(path);
  args.insert(args.end(), format.encoder.begin(), format.encoder.end());
  // The unnamed file is ffmpeg's descriptor 3, opened again by its /proc name.
  args.push_back(outName_.empty() ? "/proc/self/fd/3" : "file:" + outName_);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The frames go through a socket, whose send can refuse a closed reader without SIGPIPE.
  int in[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1}, exec[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* p : {in, err, report, exec}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0 ||
      ::pipe2(exec, O_CLOEXEC) != 0) {
    const int e = errno;
    closeAll();
    Stop();
    throw MovieError(MovieError::Kind::NotStarted, std::strerror(e));
  }
  // The child's ends above the descriptors it gets, so no dup2 there covers another.
  int outForChild = ::fcntl(out_, F_DUPFD_CLOEXEC, 10);
  for (int* fd : {&in[1], &err[1], &report[1], &exec[1]}) {
    const int high = ::fcntl(*fd, F_DUPFD_CLOEXEC, 10);
    ::close(*fd);
    *fd = high;
  }
  if (outForChild < 0 || in[1] < 0 || err[1] < 0 || report[1] < 0 || exec[1] < 0) {
    const int e = errno;
    CloseFd(outForChild);
    closeAll();
    Stop();
    throw MovieError(MovieError::Kind::NotStarted, std::strerror(e));
  }
  const pid_t parent = ::getpid();
  sigset_t none;
  sigemptyset(&none);

  // Only what is safe between fork and exec in a program with threads.
  child_ = ::fork();
  if (child_ == 0) {
    // Killed when the thread that started it ends (a killed recorder), whatever the reason.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // Out of the terminal's process group: Ctrl+C ends the recorder, which ends ffmpeg.
    ::setpgid(0, 0);
    if (::dup2(in[1], 0) < 0 || ::dup2(err[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
        ::dup2(outForChild, 3) < 0 || ::dup2(report[1], 4) < 0)
      ::_exit(127);
    ::close_range(5, ~0u, CLOSE_RANGE_CLOEXEC);
    // Signals the recorder ignores or blocks are ffmpeg's own again.
    for (int s = 1; s < NSIG; ++s) {
      struct sigaction plain {};
      plain.sa_handler = SIG_DFL;
      ::sigaction(s, &plain, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(ffmpeg.c_str(), argv.data(), environ);
    const int e = errno;
    [[maybe_unused]] const ssize_t n = ::write(exec[1], &e, sizeof e);
    ::_exit(127);
  }
  const int forkErr = errno;
  CloseFd(in[1]);
  CloseFd(err[1]);
  CloseFd(report[1]);
  CloseFd(outForChild);
  CloseFd(exec[1]);
  input_ = in[0];
  errors_ = err[0];
  progress_ = report[0];
  if (child_ < 0) {
    child_ = -1;
    CloseFd(exec[0]);
    Stop();
    throw MovieError(MovieError::Kind::NotStarted, std::strerror(forkErr));
  }
  Register(child_);
  // The exec's own word: nothing when it ran, its errno when it failed.
  int execErr = 0;
  ssize_t n;
  while ((n = ::read(exec[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  CloseFd(exec[0]);
  if (n > 0) {
    Stop();
    throw MovieError(MovieError::Kind::NotStarted, ffmpeg + ": " + std::strerror(execErr));
  }
}

MovieFile::~MovieFile() { Stop(); }

void MovieFile::Stop() {
  CloseFd(input_);
  CloseFd(errors_);
  CloseFd(progress_);
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    Unregister(child_);
    child_ = -1;
  }
  CloseFd(out_);
  if (!outName_.empty()) ::unlink(outName_.c_str());
  outName_.clear();
}

void MovieFile::Take(int& fd, std::string& text) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN) CloseFd(fd);
    return;
  }
  if (n == 0) {
    CloseFd(fd);
    return;
  }
  text.append(buffer, static_cast<std::size_t>(n));
  if (&text == &progressText_) {
    // Only the last whole lines matter: the frame count of the latest report, and its end.
    std::size_t end;
    while ((end = text.find('\n')) != std::string::npos) {
      const std::string line = text.substr(0, end);
      text.erase(0, end + 1);
      if (line.rfind("frame=", 0) == 0)
        lastFrame_ = std::strtoll(line.c_str() + 6, nullptr, 10);
      else if (line == "progress=end")
        endFrame_ = lastFrame_;
    }
  } else if (text.size() > 16384) {
    text.erase(0, text.size() - 8192);  // the latest lines say why it failed
  }
}

void MovieFile::Pump(bool untilEnd) {
  while (errors_ >= 0 || progress_ >= 0) {
    pollfd fds[2] = {{errors_, POLLIN, 0}, {progress_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, untilEnd ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (fds[0].revents != 0) Take(errors_, errorText_);
    if (fds[1].revents != 0) Take(progress_, progressText_);
  }
}

void MovieFile::Add(const std::string& rgb24) {
  if (rgb24.size() != frameBytes_) throw std::invalid_argument("a movie frame of the wrong size");
  if (child_ <= 0) throw MovieError(MovieError::Kind::Failed, "it has ended");
  std::size_t done = 0;
  while (done < rgb24.size()) {
    // What ffmpeg prints is read as it comes, so it never waits on a full pipe of ours.
    pollfd fds[3] = {{input_, POLLOUT, 0}, {errors_, POLLIN, 0}, {progress_, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      Ended();
    }
    if (fds[1].revents != 0) Take(errors_, errorText_);
    if (fds[2].revents != 0) Take(progress_, progressText_);
    if (fds[0].revents == 0) continue;
    const ssize_t n =
        ::send(input_, rgb24.data() + done, rgb24.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) Ended();  // ffmpeg stopped taking frames
    done += static_cast<std::size_t>(n);
  }
  ++frames_;
}

// Ends the frames, reads what ffmpeg still says and waits for it; its exit status.
int MovieFile::WaitForFfmpeg() {
  CloseFd(input_);
  Pump(true);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  Unregister(child_);
  child_ = -1;
  return status;
}

void MovieFile::Ended() {
  const int status = WaitForFfmpeg();
  try {
    Judge(status);
  } catch (...) {
    Stop();
    throw;
  }
  // It ended well, before it had every frame.
  Stop();
  throw MovieError(MovieError::Kind::FramesLost, "", std::max(endFrame_, 0LL), frames_ + 1);
}

void MovieFile::Judge(int status) {
  const std::vector<std::string> lines = Lines(errorText_);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (const int err = FileErrnoOf(*line)) throw IoError::FromErrno(err, path_);
  // Its own name for the file means nothing to the user: the movie's name instead.
  std::string last = lines.empty() ? std::string() : WithoutAddress(lines.back());
  const std::string own = outName_.empty() ? "/proc/self/fd/3" : "file:" + outName_;
  for (const std::string& name : {own, outName_})
    for (std::size_t at; !name.empty() && (at = last.find(name)) != std::string::npos;)
      last.replace(at, name.size(), path_);
  if (WIFSIGNALED(status))
    throw MovieError(MovieError::Kind::Failed, std::string("ffmpeg was ended by signal ") +
                                                   std::to_string(WTERMSIG(status)) + " (" +
                                                   ::sigabbrev_np(WTERMSIG(status)) + ")");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw MovieError(MovieError::Kind::Failed,
                     !last.empty() ? last : "exit status " + std::to_string(WEXITSTATUS(status)));
  if (!last.empty()) throw MovieError(MovieError::Kind::Failed, last);
}

void MovieFile::Finish() {
  if (child_ <= 0) throw MovieError(MovieError::Kind::Failed, "it has ended");
  const int status = WaitForFfmpeg();
  try {
    Judge(status);
    struct stat st {};
    if (endFrame_ != frames_)
      throw MovieError(MovieError::Kind::FramesLost, "", std::max(endFrame_, 0LL), frames_);
    if (::fstat(out_, &st) != 0 || st.st_size == 0)
      throw MovieError(MovieError::Kind::Failed, "it wrote nothing");
    Commit();
  } catch (...) {
    Stop();
    throw;
  }
  Stop();
}

// The finished movie to its name by the write rule: renamed over the target, or copied into
// one that is written in place or a stream.
void MovieFile::Commit() {
  if (::fsync(out_) != 0 && errno != EINVAL && errno != EROFS)
    throw IoError::FromErrno(errno, path_);
  if (outName_.empty()) {
    // Named only now; a kill from here to the rename leaves the first name, which the next
    // save of the same target removes.
    for (int tries = 0; tries < 100 && outName_.empty(); ++tries) {
      const std::string name = folder_ + (tries == 0 ? TemporaryName(stem_) : RandomName());
      if (LinkUnnamed(out_, name))
        outName_ = name;
      else if (errno != EEXIST)
        break;
    }
  }
  if (outName_.empty()) {
    // The system cannot name it: copied through the write rule's own temporary file.
    FileSink sink(path_, others_, true);
    std::string buffer(1 << 20, '\0');
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(out_, buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw IoError::FromErrno(errno, path_);
      if (n == 0) break;
      sink.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      at += n;
    }
    sink.Commit();
    return;
  }
  // Held, and with it the lock, until it is in place: the sink's clean-up of a killed save's
  // file takes only one that nobody holds.
  CommitFileOver(outName_, path_, others_);
  outName_.clear();  // it is the target now, or gone
}
