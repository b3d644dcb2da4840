#include "ui/DecimalSeparator.h"

#include "core/NumberText.h"

namespace {

char separator = 0;

}  // namespace

char DecimalSeparator() {
  // The C library's rule, shared with taons-cli; Qt's own locale data would differ from it
  // where the named locale is not installed.
  if (separator == 0) separator = SystemDecimalSeparator();
  return separator;
}

void SetDecimalSeparator(char s) { separator = s; }
