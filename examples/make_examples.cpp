// Writes the example configurations and their comment files into a folder:
//   make_examples FOLDER
// The files in examples/ are made by it and committed; the build never runs it.
#include <cstdio>
#include <exception>

#include "examples/ExampleScenes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: make_examples FOLDER\n", stderr);
    return 2;
  }
  try {
    WriteExamples(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_examples: %s: %s\n", argv[1], e.what());
    return 1;
  }
  for (const ExampleScene& example : ExampleScenes())
    std::printf("%s/%s.dao\n", argv[1], example.name.c_str());
  return 0;
}
