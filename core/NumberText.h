// Numbers as the user reads and types them.
#pragma once

#include <string>

#include "core/Extended.h"

// Neither conversion reads the process locale: the separator is their one locale input.
//
// General format with 15 significant digits and trailing zeros dropped: fixed notation when the
// value is 0.d1d2... x 10^E with -3 <= E <= 15, else "1E-5" / "1.5E20". Zero of either sign is
// "0"; not-a-number and encodings the FPU rejects are "NAN"; infinities "INF" and "-INF".
std::string FloatToText(Extended value, char separator);

// Optional blanks, optional sign, digits with at most one separator (at least one digit), an
// optional exponent (E or e, optional sign, digits), optional blanks; correctly rounded.
// Anything else, or a value too large for an extended, throws ConvertError.
Extended TextToFloat(const std::string& text, char separator);

// What a typed character becomes in a number field: digits, comma, minus, full stop and
// backspace pass; any other character becomes KeyRejected and is never inserted.
inline constexpr char32_t KeyRejected = 27;
char32_t NumericKeyFilter(char32_t ch);

// The user's decimal separator, one rule for the window and taons-cli: the radix character of
// LC_NUMERIC as the C library resolves it from the environment (LC_ALL, else LC_NUMERIC, else
// LANG). A locale that is not installed, or a radix that is not one ASCII character, gives '.',
// the C locale's, as the C library itself falls back to the C locale.
char SystemDecimalSeparator();
