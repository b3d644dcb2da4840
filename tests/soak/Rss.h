// Resident memory of a process, as the kernel reports it.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

// VmRSS of the process in KiB (0 once it is gone); pid 0 means this process.
inline long ResidentKiB(pid_t pid = 0) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      long kib = 0;
      fields >> kib;
      return kib;
    }
  }
  return 0;
}
