// How much of a header one read takes in. Every byte read for the header
// counts, whatever it holds (comment text, names, values, NUL bytes, empty
// lines, the magic, size and maximum-value lines), so that no stream, however
// endless, keeps a read going or grows Tcl's values without end.
#pragma once

#include <cstddef>

namespace lumbrel {

// Far under the most that a Tcl value can hold, even once each byte of a
// Latin-1 header has become two.
inline constexpr std::size_t kMostHeaderBytes = std::size_t{64} << 20;

// Tcl's array costs about 250 bytes an element, and crafted names hash
// badly: a hundred thousand of them take Tcl over a minute.
inline constexpr std::size_t kMostAssignments = 65536;

// What one header read may still take in. Each take that would pass a bound
// is refused and leaves the budget as it was.
class HeaderBudget {
 public:
  constexpr bool take_bytes(std::size_t count) {
    if (count > bytes_left_) return false;
    bytes_left_ -= count;
    return true;
  }

  constexpr bool take_assignment() {
    if (assignments_left_ == 0) return false;
    --assignments_left_;
    return true;
  }

 private:
  std::size_t bytes_left_ = kMostHeaderBytes;
  std::size_t assignments_left_ = kMostAssignments;
};

}  // namespace lumbrel
