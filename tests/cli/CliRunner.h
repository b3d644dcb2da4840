// Runs the real taons-cli binary and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../core/TestSupport.h"

struct CliResult {
  int exit = -1;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `binary args` through the shell; stderr goes through a file in dir.
inline CliResult RunProgram(const std::string& binary, const std::string& args, const TempDir& dir,
                            const std::string& prefix = "") {
  const std::string errFile = dir.File("stderr.txt");
  const std::string command = prefix + Quote(binary) + " " + args + " 2>" + Quote(errFile);
  CliResult r;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(p);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadBytes(errFile);
  return r;
}

// The taons-cli of this build, or the copy TAONS_TEST_CLI names (a run as another user takes
// copies it can reach wherever the build folder lies).
inline CliResult Cli(const std::string& args, const TempDir& dir) {
  const char* copy = std::getenv("TAONS_TEST_CLI");
  return RunProgram(copy != nullptr && *copy != '\0' ? copy : TAONS_CLI, args, dir);
}
