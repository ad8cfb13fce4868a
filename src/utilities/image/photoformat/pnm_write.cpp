// The photo format's writes: the header in memory, then the samples in
// chunks, to a file that the procedure opens itself or into a byte array.
#include "pnm_write.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "format_options.h"
#include "host_tcl.h"
#include "owned.h"
#include "pnm_header_out.h"
#include "pnm_samples.h"
#include "system_name.h"
#include "tcl_result.h"

namespace lumbrel::photoformat {
namespace {

// The options of the format value and the header they give, for one write.
class PreparedWrite {
 public:
  explicit PreparedWrite(const TclStubs& tcl) : tcl_(tcl), header_(tcl) {}

  // False with the message in the result when the format value or the
  // metadata is bad.
  bool prepare(Tcl_Interp* interp, Tcl_Obj* format, Tcl_Obj* metadata,
               const Tk_PhotoImageBlock& block) {
    return parse_format_options(tcl_, interp, format, options_) &&
           put_header(tcl_, interp, header_, options_, metadata, block);
  }
  PnmType type() const { return options_.type; }
  std::string_view header() const { return header_.bytes(); }

 private:
  const TclStubs& tcl_;
  FormatOptions options_;
  HeaderBytes header_;
};

// "error writing" or "couldn't open", the file name and the system's
// reason for the failure.
int file_failure(const TclStubs& tcl, Tcl_Interp* interp, const char* what, const char* file,
                 int error) {
  tcl.tcl_SetErrno(error);
  append_result(tcl, interp, what, " \"", file, "\": ", tcl.tcl_PosixError(interp));
  return TCL_ERROR;
}

int write_file(Tcl_Interp* interp, const char* file, Tcl_Obj* format, Tcl_Obj* metadata,
               const Tk_PhotoImageBlock& block) {
  const TclStubs* tcl = tcl_of(interp);
  if (!tcl) return TCL_ERROR;
  // Everything that can be refused is refused before the file is touched.
  PreparedWrite write(*tcl);
  if (!write.prepare(interp, format, metadata, block)) return TCL_ERROR;
  const SystemName name(*tcl, file);
  Stream fp(name.open("wb"));
  if (!fp) return file_failure(*tcl, interp, "couldn't open", file, errno);
  const std::string_view header = write.header();
  bool written = fwrite_unlocked(header.data(), 1, header.size(), fp.get()) == header.size() &&
                 put_samples(write.type(), stream_put(fp.get()), block);
  int error = written ? 0 : errno;
  // Buffered samples reach the file only here, so a full disk may show
  // itself only at the close. What was written stays, as after the write
  // commands.
  if (std::fclose(fp.release()) != 0 && written) {
    written = false;
    error = errno;
  }
  return written ? TCL_OK : file_failure(*tcl, interp, "error writing", file, error);
}

int write_string(Tcl_Interp* interp, Tcl_Obj* format, Tcl_Obj* metadata,
                 const Tk_PhotoImageBlock& block) {
  const TclStubs* tcl = tcl_of(interp);
  if (!tcl) return TCL_ERROR;
  PreparedWrite write(*tcl);
  if (!write.prepare(interp, format, metadata, block)) return TCL_ERROR;
  const std::string_view header = write.header();
  const std::uint64_t pixels = static_cast<std::uint64_t>(block.width > 0 ? block.width : 0) *
                               static_cast<std::uint64_t>(block.height > 0 ? block.height : 0);
  const std::uint64_t size = header.size() + pixels * bytes_per_pixel(write.type());
  if (size > static_cast<std::uint64_t>(std::numeric_limits<TclSize>::max())) {
    append_result(*tcl, interp, "image too large for a byte array");
    return TCL_ERROR;
  }
  const Held data(*tcl, tcl->tcl_NewByteArrayObj(nullptr, 0));
  unsigned char* at = tcl->tcl_SetByteArrayLength(data.get(), static_cast<TclSize>(size));
  unsigned char* const end = at + size;
  std::memcpy(at, header.data(), header.size());
  at += header.size();
  const auto put = [&at, end](const unsigned char* bytes, std::size_t count) {
    if (count > static_cast<std::size_t>(end - at)) return false;
    std::memcpy(at, bytes, count);
    at += count;
    return true;
  };
  if (!put_samples(write.type(), put, block) || at != end) {
    append_result(*tcl, interp, "image data not written");
    return TCL_ERROR;
  }
  tcl->tcl_SetObjResult(interp, data.get());
  return TCL_OK;
}

}  // namespace
}  // namespace lumbrel::photoformat

#if TK_MAJOR_VERSION >= 9
extern "C" int pnm_write_file(Tcl_Interp* interp, const char* file, Tcl_Obj* format,
                              Tcl_Obj* metadata, Tk_PhotoImageBlock* block) {
  return lumbrel::photoformat::write_file(interp, file, format, metadata, *block);
}

extern "C" int pnm_write_string(Tcl_Interp* interp, Tcl_Obj* format, Tcl_Obj* metadata,
                                Tk_PhotoImageBlock* block) {
  return lumbrel::photoformat::write_string(interp, format, metadata, *block);
}
#else
extern "C" int pnm_write_file(Tcl_Interp* interp, const char* file, Tcl_Obj* format,
                              Tk_PhotoImageBlock* block) {
  return lumbrel::photoformat::write_file(interp, file, format, nullptr, *block);
}

extern "C" int pnm_write_string(Tcl_Interp* interp, Tcl_Obj* format, Tk_PhotoImageBlock* block) {
  return lumbrel::photoformat::write_string(interp, format, nullptr, *block);
}
#endif
