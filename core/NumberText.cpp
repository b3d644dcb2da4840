/*
 * Converts extended values to display text and back without depending on the process locale.
 * FloatToText sorts a value by its stored bits, prints it in the C locale and rearranges the
 * digits into plain or exponent form. TextToFloat checks the spelling itself, copies it with '.'
 * as the separator and leaves the conversion to strtold_l. Both take the decimal separator as a
 * parameter; SystemDecimalSeparator supplies the one of the user's locale.
 */
#include "core/NumberText.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Errors.h"

namespace {

enum class Kind { Finite, Zero, Infinite, NotANumber };

// Sets value for Finite alone; in the other cases it is left as it was.
Kind Classify(const Extended& v, Extended& value) {
  std::uint8_t raw[ExtendedBytes];
  StoreExtended(raw, v);
  std::uint64_t mantissa;
  std::memcpy(&mantissa, raw, 8);
  const unsigned exponent = (raw[8] | (raw[9] << 8)) & 0x7fffu;
  const bool negative = raw[9] & 0x80u;
  const bool integerBit = mantissa >> 63;
  if (exponent == 0x7fffu) {
    const bool fractionZero = (mantissa << 1) == 0;
    return integerBit && fractionZero ? Kind::Infinite : Kind::NotANumber;
  }
  if (exponent != 0 && !integerBit) return Kind::NotANumber;  // unnormal
  if (mantissa == 0) return Kind::Zero;
  // A pseudo-denormal has the value of the smallest exponent; rebuild it as a proper number.
  value = std::ldexp(static_cast<Extended>(mantissa),
                     static_cast<int>(exponent ? exponent : 1) - 16383 - 63);
  if (negative) value = -value;
  return Kind::Finite;
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// The C library's number formatting follows the thread's locale, which the Qt application sets
// from the environment; this binds it to the C locale for one conversion.
class CNumbers {
 public:
  CNumbers() : saved_(uselocale(CLocale())) {}
  ~CNumbers() { uselocale(saved_); }
  CNumbers(const CNumbers&) = delete;
  CNumbers& operator=(const CNumbers&) = delete;

 private:
  locale_t saved_;
};

}  // namespace

std::string FloatToText(Extended v, char separator) {
  Extended value = 0;
  switch (Classify(v, value)) {
    case Kind::Zero:
      return "0";
    case Kind::NotANumber:
      return "NAN";
    case Kind::Infinite:
      return std::signbit(v) ? "-INF" : "INF";
    case Kind::Finite:
      break;
  }
  char buffer[64];
  {
    const CNumbers c;
    // Fourteen decimals make 15 significant digits. Rounding happens here, so a carry from 9.99...
    // to 10 is already in the exponent when the layout is chosen.
    std::snprintf(buffer, sizeof buffer, "%.14Le", value);  // d.dddddddddddddde[+-]X, rounded
  }
  std::string text(buffer);
  std::string out;
  std::size_t pos = 0;
  if (text[0] == '-') {
    out = "-";
    pos = 1;
  }
  std::string digits;
  while (pos < text.size() && text[pos] != 'e') {
    if (text[pos] != '.') digits += text[pos];
    ++pos;
  }
  // For 1234.5 the printed exponent is 3, so E is 4 and the digits 12345 split after the fourth.
  const int E = std::atoi(text.c_str() + pos + 1) + 1;  // value = 0.d1d2... x 10^E
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  // Plain form runs from 0.0001 (E = -3) up to 15 integer digits; 0.00001 becomes 1E-5 and 10^15
  // becomes 1E15.
  if (E >= -3 && E <= 15) {
    if (E <= 0) {
      out += '0';
      out += separator;
      out.append(static_cast<std::size_t>(-E), '0');
      out += digits;
    } else {
      out += digits.substr(0, std::min(n, E));
      if (n < E) out.append(static_cast<std::size_t>(E - n), '0');
      if (n > E) {
        out += separator;
        out += digits.substr(static_cast<std::size_t>(E));
      }
    }
  } else {
    out += digits[0];
    if (n > 1) {
      out += separator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(E - 1);
  }
  return out;
}

Extended TextToFloat(const std::string& text, char separator) {
  const auto bad = [&]() -> ConvertError { return ConvertError(text); };
  std::size_t k = 0;
  const std::size_t n = text.size();
  while (k < n && text[k] == ' ') ++k;
  std::string plain;  // the same number in the C locale's spelling
  if (k < n && (text[k] == '+' || text[k] == '-')) plain += text[k++];
  int mantissaDigits = 0;
  while (k < n && text[k] >= '0' && text[k] <= '9') {
    plain += text[k++];
    ++mantissaDigits;
  }
  // With ',' as separator a '.' is not consumed, so "1.5" fails at the end-of-text test below.
  if (k < n && text[k] == separator) {
    plain += '.';
    ++k;
    while (k < n && text[k] >= '0' && text[k] <= '9') {
      plain += text[k++];
      ++mantissaDigits;
    }
  }
  // Digits on one side are enough: with ',' as separator "5," and ",5" pass, a lone sign or
  // separator does not.
  if (mantissaDigits == 0) throw bad();
  if (k < n && (text[k] == 'E' || text[k] == 'e')) {
    plain += 'e';
    ++k;
    if (k < n && (text[k] == '+' || text[k] == '-')) plain += text[k++];
    int exponentDigits = 0;
    while (k < n && text[k] >= '0' && text[k] <= '9') {
      plain += text[k++];
      ++exponentDigits;
    }
    if (exponentDigits == 0) throw bad();
  }
  while (k < n && text[k] == ' ') ++k;
  if (k != n) throw bad();

  errno = 0;
  char* end = nullptr;
  const Extended value = strtold_l(plain.c_str(), &end, CLocale());
  if (end != plain.c_str() + plain.size()) throw bad();
  // Underflow can also set ERANGE but gives a finite result, which is kept; overflow is refused.
  if (errno == ERANGE && std::isinf(value)) throw bad();
  return value;
}

char32_t NumericKeyFilter(char32_t ch) {
  if ((ch >= U'0' && ch <= U'9') || ch == U',' || ch == U'-' || ch == U'.' || ch == 8) return ch;
  return KeyRejected;
}

char SystemDecimalSeparator() {
  // newlocale resolves "" from LC_ALL, then LC_NUMERIC, then LANG, as setlocale does; a name
  // that is not installed fails here as it leaves setlocale in the C locale.
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  const unsigned char first = radix != nullptr ? static_cast<unsigned char>(radix[0]) : 0;
  // The separator is handled as one char, so a multi-byte radix falls back to '.'.
  const bool oneAscii = first > 0 && first < 128 && radix[1] == '\0';
  // Copied before freelocale, since radix may point into that locale's data.
  const char separator = oneAscii ? radix[0] : '.';
  freelocale(user);
  return separator;
}
