/*
 * Keeps photos in memory behind a stub table that stands in for Tk. A photo handle is a disguised
 * pointer to an entry of one name-keyed map, which every interpreter given the table shares. Puts
 * first copy the block's samples out, then write them pixel by pixel into the photo, so the size
 * must have been set beforehand. Calls that break the expected contract end the run through
 * finding, while an oversized photo or a missing main window is an ordinary Tcl error.
 */
#include "fake_photo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "memfile.h"
#include "tk_package.h"

namespace fuzz {
namespace {

// Map entries keep their address while others come and go, so a handle stays valid until its own
// photo is erased.
std::map<std::string, Photo>& photos() {
  static std::map<std::string, Photo> all;
  return all;
}

Photo& photo_of(Tk_PhotoHandle handle) { return *reinterpret_cast<Photo*>(handle); }

// Widens before multiplying so that large photos do not overflow int. With width 4, pixel (1, 2)
// starts at (2 * 4 + 1) * 3 = 27.
std::size_t index_of(int x, int y, int width) {
  return (static_cast<std::size_t>(y) * width + x) * 3;
}

// The samples of a block, read byte by byte as Tk reads them.
std::vector<Rgb> read_block(const Tk_PhotoImageBlock& b) {
  if (b.width <= 0 || b.height <= 0 || b.pixelSize <= 0) finding("put of an empty block");
  for (int i = 0; i < 3; ++i)
    if (b.offset[i] < 0 || b.offset[i] >= b.pixelSize) finding("channel outside the pixel");
  // An alpha offset outside the pixel, or equal to the red one, counts as no transparency.
  if (b.offset[3] >= 0 && b.offset[3] < b.pixelSize && b.offset[3] != b.offset[0])
    finding("block carries transparency");
  std::vector<Rgb> samples;
  samples.reserve(static_cast<std::size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y) {
    const unsigned char* row = b.pixelPtr + static_cast<std::ptrdiff_t>(y) * b.pitch;
    for (int x = 0; x < b.width; ++x) {
      const unsigned char* p = row + static_cast<std::ptrdiff_t>(x) * b.pixelSize;
      samples.push_back({p[b.offset[0]], p[b.offset[1]], p[b.offset[2]]});
    }
  }
  return samples;
}

// Tk's zoomed put: the block, subsampled and magnified, repeated over the
// region as often as the region needs.
int put(Tk_PhotoHandle handle, const Tk_PhotoImageBlock& b, int x, int y, int width, int height,
        int zoom_x, int zoom_y, int sub_x, int sub_y) {
  // finding does not return, so the divisions and remainders below never see a zero factor.
  if (zoom_x < 1 || zoom_y < 1 || sub_x < 1 || sub_y < 1) finding("factor below 1");
  const std::vector<Rgb> samples = read_block(b);
  Photo& photo = photo_of(handle);
  if (x < 0 || y < 0 || width < 0 || height < 0 ||
      static_cast<long long>(x) + width > photo.width() ||
      static_cast<long long>(y) + height > photo.height())
    finding("block placed outside the photo");
  // Subsampling rounds up, so a partial last step still gives a sample. A width of 5 with sub_x 2
  // and zoom_x 3 keeps columns 0, 2 and 4 and makes a tile 9 wide; dx 7 then reads column 7 / 3 *
  // 2 = 4, and dx 9 starts over at column 0.
  const int tile_w = (b.width + sub_x - 1) / sub_x * zoom_x;
  const int tile_h = (b.height + sub_y - 1) / sub_y * zoom_y;
  for (int dy = 0; dy < height; ++dy) {
    const int row = dy % tile_h / zoom_y * sub_y;
    for (int dx = 0; dx < width; ++dx) {
      const int column = dx % tile_w / zoom_x * sub_x;
      photo.set_pixel(x + dx, y + dy, samples[static_cast<std::size_t>(row) * b.width + column]);
    }
  }
  return TCL_OK;
}

struct TkState {
  TkStubs stubs{};
  bool has_main_window = true;
};

TkState& tk_state() {
  static TkState state;
  return state;
}

// A main window to hand out; the library only tells it from null.
Tk_Window main_window(Tcl_Interp* interp) {
  // Only the address is used, as a non-null token.
  static int window;
  if (tk_state().has_main_window) return reinterpret_cast<Tk_Window>(&window);
  Tcl_SetObjResult(interp, Tcl_NewStringObj("this isn't a Tk application", -1));
  return nullptr;
}

Tk_PhotoHandle find_photo_handle(Tcl_Interp*, const char* imageName) {
  // Tk searches the main window's images, and crashes without one.
  if (!tk_state().has_main_window) finding("photo looked up without a main window");
  // An unknown name gives a null handle.
  return reinterpret_cast<Tk_PhotoHandle>(find_photo(imageName));
}

int get_image(Tk_PhotoHandle handle, Tk_PhotoImageBlock* blockPtr) {
  *blockPtr = photo_of(handle).block();
  return 1;
}

int set_size(Tcl_Interp* interp, Tk_PhotoHandle handle, int width, int height) {
  if (width < 0 || height < 0) finding("negative photo size");
  // The limit itself is allowed: 4096 x 4096 passes, 4096 x 4097 is refused and leaves the photo
  // as it was.
  if (static_cast<long long>(width) * height > kMaxPhotoPixels) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(kNoMemory, -1));
    Tcl_SetErrorCode(interp, "TK", "MALLOC", nullptr);
    return TCL_ERROR;
  }
  photo_of(handle).set_size(width, height);
  return TCL_OK;
}

void get_size(Tk_PhotoHandle handle, int* width, int* height) {
  *width = photo_of(handle).width();
  *height = photo_of(handle).height();
}

int put_block(Tcl_Interp*, Tk_PhotoHandle handle, Tk_PhotoImageBlock* blockPtr, int x, int y,
              int width, int height, int) {
  return put(handle, *blockPtr, x, y, width, height, 1, 1, 1, 1);
}

int put_zoomed_block(Tcl_Interp*, Tk_PhotoHandle handle, Tk_PhotoImageBlock* blockPtr, int x, int y,
                     int width, int height, int zoomX, int zoomY, int subsampleX, int subsampleY,
                     int) {
  return put(handle, *blockPtr, x, y, width, height, zoomX, zoomY, subsampleX, subsampleY);
}

}  // namespace

// Reads only the photo's own pixels, never the bytes given to set_block.
Rgb Photo::pixel(int x, int y) const {
  if (rgb_.empty()) return {0, 0, 0};
  const std::size_t i = index_of(x, y, width_);
  return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

void Photo::set_pixel(int x, int y, Rgb value) {
  if (rgb_.empty()) rgb_.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
  const std::size_t i = index_of(x, y, width_);
  rgb_[i] = value.r;
  rgb_[i + 1] = value.g;
  rgb_[i + 2] = value.b;
}

void Photo::set_size(int width, int height) {
  if (!rgb_.empty()) {
    std::vector<unsigned char> old = std::move(rgb_);
    const int old_width = width_;
    rgb_.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // height_ still holds the old height here, which is why the members are updated last.
    for (int y = 0; y < std::min(height, height_); ++y)
      for (int x = 0; x < std::min(width, old_width); ++x)
        for (int c = 0; c < 3; ++c)
          rgb_[index_of(x, y, width) + c] = old[index_of(x, y, old_width) + c];
  }
  width_ = width;
  height_ = height;
}

void Photo::set_block(std::vector<unsigned char> bytes, const Tk_PhotoImageBlock& block) {
  block_bytes_ = std::move(bytes);
  block_ = block;
  // The caller's pixelPtr is replaced, since the bytes now live in this photo.
  block_.pixelPtr = block_bytes_.data();
  has_block_ = true;
}

Tk_PhotoImageBlock Photo::block() {
  // A block once set keeps being handed out, whatever set_size or set_pixel do later.
  if (has_block_) return block_;
  if (rgb_.empty()) rgb_.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
  Tk_PhotoImageBlock b{};
  b.pixelPtr = rgb_.data();
  b.width = width_;
  b.height = height_;
  b.pitch = width_ * 3;
  b.pixelSize = 3;
  b.offset[0] = 0;
  b.offset[1] = 1;
  b.offset[2] = 2;
  // Offset 3 lies just past a 3-byte pixel, which marks the block as having no alpha.
  b.offset[3] = 3;
  return b;
}

// An existing name is reset in place to an empty 0 x 0 photo, so earlier handles to it still point
// at a live object.
Photo& create_photo(const std::string& name) { return photos()[name] = Photo{}; }

Photo* find_photo(const std::string& name) {
  const auto it = photos().find(name);
  return it == photos().end() ? nullptr : &it->second;
}

void delete_photo(const std::string& name) { photos().erase(name); }

void delete_all_photos() { photos().clear(); }

void provide_tk(Tcl_Interp* interp) {
  ::provide_tk(
      interp, tk_state().stubs,
      {main_window, find_photo_handle, get_image, set_size, get_size, put_block, put_zoomed_block});
}

// Handles obtained earlier dangle after this, and restoring the window does not bring the photos
// back.
void destroy_main_window() {
  tk_state().has_main_window = false;
  delete_all_photos();
}

void restore_main_window() { tk_state().has_main_window = true; }

}  // namespace fuzz
