// Matching and reading Netpbm images for the format's procedures: one body
// for a channel that Tk opened and for a byte array that a script gave,
// whichever Tk version calls.
#pragma once

#include "host_tcl.h"

namespace lumbrel::photoformat {

// The part of the image that Tk asks for and where it goes in the photo.
struct Region {
  int dest_x, dest_y;
  int width, height;
  int src_x, src_y;
};

// Tk's match procedures: 1 with the image's size when the data is a PNM
// image that the read takes. Without -format only the kinds that Tk's own
// ppm format cannot read match, so raw PPM and PGM stay with it. A match
// only looks: it sets no result and no metadata.
int match_channel(Tcl_Interp* interp, Tcl_Channel chan, Tcl_Obj* format, int* width, int* height);
int match_data(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, int* width, int* height);

// Tk's read procedures: the region of the image into the photo, with the
// header's comment lines as the result, as readppm returns them, whether or
// not metadata is given (Tk clears the result after image create and
// configure, and passes metadata only there). metadata gets the free
// comments under "comment", one a line, and a key for each "name = value"
// line with its value as readppm -update sets it.
int read_channel(Tcl_Interp* interp, Tcl_Channel chan, const char* file, Tcl_Obj* format,
                 Tk_PhotoHandle photo, const Region& region, Tcl_Obj* metadata);
int read_data(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, Tk_PhotoHandle photo,
              const Region& region, Tcl_Obj* metadata);

}  // namespace lumbrel::photoformat
