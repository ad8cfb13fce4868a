// The format's record and its registration. Tk 8.6 knows one kind of
// record; Tk 9 also one whose procedures take and give metadata, and the
// build for Tk 9 registers that.
#include "host_tcl.h"
#include "pnm_format.h"
#include "pnm_read.h"
#include "pnm_write.h"

namespace {

using lumbrel::photoformat::Region;

#if TK_MAJOR_VERSION < 9

// Tk 8.6 passes the interpreter last, while match_channel takes it first. The file name is left
// unnamed because matching goes by the channel's content.
int match_file(Tcl_Channel chan, const char*, Tcl_Obj* format, int* width, int* height,
               Tcl_Interp* interp) {
  return lumbrel::photoformat::match_channel(interp, chan, format, width, height);
}

int match_string(Tcl_Obj* data, Tcl_Obj* format, int* width, int* height, Tcl_Interp* interp) {
  return lumbrel::photoformat::match_data(interp, data, format, width, height);
}

// Tk's six integers go into Region by position: destination, size, source. A 10 by 5 piece taken
// from (2, 3) and put at (0, 0) arrives as 0, 0, 10, 5, 2, 3. All are ints, so the compiler would
// accept a swapped pair.
int read_file(Tcl_Interp* interp, Tcl_Channel chan, const char* file, Tcl_Obj* format,
              Tk_PhotoHandle photo, int dest_x, int dest_y, int width, int height, int src_x,
              int src_y) {
  // The null stands for the metadata dictionary, which a Tk 8.6 read procedure has no parameter
  // for.
  return lumbrel::photoformat::read_channel(interp, chan, file, format, photo,
                                            Region{dest_x, dest_y, width, height, src_x, src_y},
                                            nullptr);
}

int read_string(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, Tk_PhotoHandle photo,
                int dest_x, int dest_y, int width, int height, int src_x, int src_y) {
  return lumbrel::photoformat::read_data(
      interp, data, format, photo, Region{dest_x, dest_y, width, height, src_x, src_y}, nullptr);
}

using Record = Tk_PhotoImageFormat;

// Each build defines Record and create_format for its own Tk, so the registration below is written
// once for both.
void create_format(const TkStubs& tk, const Record& record) {
  tk.tk_CreatePhotoImageFormat(&record);
}

#else

// A match gives no metadata: Tk 9 would lose a dict that a declining match
// had changed.
int match_file(Tcl_Interp* interp, Tcl_Channel chan, const char*, Tcl_Obj* format, Tcl_Obj*,
               int* width, int* height, Tcl_Obj*) {
  return lumbrel::photoformat::match_channel(interp, chan, format, width, height);
}

int match_string(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, Tcl_Obj*, int* width,
                 int* height, Tcl_Obj*) {
  return lumbrel::photoformat::match_data(interp, data, format, width, height);
}

// The unnamed dictionary after format is the metadata given to the read, which is ignored; only
// metadata_out is passed on to be filled.
int read_file(Tcl_Interp* interp, Tcl_Channel chan, const char* file, Tcl_Obj* format, Tcl_Obj*,
              Tk_PhotoHandle photo, int dest_x, int dest_y, int width, int height, int src_x,
              int src_y, Tcl_Obj* metadata_out) {
  return lumbrel::photoformat::read_channel(interp, chan, file, format, photo,
                                            Region{dest_x, dest_y, width, height, src_x, src_y},
                                            metadata_out);
}

int read_string(Tcl_Interp* interp, Tcl_Obj* data, Tcl_Obj* format, Tcl_Obj*, Tk_PhotoHandle photo,
                int dest_x, int dest_y, int width, int height, int src_x, int src_y,
                Tcl_Obj* metadata_out) {
  return lumbrel::photoformat::read_data(interp, data, format, photo,
                                         Region{dest_x, dest_y, width, height, src_x, src_y},
                                         metadata_out);
}

using Record = Tk_PhotoImageFormatVersion3;

// Both record types list their fields in the same order, so one positional initialiser fits
// either.
void create_format(const TkStubs& tk, const Record& record) {
  tk.tk_CreatePhotoImageFormatVersion3(&record);
}

#endif

}  // namespace

// Can be called repeatedly: later calls in a thread return TCL_OK without adding a second record,
// while a new thread starts with the flag false and registers for itself.
extern "C" int lumbrel_register_pnm_format(Tcl_Interp* interp) {
  // Tk's list of formats is the thread's, and so is this flag.
  static thread_local bool registered = false;
  return lumbrel::with_host(interp, [](const lumbrel::Host& host) {
    if (registered) return TCL_OK;
    // Tk keeps a copy of the record.
    const Record record = {
        "pnm",       match_file,     match_string,     read_file,
        read_string, pnm_write_file, pnm_write_string, nullptr,
    };
    create_format(host.tk, record);
    // Set only once the record has been handed to Tk, so a call that never gets this far leaves
    // the flag false and a later one can try again.
    registered = true;
    return TCL_OK;
  });
}
