/*
 * Scans UTF-8 with one strict sequence check and converts to and from code pages through iconv.
 * DecodeText and EncodeText loop over a converter that stops at a sequence it cannot take; they
 * deal with that one by hand, step past it and resume. The two fallbacks mirror each other, so a
 * byte from 0x80 to 0x9F that a "CP" code page leaves undefined survives decoding and encoding
 * again.
 */
#include "core/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Length of the well-formed UTF-8 sequence at bytes[k], or 0 when there is none.
std::size_t SequenceAt(std::string_view bytes, std::size_t k) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char c = b(k);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 could only begin overlong forms of ASCII, so they fall through to 0, as do stray
  // continuation bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    // F0 with a second byte below 90 would be overlong (under U+10000); F4 above 8F would pass
    // U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text counts as
  // malformed.
  if (k + n > bytes.size()) return 0;
  if (b(k + 1) < lo || b(k + 1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (b(k + i) < 0x80 || b(k + i) > 0xBF) return 0;
  return n;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as it can; returns false at a sequence it cannot convert (in then points
  // at it) or at a truncated one.
  bool Run(const char*& in, std::size_t& left, std::string& out) {
    char buffer[4096];
    while (left > 0) {
      char* inp = const_cast<char*>(in);
      char* outp = buffer;
      std::size_t room = sizeof buffer;
      const std::size_t r = ::iconv(cd_, &inp, &left, &outp, &room);
      // Kept even when iconv failed, because it may have converted good text before stopping.
      out.append(buffer, static_cast<std::size_t>(outp - buffer));
      in = inp;
      // E2BIG only means that buffer is full; the loop goes on with the remaining input.
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
    }
    // A null input makes iconv write out what a stateful charset still owes at the end.
    char* outp = buffer;
    std::size_t room = sizeof buffer;
    ::iconv(cd_, nullptr, nullptr, &outp, &room);
    out.append(buffer, static_cast<std::size_t>(outp - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

bool IsUtf8Name(const std::string& charset) { return charset == "UTF-8" || charset == "utf-8"; }

// Whether the one byte is left undefined by the code page.
bool Undefined(unsigned char byte, const std::string& charset) {
  Converter c("UTF-8", charset.c_str());
  if (!c.ok()) return false;
  const char text[1] = {static_cast<char>(byte)};
  const char* in = text;
  std::size_t left = 1;
  std::string out;
  return !c.Run(in, left, out);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t k = 0; k < bytes.size();) {
    const std::size_t n = SequenceAt(bytes, k);
    if (n == 0) return false;
    k += n;
  }
  return true;
}

std::string ToValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t k = 0; k < bytes.size();) {
    const std::size_t n = SequenceAt(bytes, k);
    if (n == 0) {
      // One byte is replaced at a time, so a good character after a broken lead is kept: E2 41
      // gives U+FFFD, then "A".
      out += "\xEF\xBF\xBD";
      ++k;
    } else {
      out.append(bytes.substr(k, n));
      k += n;
    }
  }
  return out;
}

// The bytes 61 C3 A9 FF give 0, 1, 3, 4; empty input gives just 0.
std::vector<std::size_t> CharacterStarts(std::string_view bytes) {
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < bytes.size();) {
    starts.push_back(k);
    const std::size_t n = SequenceAt(bytes, k);
    k += n == 0 ? 1 : n;
  }
  starts.push_back(bytes.size());
  return starts;
}

std::string LegacyCodePage() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  // "ru_RU.UTF-8" gives "ru"; with no separator the whole value is the language.
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  for (const char* cyrillic : {"ru", "uk", "be", "bg", "sr", "mk"})
    if (language == cyrillic) return "CP1251";
  for (const char* central : {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "bs", "sq"})
    if (language == central) return "CP1250";
  return "CP1252";
}

// On false, utf8 may still hold the part converted before the failure.
bool DecodeText(std::string_view bytes, const std::string& charset, std::string& utf8) {
  utf8.clear();
  if (IsUtf8Name(charset)) {
    if (!IsValidUtf8(bytes)) return false;
    utf8.assign(bytes);
    return true;
  }
  Converter c("UTF-8", charset.c_str());
  if (!c.ok()) return false;
  const char* in = bytes.data();
  std::size_t left = bytes.size();
  while (!c.Run(in, left, utf8)) {
    if (left == 0) break;
    // A byte the code page leaves undefined: the control character of that number.
    const unsigned char byte = static_cast<unsigned char>(*in);
    if (charset.rfind("CP", 0) != 0 || byte < 0x80 || byte > 0x9F) return false;
    // UTF-8 writes U+0080 to U+009F as C2 and the same byte, so CP1252's undefined 0x81 becomes C2
    // 81.
    utf8 += static_cast<char>(0xC2);
    utf8 += static_cast<char>(byte);
    ++in;
    --left;
  }
  return true;
}

bool EncodeText(std::string_view utf8, const std::string& charset, std::string& out) {
  out.clear();
  // Checked first, so the loop below meets whole characters when it looks at in[0] and in[1].
  if (!IsValidUtf8(utf8)) return false;
  if (IsUtf8Name(charset)) {
    out.assign(utf8);
    return true;
  }
  Converter c(charset.c_str(), "UTF-8");
  if (!c.ok()) return false;
  const char* in = utf8.data();
  std::size_t left = utf8.size();
  while (!c.Run(in, left, out)) {
    // Only the control characters that stand for undefined bytes go back as those bytes.
    if (left < 2 || static_cast<unsigned char>(in[0]) != 0xC2) return false;
    const unsigned char byte = static_cast<unsigned char>(in[1]);
    // CP1252 uses 0x80 for the euro sign, so U+0080 is refused: written as that byte, it would
    // read back as the euro.
    if (byte < 0x80 || byte > 0x9F || !Undefined(byte, charset)) return false;
    out += static_cast<char>(byte);
    in += 2;
    left -= 2;
  }
  return true;
}
