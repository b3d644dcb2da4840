/*
 * Checks the conversion between Extended values and their text in both directions, with point and
 * comma as decimal separator, and the filter for typed keys. The tables give the exact text or
 * value expected, and a round trip joins the two conversions. FromBits supplies bit patterns that
 * no literal can produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/Errors.h"
#include "core/NumberText.h"

namespace {

// Builds the ten-byte x87 layout, lowest byte first: the mantissa, then the word with sign and
// exponent, so 0x3fff becomes 0xff, 0x3f. The plain copy of the mantissa relies on a little-endian
// machine.
Extended FromBits(std::uint16_t top, std::uint64_t mantissa) {
  std::uint8_t raw[10];
  std::memcpy(raw, &mantissa, 8);
  raw[8] = top & 0xff;
  raw[9] = top >> 8;
  Extended v;
  LoadExtended(v, raw);
  return v;
}

TEST(FloatToText, GeneralFormat) {
  const struct {
    Extended value;
    const char* point;
    const char* comma;
  } cases[] = {
      {0.5L, "0.5", "0,5"},
      {0.01L, "0.01", "0,01"},
      {0.0001L, "0.0001", "0,0001"},
      {0.00001L, "1E-5", "1E-5"},
      {0.000015L, "1.5E-5", "1,5E-5"},
      {1.5e20L, "1.5E20", "1,5E20"},
      {1e14L, "100000000000000", "100000000000000"},
      {1e15L, "1E15", "1E15"},
      {123456789012345.0L, "123456789012345", "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15", "1,23456789012346E15"},
      {-2.25L, "-2.25", "-2,25"},
      {1.0L / 3, "0.333333333333333", "0,333333333333333"},
      {2.0L / 3, "0.666666666666667", "0,666666666666667"},
      {-1e-300L, "-1E-300", "-1E-300"},
      {1e4000L, "1E4000", "1E4000"},
      {5.0L, "5", "5"},
      {120.0L, "120", "120"},
      {0.0L, "0", "0"},
      {-0.0L, "0", "0"},
      {INFINITY, "INF", "INF"},
      {-INFINITY, "-INF", "-INF"},
      {NAN, "NAN", "NAN"},
      {FromBits(0x3fff, 0x4000000000000000ull), "NAN", "NAN"},  // unnormal
      {FromBits(0x7fff, 0x4000000000000000ull), "NAN", "NAN"},  // pseudo-NaN
      {FromBits(0x0000, 0x8000000000000000ull), "3.36210314311209E-4932",
       "3,36210314311209E-4932"},  // pseudo-denormal: the smallest normal value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToText(c.value, '.'), c.point);
    EXPECT_EQ(FloatToText(c.value, ','), c.comma);
  }
}

TEST(TextToFloat, Accepted) {
  const struct {
    const char* text;
    char separator;
    Extended value;
  } cases[] = {
      {"0.5", '.', 0.5L},      {"0,5", ',', 0.5L},     {"1E-5", '.', 0.00001L},
      {"1e-5", ',', 0.00001L}, {"-2,25", ',', -2.25L}, {"+3", '.', 3.0L},
      {".5", '.', 0.5L},       {"5.", '.', 5.0L},      {" 7 ", '.', 7.0L},
      {"0.01", '.', 0.01L},    {"1E+3", '.', 1000.0L}, {"1e-99999", '.', 0.0L},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToFloat(c.text, c.separator), c.value) << c.text;
}

TEST(TextToFloat, RoundsCorrectlyToExtended) {
  // 0.1 is not exact; the nearest extended value is what the compiler makes of 0.1L.
  EXPECT_EQ(TextToFloat("0.1", '.'), 0.1L);
  // This text lies just below the smallest normal value, so it must round correctly to a denormal.
  EXPECT_EQ(TextToFloat("3.36210314311209E-4932", '.'), 3.36210314311209E-4932L);
}

// Too large a number is refused, whereas one too small, such as 1e-99999, reads as 0. Blanks
// around a number are accepted but a tab is not.
TEST(TextToFloat, Rejected) {
  const struct {
    const char* text;
    char separator;
  } cases[] = {
      {"", '.'},     {" ", '.'},       {"0.5", ','}, {"0,5", '.'},     {"inf", '.'}, {"nan", '.'},
      {"0x10", '.'}, {"1e", '.'},      {"e5", '.'},  {"1.2.3", '.'},   {"--1", '.'}, {"1 2", '.'},
      {"1e5x", '.'}, {"1e99999", '.'}, {".", '.'},   {"1,000.5", '.'}, {"\t1", '.'},
  };
  for (const auto& c : cases) {
    try {
      TextToFloat(c.text, c.separator);
      ADD_FAILURE() << "'" << c.text << "' was accepted";
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("'") + c.text + "' is not a valid floating point value");
    }
  }
}

TEST(TextToFloat, EveryShownTextReadsBackAsShown) {
  const Extended values[] = {0.5L, 1.0L / 3, 1e-5L, 123.456L, -7.25e300L, 6.02214076e23L};
  for (char sep : {'.', ','})
    for (Extended v : values) {
      const std::string text = FloatToText(v, sep);
      // Texts are compared, not values: 1/3 is shown as 0.333333333333333, which reads back as a
      // slightly different number.
      EXPECT_EQ(FloatToText(TextToFloat(text, sep), sep), text);
    }
}

TEST(NumericKeyFilter, PassesNumberKeysOnly) {
  for (char32_t c : U"0123456789,-.\b") {
    // The loop over a string literal also meets its terminating null, which is not a key under
    // test.
    if (c == 0) continue;
    EXPECT_EQ(NumericKeyFilter(c), c);
  }
  for (char32_t c : U"aE+ \t\r/:e\u00e9") {
    if (c == 0) continue;
    EXPECT_EQ(NumericKeyFilter(c), KeyRejected) << static_cast<int>(c);
  }
}

}  // namespace
