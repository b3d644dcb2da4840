// Number texts: any text either converts or gives the conversion error, and the text of any
// value converts back to the value it shows.
//
// Input: byte 0 picks the separator (bit 0: ',' else '.'); the rest is read twice, as a text
// typed into a number field and, when it has 10 bytes or more, its first 10 bytes as an
// extended value as a file holds it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "core/Extended.h"
#include "core/NumberText.h"

namespace {

bool NonFinite(const std::string& text) { return text == "NAN" || text == "INF" || text == "-INF"; }

// The text of a value, read back and shown again, is the same text.
void CheckRoundTrip(Extended value, char separator) {
  const std::string text = FloatToText(value, separator);
  FUZZ_CHECK(!text.empty() && text.size() <= 24, "text '%s'", text.c_str());
  const char other = separator == '.' ? ',' : '.';
  FUZZ_CHECK(text.find(other) == std::string::npos, "text '%s' has the other separator",
             text.c_str());
  if (NonFinite(text)) {
    bool rejected = false;
    try {
      TextToFloat(text, separator);
    } catch (const ConvertError& e) {
      rejected = e.what() == "'" + text + "' is not a valid floating point value";
    }
    FUZZ_CHECK(rejected, "'%s' did not give the conversion error", text.c_str());
    return;
  }
  Extended back = 0;
  try {
    back = TextToFloat(text, separator);
  } catch (const ConvertError&) {
    FUZZ_CHECK(false, "text '%s' of %La does not convert", text.c_str(), value);
  }
  const std::string again = FloatToText(back, separator);
  FUZZ_CHECK(again == text, "%La -> '%s' -> %La -> '%s'", value, text.c_str(), back, again.c_str());
  // Zero of either sign is "0", which reads as +0; every other value keeps its sign.
  if (text != "0") FUZZ_CHECK(std::signbit(back) == (text[0] == '-'), "sign of '%s'", text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = (data[0] & 1) ? ',' : '.';
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  bool converted = false;
  Extended value = 0;
  try {
    value = TextToFloat(text, separator);
    converted = true;
  } catch (const ConvertError& e) {
    FUZZ_CHECK(e.text() == text, "error names another text");
    // what() is a C string: a NUL in the text ends the message there.
    const std::string message = "'" + text + "' is not a valid floating point value";
    FUZZ_CHECK(std::string(e.what()) == message.c_str(), "message");
  }
  if (converted) {
    FUZZ_CHECK(std::isfinite(value), "'%s' gave %La", text.c_str(), value);
    CheckRoundTrip(value, separator);
  }

  if (size >= 1 + ExtendedBytes) {
    Extended raw;
    LoadExtended(raw, data + 1);
    CheckRoundTrip(raw, separator);
  }
  return 0;
}
