// Parts of a std::string_view without its substr, whose check of the
// position names the C++ runtime's exception; callers keep within the view.
#pragma once

#include <algorithm>
#include <string_view>

namespace lumbrel {

constexpr std::string_view slice(std::string_view text, std::size_t from,
                                 std::size_t count = std::string_view::npos) {
  return {text.data() + from, std::min(count, text.size() - from)};
}

}  // namespace lumbrel
