// A stand-in for Tk's photo images, for tests that need block layouts or
// failures that real Tk never gives. It provides Tk to an interpreter as Tk
// does, as the package "Tk" whose client data is a Tk stub table, here one
// whose Tk_MainWindow, Tk_FindPhoto, Tk_PhotoGetImage, Tk_PhotoSetSize,
// Tk_PhotoExpand, Tk_PhotoPutBlock and Tk_PhotoPutZoomedBlock work on the
// photos of the FakeTk that lives at the time (one at a time), and whose
// registration of a photo image format keeps the record.
// Include it after GoogleTest: Tk's header brings in X11 macros such as None
// and Bool that break GoogleTest's headers.
#pragma once

#include <tcl.h>
#include <tk.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace faketk {

// How a block lays its pixels out in memory.
struct Layout {
  int pixel_size;  // bytes from one pixel to the next in a row
  int row_gap;     // bytes after each row: pitch is width * pixel_size + row_gap
  int offset[4];   // red, green, blue and alpha within a pixel
};

// A photo as the fake hands it to Tk_PhotoGetImage: a block over bytes the
// photo owns, in any layout.
struct Photo {
  std::vector<unsigned char> bytes;
  Tk_PhotoImageBlock block{};
  bool image_available = true;                  // false: Tk_PhotoGetImage gives 0
  std::vector<std::pair<int, int>> set_sizes;   // the sizes asked of Tk_PhotoSetSize
  std::vector<std::pair<int, int>> expansions;  // the sizes asked of Tk_PhotoExpand
};

// One Tk_PhotoPutBlock or Tk_PhotoPutZoomedBlock call as the fake saw it.
struct PutCall {
  std::string photo;
  bool zoomed;
  int x, y, width, height;
  int zoom_x, zoom_y, subsample_x, subsample_y;  // 1 for a plain put
  int comp_rule;
  Tk_PhotoImageBlock block;  // as given, with pixelPtr cleared
  // The block's bytes from pixelPtr to the end of its last pixel, copied at
  // the call.
  std::vector<unsigned char> pixels;
};

inline constexpr const char* kNoMemory = "not enough free memory for image buffer";

class FakeTk {
 public:
  FakeTk();
  FakeTk(const FakeTk&) = delete;
  FakeTk& operator=(const FakeTk&) = delete;
  ~FakeTk();

  // The fake that the Tk routines work on now, or null.
  static FakeTk* current();

  // Makes the fake the Tk of interp.
  void provide(Tcl_Interp* interp);
  // The routines that interp's Tk table holds.
  const TkStubs& stubs() const { return stubs_; }
  // As after "destroy .": Tk_MainWindow finds none, and no photo is left.
  void destroy_main_window();
  bool has_main_window() const { return has_main_window_; }

  // A photo whose block holds rgb (3 bytes per pixel, rows from the top,
  // pixels from the left) laid out as layout says; every byte of the block
  // that is no red, green or blue sample holds filler.
  Photo& add_photo(const std::string& name, int width, int height,
                   const std::vector<unsigned char>& rgb, const Layout& layout,
                   unsigned char filler = 0xEE);
  // A photo with the given bytes and block; pixelPtr is set to the bytes, or
  // null when there are none.
  Photo& add_photo(const std::string& name, std::vector<unsigned char> bytes,
                   const Tk_PhotoImageBlock& block);
  void remove_photo(const std::string& name);
  Photo* find(const std::string& name);
  // The name under which a handle was given out.
  std::string name_of(Tk_PhotoHandle handle) const;

  // How a Tk routine fails: TCL_ERROR with the message as the interpreter's
  // result, as Tk does when memory runs out, or, without a message, with the
  // result left as it stands.
  struct Failure {
    std::optional<std::string> message;
  };
  // From now on Tk_PhotoSetSize, or both put routines, fail so.
  void fail_set_size(std::optional<std::string> message = kNoMemory) {
    set_size_failure_ = Failure{std::move(message)};
  }
  void fail_puts(std::optional<std::string> message = kNoMemory) {
    put_failure_ = Failure{std::move(message)};
  }
  const std::optional<Failure>& set_size_failure() const { return set_size_failure_; }
  const std::optional<Failure>& put_failure() const { return put_failure_; }
  // Fails as failure says. The fake holds a reference of its own on the
  // message it sets, up to the next failure or its own end, so that a test
  // can tell whether anyone else still holds one.
  int fail(Tcl_Interp* interp, const Failure& failure);
  // The references on the message set last, the fake's own included; 0 when
  // none was set.
  int message_references() const { return message_ ? message_->refCount : 0; }

  // Every put call, failed ones included, in order.
  std::vector<PutCall>& puts() { return puts_; }

  // The photo image formats registered with the fake, in order.
#if TK_MAJOR_VERSION < 9
  using Format = Tk_PhotoImageFormat;
#else
  using Format = Tk_PhotoImageFormatVersion3;
#endif
  std::vector<Format>& formats() { return formats_; }

 private:
  TkStubs stubs_{};
  bool has_main_window_ = true;
  std::map<std::string, Photo> photos_;
  std::optional<Failure> set_size_failure_;
  std::optional<Failure> put_failure_;
  Tcl_Obj* message_ = nullptr;
  std::vector<PutCall> puts_;
  std::vector<Format> formats_;
};

}  // namespace faketk
