// What the fuzz targets share: a failed property aborts, and a private working folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A property of the program that does not hold: the fuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, ...)                                                          \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::fprintf(stderr, "  " __VA_ARGS__);                                               \
      std::fprintf(stderr, "\n");                                                           \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// A fresh folder for the life of the process (removed at exit); HOME points to it so the
// window's start file is ours.
const std::string& FuzzFolder();

// Makes the folder the current one, so relative names land in it. Paths given to the fuzzer
// on its command line must then be absolute.
void EnterFuzzFolder();

void WriteWholeFile(const std::string& path, const void* data, std::size_t size);
std::string ReadWholeFile(const std::string& path);
