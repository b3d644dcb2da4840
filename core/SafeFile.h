// Whole-file reads and crash-safe whole-file writes with our error codes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

struct OpenResult {
  bool opened = false;
  int code = 0;  // IoCode or errno-derived code when not opened
};

// Replaces the file at path by bytes: written to a temporary file in the same folder, flushed,
// then renamed over the target, so the target is always either the old or the new content.
// Throws IoError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Opens a regular file for reading (a folder, FIFO or device cannot be opened); reads at most
// maxBytes into out (all of it when maxBytes is npos). Throws IoError for read failures after a
// successful open.
OpenResult ReadFileProbe(const std::string& path, std::string& out,
                         std::size_t maxBytes = std::string::npos);

// The system calls a save makes, in this order; the real ones unless a test put in faults
// (no rights, a full disk, a failing rename) that a real folder cannot make on demand.
struct SaveSystemCalls {
  int (*mkstemp)(char* pattern);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};
extern SaveSystemCalls SaveCalls;

// The user's home folder ($HOME, else the password database).
std::string HomeFolder();
