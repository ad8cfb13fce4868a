// Where a read's pixels go: a photo that grows as the read needs, and the
// blocks of converted pixels that Tk is handed.
#pragma once

#include <algorithm>
#include <cstddef>

#include "host_tcl.h"
#include "pnm_read.h"

namespace lumbrel::photoformat {

// Pixels converted for Tk at a time, four bytes each.
inline constexpr int kBlockPixels = 64 * 1024;

// The photo's size as a read grows it. Input that was measured holds the
// whole region, which the photo takes at once; a stream may end at any row,
// so the photo grows as rows arrive, at least doubling each time, so that
// Tk's copying of the photo stays linear and memory follows the rows read,
// never the header's claim.
class PhotoGrowth {
 public:
  PhotoGrowth(const Host& host, Tcl_Interp* interp, Tk_PhotoHandle photo, const Region& r)
      : host_(host), interp_(interp), photo_(photo), r_(r) {}

  // Sizes the photo for the region's rows before end.
  int cover(int end) {
    if (end <= grown_) return TCL_OK;
    grown_ = std::min(r_.height, std::max(end, 2 * grown_));
    return host_.tk.tk_PhotoExpand(interp_, photo_, r_.dest_x + r_.width, r_.dest_y + grown_);
  }

 private:
  const Host& host_;
  Tcl_Interp* interp_;
  Tk_PhotoHandle photo_;
  Region r_;
  int grown_ = 0;  // rows of the region the photo has room for
};

// Takes pixels in the order of the file and puts those of the region into
// the photo, in blocks of at most kBlockPixels: whole rows of the region
// when one fits, else pieces of a row.
class PhotoSink {
 public:
  // A run of pixels within one row: out receives them in Tk's layout, or
  // is null when they lie outside the region and are only to be passed.
  struct Run {
    unsigned char* out;
    int count;
  };

  PhotoSink(const Host& host, Tcl_Interp* interp, Tk_PhotoHandle photo, PhotoGrowth& growth,
            const Region& r, int file_width, bool alpha, unsigned char* pixels)
      : host_(host),
        interp_(interp),
        photo_(photo),
        growth_(growth),
        r_(r),
        file_width_(file_width),
        alpha_(alpha),
        pixels_(pixels) {
    if (r_.width <= kBlockPixels) {
      piece_width_ = r_.width;
      rows_per_block_ = kBlockPixels / r_.width;
    } else {
      piece_width_ = kBlockPixels;
      rows_per_block_ = 1;
    }
  }

  bool done() const { return row_ >= r_.src_y + r_.height; }
  bool at_row_start() const { return col_ == 0; }

  Run next() const {
    const bool row_wanted = row_ >= r_.src_y;
    if (!row_wanted || col_ >= r_.src_x + r_.width) return {nullptr, file_width_ - col_};
    if (col_ < r_.src_x) return {nullptr, r_.src_x - col_};
    const int in_region = col_ - r_.src_x;
    const int in_piece = in_region - piece_x_;
    const int piece_end = std::min(piece_width_, r_.width - piece_x_);
    unsigned char* out =
        pixels_ + (static_cast<std::size_t>(block_row_) * piece_width_ + in_piece) * 4;
    return {out, piece_end - in_piece};
  }

  // Moves past count pixels of the run that next() gave; puts a block when
  // one is complete.
  int advance(int count) {
    const bool kept = row_ >= r_.src_y && col_ >= r_.src_x && col_ < r_.src_x + r_.width;
    col_ += count;
    if (kept && col_ - r_.src_x - piece_x_ >= std::min(piece_width_, r_.width - piece_x_)) {
      if (piece_width_ < r_.width) {
        if (put(std::min(piece_width_, r_.width - piece_x_), 1) != TCL_OK) return TCL_ERROR;
        piece_x_ += piece_width_;
        if (piece_x_ >= r_.width) piece_x_ = 0;
      } else if (++block_row_ == rows_per_block_ || row_ + 1 == r_.src_y + r_.height) {
        if (put(r_.width, block_row_) != TCL_OK) return TCL_ERROR;
      }
    }
    if (col_ == file_width_) {
      col_ = 0;
      ++row_;
    }
    return TCL_OK;
  }

 private:
  int put(int width, int rows) {
    Tk_PhotoImageBlock block;
    block.pixelPtr = pixels_;
    block.width = width;
    block.height = rows;
    block.pixelSize = 4;
    block.pitch = piece_width_ * 4;
    for (int i = 0; i < 3; ++i) block.offset[i] = i;
    // Tk maps the transparency of a block with alpha row by row, which
    // costs more than all the rest of a read; an opaque image has none.
    block.offset[3] = alpha_ ? 3 : 4;
    const int first_row = row_ - r_.src_y - (rows - 1);
    block_row_ = 0;
    if (growth_.cover(first_row + rows) != TCL_OK) return TCL_ERROR;
    return host_.tk.tk_PhotoPutBlock(interp_, photo_, &block, r_.dest_x + piece_x_,
                                     r_.dest_y + first_row, width, rows, TK_PHOTO_COMPOSITE_SET);
  }

  const Host& host_;
  Tcl_Interp* interp_;
  Tk_PhotoHandle photo_;
  PhotoGrowth& growth_;
  Region r_;
  int file_width_;
  bool alpha_;
  unsigned char* pixels_;
  int piece_width_ = 0, rows_per_block_ = 0;
  int row_ = 0, col_ = 0;
  int piece_x_ = 0;    // where in the region's row the block's piece starts
  int block_row_ = 0;  // rows of the block filled
};

}  // namespace lumbrel::photoformat
