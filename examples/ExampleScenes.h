// The example configurations shipped with the program, and the comments that go with them.
#pragma once

#include <string>
#include <vector>

#include "core/Global.h"

struct ExampleScene {
  std::string name;                  // file name without ".dao"
  void (*build)(SimState& s);        // sets DT, Ann, AnnOn and the taon table
  std::vector<std::string> comment;  // the comment file's lines: what to watch for
};

// Every example, in the order a user should try them.
const std::vector<ExampleScene>& ExampleScenes();

// A fresh state (all taons absent, zero reserved bytes) with the example built into it.
void BuildExample(const ExampleScene& example, SimState& s);

// Writes <folder>/<name>.dao and <folder>/<name>.txt of every example. Throws IoError.
void WriteExamples(const std::string& folder);
