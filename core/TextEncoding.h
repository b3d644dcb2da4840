// Text bytes and characters: UTF-8 checks and the legacy Windows code pages comment files use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// bytes as valid UTF-8: every byte that does not belong to a well-formed sequence becomes U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// Where each character of bytes starts: a well-formed UTF-8 sequence is one character, every
// other byte is one character of its own. The last entry is bytes.size().
std::vector<std::size_t> CharacterStarts(std::string_view bytes);

// The Windows code page of the user's language (LC_ALL, LC_CTYPE or LANG): "CP1251" for
// Cyrillic languages such as Russian, "CP1250" for Central European ones such as Polish,
// "CP1252" otherwise.
std::string LegacyCodePage();

// bytes in charset ("UTF-8" or a code page) as UTF-8. Bytes a code page leaves undefined
// become the control characters of the same number, so nothing is lost. False when the bytes
// cannot be read in charset.
bool DecodeText(std::string_view bytes, const std::string& charset, std::string& utf8);
// UTF-8 text in charset; false when a character does not fit (out is then undefined).
bool EncodeText(std::string_view utf8, const std::string& charset, std::string& out);
