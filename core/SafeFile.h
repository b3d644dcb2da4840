// Whole-file reads and crash-safe whole-file writes with our error codes.
#pragma once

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

// Opens path for reading (a folder cannot be opened); reads at most maxBytes into out
// (all of it when maxBytes is npos). Throws IoError for read failures after a successful open.
OpenResult ReadFileProbe(const std::string& path, std::string& out,
                         std::size_t maxBytes = std::string::npos);

// The user's home folder ($HOME, else the password database).
std::string HomeFolder();
