// readpgm: loads a raw PGM file into a Tk photo image.
#include "read_command.h"

extern "C" LUMBREL_API int ReadPGMCmd(void*, Tcl_Interp* interp, int argc,
                                      const char* argv[]) noexcept {
  return lumbrel::with_host(interp, [&](const lumbrel::Host& host) {
    return lumbrel::read_command<lumbrel::Pgm>(host, interp, argc, argv);
  });
}
