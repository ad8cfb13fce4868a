// The fake itself: what its Tk routines give and record, so that tests built
// on it can trust it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_tk.h"

namespace {

// Calls the fake's routines through the stub table, as code using Tk would, with a new fake and
// interpreter for each test.
class FakeTk : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = Tcl_CreateInterp();
    tk_.provide(interp_);
  }
  // The interpreter goes first: tk_ is destroyed only after TearDown, and the interpreter's Tk
  // package points into its table.
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  const TkStubs& tk() const { return tk_.stubs(); }

  faketk::FakeTk tk_;
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(FakeTk, FindsPhotosByNameAndLaysThemOut) {
  EXPECT_EQ(tk().tk_FindPhoto(interp_, "p"), nullptr);
  // Two pixels of 4 bytes and a gap of 1 make a pitch of 9; the offsets store blue first and red
  // third.
  tk_.add_photo("p", 2, 1, {1, 2, 3, 4, 5, 6}, {4, 1, {2, 1, 0, 3}}, 9);
  const Tk_PhotoHandle handle = tk().tk_FindPhoto(interp_, "p");
  ASSERT_NE(handle, nullptr);
  Tk_PhotoImageBlock block;
  ASSERT_EQ(tk().tk_PhotoGetImage(handle, &block), 1);
  // Red 1 lands at byte 2 and red 4 at byte 4 + 2 = 6. The 9s are the two alpha bytes, 3 and 7,
  // and the gap, byte 8.
  EXPECT_EQ(std::vector<unsigned char>(block.pixelPtr, block.pixelPtr + block.pitch),
            (std::vector<unsigned char>{3, 2, 1, 9, 6, 5, 4, 9, 9}));
  EXPECT_EQ(block.pixelSize, 4);
  tk_.find("p")->image_available = false;
  EXPECT_EQ(tk().tk_PhotoGetImage(handle, &block), 0);
  tk_.remove_photo("p");
  EXPECT_EQ(tk().tk_FindPhoto(interp_, "p"), nullptr);
}

TEST_F(FakeTk, RecordsPutsAndFailsAsAskedWithAMessage) {
  tk_.add_photo("p", 1, 1, {0, 0, 0}, {3, 0, {0, 1, 2, 3}});
  const Tk_PhotoHandle handle = tk().tk_FindPhoto(interp_, "p");
  unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Two rows with a pitch of 4 and two pixels of 2 bytes span 4 + 4 = 8 bytes, the whole array.
  Tk_PhotoImageBlock block{bytes, 2, 2, 4, 2, {0, 0, 0, 1}};
  EXPECT_EQ(tk().tk_PhotoSetSize(interp_, handle, 5, 6), TCL_OK);
  EXPECT_EQ(tk().tk_PhotoPutBlock(interp_, handle, &block, 1, 2, 2, 2, TK_PHOTO_COMPOSITE_SET),
            TCL_OK);
  tk_.fail_set_size();
  tk_.fail_puts("out of luck");
  EXPECT_EQ(tk().tk_PhotoSetSize(interp_, handle, 7, 8), TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(interp_), faketk::kNoMemory);
  EXPECT_EQ(tk().tk_PhotoPutZoomedBlock(interp_, handle, &block, 0, 0, 4, 2, 2, 1, 1, 1,
                                        TK_PHOTO_COMPOSITE_OVERLAY),
            TCL_ERROR);
  // One reference is the fake's, the other the interpreter result's; resetting the result below
  // must drop exactly the latter.
  EXPECT_EQ(tk_.message_references(), 2);
  EXPECT_STREQ(Tcl_GetStringResult(interp_), "out of luck");
  Tcl_ResetResult(interp_);
  EXPECT_EQ(tk_.message_references(), 1);
  Tcl_SetResult(interp_, const_cast<char*>("kept"), TCL_STATIC);
  // A failure without a message must leave the result set just before untouched.
  tk_.fail_puts(std::nullopt);
  EXPECT_EQ(tk().tk_PhotoPutBlock(interp_, handle, &block, 0, 0, 2, 2, TK_PHOTO_COMPOSITE_SET),
            TCL_ERROR);
  EXPECT_STREQ(Tcl_GetStringResult(interp_), "kept");

  // The refused size 7 by 8 is listed as well as the accepted one.
  EXPECT_EQ(tk_.find("p")->set_sizes, (std::vector<std::pair<int, int>>{{5, 6}, {7, 8}}));
  // One put succeeded and two failed, and all three are recorded.
  ASSERT_EQ(tk_.puts().size(), 3u);
  const faketk::PutCall& plain = tk_.puts()[0];
  EXPECT_EQ(plain.photo, "p");
  EXPECT_FALSE(plain.zoomed);
  EXPECT_EQ((std::vector<int>{plain.x, plain.y, plain.width, plain.height, plain.comp_rule}),
            (std::vector<int>{1, 2, 2, 2, TK_PHOTO_COMPOSITE_SET}));
  EXPECT_EQ(plain.block.pitch, 4);
  EXPECT_EQ(plain.pixels, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
  const faketk::PutCall& zoomed = tk_.puts()[1];
  EXPECT_TRUE(zoomed.zoomed);
  EXPECT_EQ((std::vector<int>{zoomed.zoom_x, zoomed.zoom_y, zoomed.subsample_x, zoomed.subsample_y,
                              zoomed.comp_rule}),
            (std::vector<int>{2, 1, 1, 1, TK_PHOTO_COMPOSITE_OVERLAY}));
}

}  // namespace
