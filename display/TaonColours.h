// One colour per taon, shared by the window's trails and arrows and taons-cli's pictures.
#pragma once

#include <cstdint>

#include "core/Global.h"

// Bright, well separated colours on black as 0xRRGGBB; taon 1 has the program's green.
inline constexpr std::uint32_t TaonPalette[MaxTaons] = {
    0x00ff00, 0xff4040, 0x40a0ff, 0xffd700, 0xff00ff, 0x00ffff, 0xff8c00,
    0xadff2f, 0xff69b4, 0x1e90ff, 0xffffff, 0x9370db, 0x20b2aa, 0xf08080,
    0x98fb98, 0xdda0dd, 0xf4a460, 0x87ceeb, 0xffa07a, 0xc0c0c0};

inline constexpr std::uint32_t TaonColour(int i) { return TaonPalette[(i - 1) % MaxTaons]; }

// A trail is its taon's colour at five eighths, so the bright taons stay visible on their own
// trails (taon 1's trail is not the taons' green).
inline constexpr std::uint32_t TrailColourOf(int i) {
  const std::uint32_t c = TaonColour(i);
  const std::uint32_t r = (c >> 16 & 0xff) * 5 / 8, g = (c >> 8 & 0xff) * 5 / 8,
                      b = (c & 0xff) * 5 / 8;
  return 0xff000000u | r << 16 | g << 8 | b;
}
