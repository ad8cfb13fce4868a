// Tk for the fuzz hosts, provided to their interpreter as Tk provides
// itself: the package "Tk" whose client data is a Tk stub table, here one
// whose Tk_MainWindow, Tk_FindPhoto, Tk_PhotoGetImage, Tk_PhotoSetSize,
// Tk_PhotoGetSize, Tk_PhotoPutBlock and Tk_PhotoPutZoomedBlock work on
// photos that are a size and RGB pixels, and on a main window that can go
// away.
//
// The puts read every byte the block record describes, so a record that
// claims more than its buffer holds trips the address sanitizer, and they
// place the pixels as Tk does, so that a host can compare what arrived. What
// the commands never ask of Tk stops the run as a finding: a block with
// transparency or with a channel outside its pixel, a region outside the
// size set before, a factor below 1, a photo looked up without a main
// window.
#pragma once

#include <tcl.h>
#include <tk.h>

#include <cstddef>
#include <string>
#include <vector>

namespace fuzz {

// Tk refuses a photo this large as it does when memory runs out.
inline constexpr long long kMaxPhotoPixels = 16LL << 20;
inline constexpr const char* kNoMemory = "not enough free memory for image buffer";

struct Rgb {
  unsigned char r, g, b;
  bool operator==(const Rgb&) const = default;
};

class Photo {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  // Black where nothing was put.
  Rgb pixel(int x, int y) const;
  void set_pixel(int x, int y, Rgb value);
  // Keeps the pixels that the old and the new size share.
  void set_size(int width, int height);

  // What Tk_PhotoGetImage hands out: a block over bytes the photo owns.
  // Without one, the photo's own pixels are described.
  void set_block(std::vector<unsigned char> bytes, const Tk_PhotoImageBlock& block);
  Tk_PhotoImageBlock block();

 private:
  int width_ = 0, height_ = 0;
  std::vector<unsigned char> rgb_;  // allocated at the first pixel set
  std::vector<unsigned char> block_bytes_;
  Tk_PhotoImageBlock block_{};
  bool has_block_ = false;
};

Photo& create_photo(const std::string& name);
Photo* find_photo(const std::string& name);
void delete_photo(const std::string& name);
void delete_all_photos();

// Makes the fake the Tk of interp.
void provide_tk(Tcl_Interp* interp);
// As after "destroy .": no main window, and no photo left; until restored.
void destroy_main_window();
void restore_main_window();

}  // namespace fuzz
