// The header line reader as the read commands use it: pxm_fgets, telling
// apart the two reasons for which it hands back no line.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host_tcl.h"

namespace lumbrel {

// The comment text of one read, and each assignment value, stay below this,
// far under the most that a Tcl value can hold.
inline constexpr std::size_t kMostCommentBytes = std::size_t{64} << 20;

enum class HeaderLine {
  line,               // the next header line is in the buffer
  end_of_input,       // or a read error, or a buffer too small to read into
  comments_too_long,  // more comment text, or a longer value, than the bound
};

HeaderLine read_header_line(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                            Tcl_Interp* interp, const char* aa);

}  // namespace lumbrel
