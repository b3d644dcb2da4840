// Streams and nodes as write targets: a FIFO read while something writes into it, and a
// socket made where a file would be.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

// Reads a FIFO in the background from before the write until after it.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Loop(); }) {}
  ~FifoReader() { Stop(); }
  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return got_;
  }
  bool ok() const { return fd_ >= 0; }

 private:
  void Loop() {
    char buffer[65536];
    for (;;) {
      const bool last = stop_;
      const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        got_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (last) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::string got_;
  std::thread thread_;
};

// A socket bound at path (then closed: the node stays); false when none could be made.
inline bool MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}
