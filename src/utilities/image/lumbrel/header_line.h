// The header line reader as the read commands use it: pxm_fgets with a
// budget that spans the three lines of one header, telling apart the two
// reasons for which it hands back no line.
#pragma once

#include <cstdio>

#include "header_bounds.h"
#include "host_tcl.h"

namespace lumbrel {

enum class HeaderLine {
  line,               // the next header line is in the buffer
  end_of_input,       // or a read error, or a buffer too small to read into
  comments_too_long,  // more header bytes, or more assignments, than the budget has left
};

HeaderLine read_header_line(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                            Tcl_Interp* interp, const char* aa, HeaderBudget& budget);

}  // namespace lumbrel
