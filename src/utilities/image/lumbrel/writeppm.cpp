// writeppm: stores a Tk photo image as a raw PPM file.
#include "write_command.h"

extern "C" LUMBREL_API int WritePPMCmd(void*, Tcl_Interp* interp, int argc,
                                       const char* argv[]) noexcept {
  return lumbrel::with_host(interp, [&](const lumbrel::Host& host) {
    return lumbrel::write_command<lumbrel::Ppm>(host, interp, argc, argv);
  });
}
