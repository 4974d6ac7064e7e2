/*
 * Formats unsigned integers as UTF-16 decimal text; zero still yields the one digit "0".
 */
#include "DiagnosticSink.h"

namespace tavrel {

std::u16string DecimalText(uint64_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

} // namespace tavrel
