// readppm: loads a raw PPM file into a Tk photo image.
#include "read_command.h"

extern "C" LUMBREL_API int ReadPPMCmd(void*, Tcl_Interp* interp, int argc,
                                      const char* argv[]) noexcept {
  return lumbrel::read_command<lumbrel::Ppm>(interp, argc, argv);
}
