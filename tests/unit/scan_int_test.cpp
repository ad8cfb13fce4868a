// Integers of header lines beyond an int, of any length, are refused. This
// file is built with signed overflow trapping (tests/unit/CMakeLists.txt),
// so that the ordinary run, not only the sanitizer run, fails on a scan
// that overflows on its way to the refusal.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "decimal.h"

namespace {

TEST(ScanInt, RefusesNumbersBeyondAnIntWhateverTheirLength) {
  for (const char* digits : {"2147483649", "9223372036854775808", "18446744073709551617",
                             "9999999999999999999999999999999999999999"}) {
    for (const char* sign : {"", "+", "-"}) {
      const std::string text = std::string(sign) + digits + " 1";
      SCOPED_TRACE(text);
      std::string_view rest = text;
      int value = 7;
      EXPECT_FALSE(lumbrel::scan_int(rest, value));
      EXPECT_EQ(value, 7);
      EXPECT_EQ(rest, text);
    }
  }
}

}  // namespace
