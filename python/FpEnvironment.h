// The process's own x87 and SSE settings while the module computes, as taons-cli has them.
#pragma once

#include <cfenv>

// Whatever the interpreter or a library set, the run (and the rounding of an archive's values)
// goes in the default environment; the caller's settings and flags come back afterwards.
class DefaultFpEnvironment {
 public:
  DefaultFpEnvironment() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultFpEnvironment() { std::fesetenv(&saved_); }
  DefaultFpEnvironment(const DefaultFpEnvironment&) = delete;
  DefaultFpEnvironment& operator=(const DefaultFpEnvironment&) = delete;

 private:
  std::fenv_t saved_;
};
