// The font configuration is read once per process, before the first text can be measured, and
// reading it takes several milliseconds. Started at the top of main, it is read on a second
// thread while the application connects to the display.
#pragma once

#include <thread>

class FontPreload {
 public:
  FontPreload();
  // Waits for the reading, if it is still going on.
  ~FontPreload();
  void Wait();

  FontPreload(const FontPreload&) = delete;
  FontPreload& operator=(const FontPreload&) = delete;

 private:
  std::thread thread_;
};
