// Time from launch to the first painted window and to the map of its window, of the real
// program and of a bare Qt main window, under Xvfb (offscreen when Xvfb cannot start). Several
// runs each, alternating; prints the median of every start-up phase and the ratios of the two.
// The map is seen from outside: the benchmark watches the X server's root window for a
// top-level window being mapped, so it counts whatever the program does before the window
// appears.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

using bench::Median;

long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (set.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// Spawns argv with env, its stdout into a pipe (or, with keepFd, only that descriptor left open
// as it is) and its stderr to /dev/null; returns the pid, the pipe's reading end in out.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& out,
            int keepFd = -1) {
  int fds[2] = {-1, -1};
  if (keepFd < 0 && pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepFd < 0) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (keepFd < 0) {
    close(fds[1]);
    out = fds[0];
  }
  return pid;
}

// Milliseconds from launch to each stamped phase of one start, and to the first top-level
// window mapped on `x` (when there is a connection) as "mapped".
std::map<std::string, double> Start(const std::string& program, const std::vector<std::string>& env,
                                    xcb_connection_t* x) {
  int out = -1;
  const long long launched = Now();
  const pid_t pid = Spawn({program}, env, out);
  std::map<std::string, double> phases;
  if (pid < 0) return phases;
  std::string text;
  bool open = true;
  while (open) {
    pollfd fds[2] = {{out, POLLIN, 0}, {x != nullptr ? xcb_get_file_descriptor(x) : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    if (x != nullptr)
      while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && phases.count("mapped") == 0)
          phases["mapped"] = (Now() - launched) / 1e6;
        free(e);
      }
    if (fds[0].revents != 0) {
      char buffer[4096];
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n > 0)
        text.append(buffer, static_cast<size_t>(n));
      else
        open = false;
    }
  }
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    phases[line.substr(0, space)] = (std::atoll(line.c_str() + space + 1) - launched) / 1e6;
  }
  return phases;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  char home[] = "/tmp/taons-startup-bench-XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;

  // Xvfb names its display on the descriptor it is given once it is ready.
  int displayPipe[2];
  if (pipe(displayPipe) != 0) return 1;
  int unused = -1;
  const pid_t xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                            "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                           Environment({}), unused, displayPipe[1]);
  close(displayPipe[1]);
  std::string display;
  if (xvfb > 0) {
    char buffer[32] = {};
    const ssize_t n = read(displayPipe[0], buffer, sizeof buffer - 1);
    if (n > 0)
      display = ":" + std::string(buffer, static_cast<size_t>(n - (buffer[n - 1] == '\n')));
  }
  std::map<std::string, std::string> set = {
      {"TAONS_STARTUP_STAMP", "quit"}, {"HOME", home}, {"XDG_RUNTIME_DIR", home}};
  if (!display.empty()) {
    set["DISPLAY"] = display;
    set["QT_QPA_PLATFORM"] = "xcb";
    std::printf("Xvfb on display %s\n", display.c_str());
  } else {
    set["QT_QPA_PLATFORM"] = "offscreen";
    std::printf("Xvfb did not start; offscreen platform\n");
  }
  const std::vector<std::string> env = Environment(set);
  // Every top-level window mapped on the display is reported to us (there is no window manager).
  xcb_connection_t* x = nullptr;
  if (!display.empty()) {
    x = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x) != 0) {
      xcb_disconnect(x);
      x = nullptr;
    } else {
      xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
      const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
      xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
      xcb_flush(x);
    }
  }

  const struct {
    const char* name;
    std::string path;
  } programs[] = {{"bare window", TAONS_BARE_WINDOW}, {"taons", TAONS_PROGRAM}};
  const char* phases[] = {"main", "application", "windows", "painted", "mapped"};
  std::map<std::string, std::map<std::string, std::vector<double>>> times;
  for (auto& p : programs) Start(p.path, env, x);  // caches warm
  for (int k = 0; k < runs; ++k)
    for (auto& p : programs)
      for (const auto& [phase, ms] : Start(p.path, env, x)) times[p.name][phase].push_back(ms);

  std::printf("median ms from launch over %d starts:\n%-12s", runs, "");
  for (const char* phase : phases) std::printf(" %12s", phase);
  std::printf("\n");
  for (auto& p : programs) {
    std::printf("%-12s", p.name);
    for (const char* phase : phases) std::printf(" %12.1f", Median(times[p.name][phase]));
    std::printf("\n");
  }
  const double bare = Median(times["bare window"]["painted"]);
  const double full = Median(times["taons"]["painted"]);
  if (bare > 0)
    std::printf("first paint: taons %.1f ms, bare window %.1f ms, ratio %.2f\n", full, bare,
                full / bare);
  const double bareMap = Median(times["bare window"]["mapped"]);
  const double fullMap = Median(times["taons"]["mapped"]);
  if (bareMap > 0)
    std::printf("mapped: taons %.1f ms, bare window %.1f ms, ratio %.2f (aim <= 1.3)\n", fullMap,
                bareMap, fullMap / bareMap);
  if (x != nullptr) xcb_disconnect(x);

  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  std::system((std::string("rm -rf ") + home).c_str());
  return 0;
}
