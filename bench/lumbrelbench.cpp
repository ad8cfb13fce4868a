// lumbrelbench: a wish with the lumbrel commands and what the benchmark
// measures them against:
//   floor_read photo file      the least a raw file can cost on Tk's path:
//                              one read of the whole sample array and one
//                              Tk_PhotoPutBlock of it (P6 or P5)
//   floor_write file photo ppm|pgm
//                              each row repacked into a row buffer and
//                              written with one call
//   limit_write file bytes     the least any writer can cost: the file's
//                              bytes, already in memory, handed to the
//                              kernel with write(2) in 64 KiB pieces
//   make_image file P6|P5 width height
//                              a raw file of samples that vary from pixel
//                              to pixel
//   measured script            evaluates script; callgrind counts only what
//                              runs inside (--toggle-collect=bench_measured)
//   bench_info                 the compiler and C library it was built with
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lumbrel.h"

namespace {

// unique_ptr calls this only for a non-null stream. The result of fclose is lost here, so the
// writers release the stream and close it themselves on the path that succeeds.
struct Close {
  void operator()(std::FILE* fp) const { std::fclose(fp); }
};
struct Free {
  void operator()(void* p) const { std::free(p); }
};
using Stream = std::unique_ptr<std::FILE, Close>;
using Bytes = std::unique_ptr<unsigned char, Free>;

// Appends to the interpreter's result and returns TCL_ERROR, so that a command can report and
// leave in one statement. The cast gives the variadic call a null of pointer type to end its list.
int fail(Tcl_Interp* interp, const char* what, const char* file) {
  Tcl_AppendResult(interp, what, " ", file, static_cast<char*>(nullptr));
  return TCL_ERROR;
}

int floor_read(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 3) return fail(interp, "usage: floor_read photo", "file");
  const Tk_PhotoHandle pp = Tk_FindPhoto(interp, argv[1]);
  if (!pp) return fail(interp, "no photo", argv[1]);
  const Stream fp(std::fopen(argv[2], "rb"));
  if (!fp) return fail(interp, "cannot open", argv[2]);
  char magic = 0;
  int width = 0, height = 0, maxval = 0;
  // The fgetc takes the single byte that separates the maximum value from the samples, so the read
  // below starts at the first sample. A header with a # comment fails at a %d and is refused.
  if (std::fscanf(fp.get(), "P%c %d %d %d", &magic, &width, &height, &maxval) != 4 ||
      (magic != '5' && magic != '6') || maxval != 255 || std::fgetc(fp.get()) == EOF)
    return fail(interp, "not a raw file:", argv[2]);
  const int bpp = magic == '6' ? 3 : 1;
  // The cast comes first so that the whole product is computed in size_t. A P6 file of 640 by 480
  // gives 640 * 480 * 3 = 921600 bytes.
  const std::size_t size = static_cast<std::size_t>(width) * height * bpp;
  const Bytes samples(static_cast<unsigned char*>(std::malloc(size)));
  if (!samples) return fail(interp, "no memory for", argv[2]);
  if (std::fread(samples.get(), 1, size, fp.get()) != size) return fail(interp, "short", argv[2]);
  Tk_PhotoImageBlock blk;
  blk.pixelPtr = samples.get();
  blk.width = width;
  blk.height = height;
  blk.pitch = width * bpp;
  blk.pixelSize = bpp;
  // A P6 pixel has its channels at 0, 1 and 2. A P5 pixel has one byte, which serves as red, green
  // and blue alike.
  for (int i = 0; i < 3; ++i) blk.offset[i] = bpp == 3 ? i : 0;
  // An alpha offset outside the pixel tells Tk that the block has no transparency.
  blk.offset[3] = bpp;
  // The photo takes the file's exact size before the put, so nothing of a larger earlier picture
  // remains around it.
  if (Tk_PhotoSetSize(interp, pp, width, height) != TCL_OK) return TCL_ERROR;
  return Tk_PhotoPutBlock(interp, pp, &blk, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET);
}

int floor_write(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 4) return fail(interp, "usage: floor_write file photo", "ppm|pgm");
  const Tk_PhotoHandle pp = Tk_FindPhoto(interp, argv[2]);
  Tk_PhotoImageBlock b;
  if (!pp || !Tk_PhotoGetImage(pp, &b)) return fail(interp, "no photo", argv[2]);
  const bool grey = std::strcmp(argv[3], "pgm") == 0;
  const int bpp = grey ? 1 : 3;
  // The extra byte keeps the request above zero: malloc(0) may return null, which the check below
  // would take for a failure.
  const Bytes row(
      static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(b.width) * bpp + 1)));
  Stream fp(std::fopen(argv[1], "wb"));
  if (!row || !fp) return fail(interp, "cannot write", argv[1]);
  std::fprintf(fp.get(), "%s\n%d %d\n255\n", grey ? "P5" : "P6", b.width, b.height);
  // The block says where each channel lies in a pixel and how far apart pixels and rows are, so
  // the loops go by offset, pixelSize and pitch and assume no layout.
  const int r = b.offset[0], g = b.offset[1], bl = b.offset[2];
  const std::size_t row_bytes = static_cast<std::size_t>(b.width) * bpp;
  for (int y = 0; y < b.height; ++y) {
    const unsigned char* p = b.pixelPtr + static_cast<std::ptrdiff_t>(y) * b.pitch;
    unsigned char* out = row.get();
    if (grey) {
      // The grey value is the plain mean, rounded down: 10, 20 and 33 give 63 / 3 = 21. The sum is
      // an int, so it can't wrap at 255.
      for (int x = 0; x < b.width; ++x, p += b.pixelSize) *out++ = (p[r] + p[g] + p[bl]) / 3;
    } else {
      for (int x = 0; x < b.width; ++x, p += b.pixelSize) {
        out[0] = p[r];
        out[1] = p[g];
        out[2] = p[bl];
        out += 3;
      }
    }
    if (std::fwrite(row.get(), 1, row_bytes, fp.get()) != row_bytes)
      return fail(interp, "write error on", argv[1]);
  }
  // Buffered bytes may reach the file only at fclose, so its result decides whether the write
  // succeeded. The release keeps the deleter from closing the stream a second time.
  if (std::fclose(fp.release()) != 0) return fail(interp, "write error on", argv[1]);
  return TCL_OK;
}

// An object command, unlike its neighbours, because it needs the bytes with their length: samples
// may contain zero bytes, which would end a C string.
int limit_write(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 3) {
    Tcl_WrongNumArgs(interp, 1, objv, "file bytes");
    return TCL_ERROR;
  }
  const char* file = Tcl_GetString(objv[1]);
  int size = 0;
  // The array belongs to the object in objv[2] and isn't freed here.
  const unsigned char* bytes = Tcl_GetByteArrayFromObj(objv[2], &size);
  const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return fail(interp, "cannot write", file);
  for (int at = 0; at < size;) {
    // A value of 150000 bytes goes out as 65536, 65536 and 18928 when each call takes all it is
    // offered.
    const ssize_t n = write(fd, bytes + at, std::min(size - at, 1 << 16));
    // A result of 0 counts as a failure too, since it would leave the position unchanged and the
    // loop without an end.
    if (n <= 0) {
      close(fd);
      return fail(interp, "write error on", file);
    }
    // Advances by what the kernel took, so a short write is continued from where it stopped.
    at += static_cast<int>(n);
  }
  if (close(fd) != 0) return fail(interp, "write error on", file);
  return TCL_OK;
}

int make_image(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  int width = 0, height = 0;
  if (argc != 5 || Tcl_GetInt(interp, argv[3], &width) != TCL_OK ||
      Tcl_GetInt(interp, argv[4], &height) != TCL_OK)
    return fail(interp, "usage: make_image file P6|P5", "width height");
  const int bpp = std::strcmp(argv[2], "P6") == 0 ? 3 : 1;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * bpp;
  const Bytes row(static_cast<unsigned char*>(std::malloc(row_bytes + 1)));
  Stream fp(std::fopen(argv[1], "wb"));
  if (!row || !fp) return fail(interp, "cannot write", argv[1]);
  std::fprintf(fp.get(), "%s\n%d %d\n255\n", argv[2], width, height);
  for (int y = 0; y < height; ++y) {
    // The index counts bytes, not pixels, so the three channels of a P6 pixel differ as well. At i
    // = 100 and y = 10 the sum is 700 + 130 + 1 * 2 = 832, and its low eight bits give 64.
    for (std::size_t i = 0; i < row_bytes; ++i)
      row.get()[i] = static_cast<unsigned char>((i * 7 + y * 13 + (i / 97) * (y / 5)) & 255);
    std::fwrite(row.get(), 1, row_bytes, fp.get());
  }
  if (std::fclose(fp.release()) != 0) return fail(interp, "write error on", argv[1]);
  return TCL_OK;
}

// The result is a flat list of names and braced values that a script can read as a dict. The
// compiler's version is fixed at compile time, while the C library is asked at run time.
int bench_info(ClientData, Tcl_Interp* interp, int, const char*[]) {
  Tcl_AppendResult(interp, "compiler {g++ " __VERSION__ "} libc {glibc ", gnu_get_libc_version(),
                   "}", static_cast<char*>(nullptr));
  return TCL_OK;
}

}  // namespace

// Named for callgrind's --toggle-collect, so kept out of the namespace.
extern "C" int bench_measured(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "script");
    return TCL_ERROR;
  }
  // With no flags the script runs in the caller's scope, so it sees the caller's variables. Its
  // result and its return code pass through unchanged, errors included.
  return Tcl_EvalObjEx(interp, objv[1], 0);
}

namespace {

// Tk_Main calls this once the interpreter exists. Tcl has to be initialised before Tk, and a
// failure of either leaves its message in the interpreter.
int app_init(Tcl_Interp* interp) {
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) return TCL_ERROR;
  // Registers the linked-in Tk as a static package, so that load can also bring it into other
  // interpreters of this process.
  Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);
  Tcl_CreateCommand(interp, "readppm", ReadPPMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "readpgm", ReadPGMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "writeppm", WritePPMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "writepgm", WritePGMCmd, nullptr, nullptr);
  Tcl_CreateCommand(interp, "floor_read", floor_read, nullptr, nullptr);
  Tcl_CreateCommand(interp, "floor_write", floor_write, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, "limit_write", limit_write, nullptr, nullptr);
  Tcl_CreateCommand(interp, "make_image", make_image, nullptr, nullptr);
  Tcl_CreateCommand(interp, "bench_info", bench_info, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, "measured", bench_measured, nullptr, nullptr);
  return TCL_OK;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Tk_Main runs the event loop and ends the process itself, so the return below is there for
  // form.
  Tk_Main(argc, argv, app_init);
  return 0;
}
