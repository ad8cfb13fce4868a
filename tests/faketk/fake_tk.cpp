// The fake's photo registry and the Tk routines of its stub table.
#include "fake_tk.h"

#include <cassert>
#include <utility>

#include "tk_package.h"

namespace faketk {
namespace {

// The stub table's routines are plain function pointers that get no pointer to the fake, so they
// reach it through this one, set by the constructor and cleared by the destructor.
FakeTk* the_fake = nullptr;

// A handle is the address of a Photo inside the map. Map nodes stay put while others come and go,
// so it holds until its own photo is erased.
Photo* photo_of(Tk_PhotoHandle handle) { return reinterpret_cast<Photo*>(handle); }

// The bytes a block covers, from pixelPtr to the end of its last pixel.
std::size_t block_span(const Tk_PhotoImageBlock& b) {
  // Without this, a height of 0 would turn into a huge unsigned row count below.
  if (b.width <= 0 || b.height <= 0) return 0;
  // The last row counts only its pixels, since the bytes after it need not exist: 2 by 2 pixels of
  // 4 bytes with a pitch of 9 cover 9 + 8 = 17 bytes.
  return static_cast<std::size_t>(b.height - 1) * b.pitch +
         static_cast<std::size_t>(b.width) * b.pixelSize;
}

// Both put routines pass a call that lacks photo, block and pixels, which are filled in here.
int record_put(Tcl_Interp* interp, Tk_PhotoHandle handle, const Tk_PhotoImageBlock* blockPtr,
               PutCall call) {
  FakeTk* fake = FakeTk::current();
  if (!fake) return TCL_ERROR;
  call.photo = fake->name_of(handle);
  call.block = *blockPtr;
  // The caller's memory may be gone when a test looks at the record, so only the copy in pixels is
  // kept.
  call.block.pixelPtr = nullptr;
  call.pixels.assign(blockPtr->pixelPtr, blockPtr->pixelPtr + block_span(*blockPtr));
  // Stored before the failure check, so that a refused put is on record too.
  fake->puts().push_back(std::move(call));
  if (fake->put_failure()) return fake->fail(interp, *fake->put_failure());
  return TCL_OK;
}

// A main window to hand out; the library only tells it from null.
Tk_Window main_window(Tcl_Interp* interp) {
  static int window;
  FakeTk* fake = FakeTk::current();
  if (fake && fake->has_main_window()) return reinterpret_cast<Tk_Window>(&window);
  Tcl_SetObjResult(interp, Tcl_NewStringObj("this isn't a Tk application", -1));
  return nullptr;
}

Tk_PhotoHandle find_photo(Tcl_Interp*, const char* imageName) {
  FakeTk* fake = FakeTk::current();
  Photo* photo = fake ? fake->find(imageName) : nullptr;
  return reinterpret_cast<Tk_PhotoHandle>(photo);
}

int get_image(Tk_PhotoHandle handle, Tk_PhotoImageBlock* blockPtr) {
  const Photo* photo = photo_of(handle);
  // The block handed out points into the photo's own bytes, so it is good only until that photo is
  // replaced or removed.
  if (!photo->image_available) return 0;
  *blockPtr = photo->block;
  return 1;
}

int set_size(Tcl_Interp* interp, Tk_PhotoHandle handle, int width, int height) {
  // Logged before the failure check, as in record_put.
  photo_of(handle)->set_sizes.emplace_back(width, height);
  FakeTk* fake = FakeTk::current();
  if (fake && fake->set_size_failure()) return fake->fail(interp, *fake->set_size_failure());
  return TCL_OK;
}

// The size last set, as Tk keeps it.
void get_size(Tk_PhotoHandle handle, int* width, int* height) {
  const Photo* photo = photo_of(handle);
  const auto size = photo->set_sizes.empty() ? std::pair{0, 0} : photo->set_sizes.back();
  *width = size.first;
  *height = size.second;
}

int put_block(Tcl_Interp* interp, Tk_PhotoHandle handle, Tk_PhotoImageBlock* blockPtr, int x, int y,
              int width, int height, int compRule) {
  return record_put(interp, handle, blockPtr,
                    {{}, false, x, y, width, height, 1, 1, 1, 1, compRule, {}, {}});
}

int put_zoomed_block(Tcl_Interp* interp, Tk_PhotoHandle handle, Tk_PhotoImageBlock* blockPtr, int x,
                     int y, int width, int height, int zoomX, int zoomY, int subsampleX,
                     int subsampleY, int compRule) {
  return record_put(
      interp, handle, blockPtr,
      {{}, true, x, y, width, height, zoomX, zoomY, subsampleX, subsampleY, compRule, {}, {}});
}
}  // namespace

FakeTk::FakeTk() {
  assert(!the_fake && "one FakeTk at a time");
  the_fake = this;
}

FakeTk::~FakeTk() {
  if (message_) Tcl_DecrRefCount(message_);
  the_fake = nullptr;
}

FakeTk* FakeTk::current() { return the_fake; }

void FakeTk::provide(Tcl_Interp* interp) {
  // The braces follow the field order of TkRoutines. The interpreter keeps a pointer to stubs_, so
  // the fake must outlive it.
  provide_tk(interp, stubs_,
             {main_window, find_photo, get_image, set_size, get_size, put_block, put_zoomed_block});
}

// With a null interpreter or no message, only the return code tells of the failure.
int FakeTk::fail(Tcl_Interp* interp, const Failure& failure) {
  if (interp && failure.message) {
    if (message_) Tcl_DecrRefCount(message_);
    message_ = Tcl_NewStringObj(failure.message->c_str(), -1);
    // This is the fake's own reference; the interpreter's result takes a second one on the next
    // line.
    Tcl_IncrRefCount(message_);
    Tcl_SetObjResult(interp, message_);
    Tcl_SetErrorCode(interp, "TK", "MALLOC", nullptr);
  }
  return TCL_ERROR;
}

void FakeTk::destroy_main_window() {
  has_main_window_ = false;
  // Every handle given out so far dangles after this.
  photos_.clear();
}

Photo& FakeTk::add_photo(const std::string& name, int width, int height,
                         const std::vector<unsigned char>& rgb, const Layout& layout,
                         unsigned char filler) {
  Tk_PhotoImageBlock block{};
  block.width = width;
  block.height = height;
  block.pixelSize = layout.pixel_size;
  block.pitch = width * layout.pixel_size + layout.row_gap;
  for (int i = 0; i < 4; ++i) block.offset[i] = layout.offset[i];
  // Filler goes everywhere first, so alpha bytes and row gaps keep it once the loop has written
  // the three colour samples.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(height) * block.pitch, filler);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        bytes[static_cast<std::size_t>(y) * block.pitch + x * layout.pixel_size +
              layout.offset[c]] = rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
  return add_photo(name, std::move(bytes), block);
}

Photo& FakeTk::add_photo(const std::string& name, std::vector<unsigned char> bytes,
                         const Tk_PhotoImageBlock& block) {
  // A name already in use keeps its node, and so its handle; the assignment below wipes its
  // recorded sizes.
  Photo& photo = photos_[name];
  photo = Photo{};
  photo.bytes = std::move(bytes);
  photo.block = block;
  // Set last, because it must point at the bytes the photo now owns, not at whatever the given
  // block held.
  photo.block.pixelPtr = photo.bytes.empty() ? nullptr : photo.bytes.data();
  return photo;
}

void FakeTk::remove_photo(const std::string& name) { photos_.erase(name); }

Photo* FakeTk::find(const std::string& name) {
  const auto it = photos_.find(name);
  return it == photos_.end() ? nullptr : &it->second;
}

std::string FakeTk::name_of(Tk_PhotoHandle handle) const {
  // Addresses are compared without reading through the handle, so one that matches no photo gives
  // an empty name.
  for (const auto& [name, photo] : photos_)
    if (&photo == photo_of(handle)) return name;
  return {};
}

}  // namespace faketk
