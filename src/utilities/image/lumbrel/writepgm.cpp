// writepgm: stores a Tk photo image as a raw PGM file, each pixel the mean of
// its red, green and blue.
#include "write_command.h"

extern "C" LUMBREL_API int WritePGMCmd(void*, Tcl_Interp* interp, int argc,
                                       const char* argv[]) noexcept {
  return lumbrel::with_host(interp, [&](const lumbrel::Host& host) {
    return lumbrel::write_command<lumbrel::Pgm>(host, interp, argc, argv);
  });
}
