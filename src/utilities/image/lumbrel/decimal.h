// Integer scanning for header lines, as the C library's "%d" reads them, but
// a number that does not fit an int is refused instead of wrapping.
#pragma once

#include <climits>
#include <string_view>

namespace lumbrel {

constexpr bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space, then reads an optionally signed decimal integer from the
// front of text, which is left just past it. False when there are no digits
// or the value lies outside int.
constexpr bool scan_int(std::string_view& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t first_digit = i;
  long long magnitude = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  bool fits = true;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (fits) magnitude = magnitude * 10 + (text[i] - '0');
    fits = fits && magnitude <= limit;
  }
  if (i == first_digit || !fits) return false;
  text.remove_prefix(i);
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace lumbrel
