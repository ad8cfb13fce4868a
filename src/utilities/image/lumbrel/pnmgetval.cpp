// Lookup of a value by name in a parameter text of newline-separated lines.
#include <cstring>

#include "lumbrel.h"

namespace {

constexpr const char* kSeparators = " =";

bool is_separator(char c) { return c == ' ' || c == '='; }

}  // namespace

// The name must open a line and be followed by at least one space or "=";
// the first such line wins. The result points into env, as strchr's does:
// the value runs to the next newline or to the end of the text, and may be
// empty.
extern "C" LUMBREL_API char* ParamGetVal(const char* env, const char* name) noexcept {
  if (!env || !name) return nullptr;
  // No line holds a newline, so a name with one matches none; strncmp alone
  // would match it across the end of a line.
  const std::size_t length = std::strcspn(name, "\n");
  if (name[length] != '\0') return nullptr;
  for (const char* line = env;;) {
    // strncmp stops at a line that ends sooner, so line[length] is in the text.
    if (std::strncmp(line, name, length) == 0 && is_separator(line[length])) {
      const char* value = line + length;
      return const_cast<char*>(value + std::strspn(value, kSeparators));
    }
    line = std::strchr(line, '\n');
    if (!line) return nullptr;
    ++line;
  }
}
