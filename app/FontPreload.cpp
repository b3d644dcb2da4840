#include "app/FontPreload.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontPreload::FontPreload() {
  // The library makes its configuration once, whichever thread asks first; Qt's own call then
  // finds it made. Without a thread the reading is simply left to Qt.
  try {
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
  }
}

FontPreload::~FontPreload() { Wait(); }

void FontPreload::Wait() {
  if (thread_.joinable()) thread_.join();
}
