// Header line reader of the read commands: free comments go to the comment
// text, "#name= value" comments into a Tcl array, and the next other line is
// handed back. Header bytes become Tcl strings as header_text.h decodes
// them, and the header's bounds hold for what one reader's budget spans.
#include <cstdio>
#include <string_view>

#include "comment_line.h"
#include "header_bounds.h"
#include "header_line.h"
#include "header_text.h"
#include "host_tcl.h"
#include "line_pieces.h"
#include "lumbrel.h"

namespace {

using lumbrel::AppendToObj;
using lumbrel::AppendToResult;
using lumbrel::ends_line;
using lumbrel::HeaderBudget;
using lumbrel::HeaderLine;
using lumbrel::HeaderTextDecoder;
using lumbrel::Piece;
using lumbrel::PieceReader;

constexpr int kAssignFlags = TCL_LEAVE_ERR_MSG;

// Whether the piece stopped only at the buffer's end, so that the next piece
// goes on with the very next byte of its text. A piece cut at a NUL byte has
// left bytes out, and a character may not be joined across them.
bool runs_on(const Piece& piece) {
  return piece.text.size() == piece.bytes && !ends_line(piece.text);
}

// The pieces of one call, taken from its budget.
class BudgetedPieces {
 public:
  BudgetedPieces(char* line, int len, std::FILE* fp, HeaderBudget& budget)
      : reader_(line, len, fp), budget_(budget) {}

  // The next piece; none at the end of input, or when its bytes would pass
  // the bound, with the reason in stop().
  Piece next() {
    const Piece piece = reader_.next();
    if (piece.bytes == 0) {
      stop_ = HeaderLine::end_of_input;
    } else if (!budget_.take_bytes(piece.bytes)) {
      stop_ = HeaderLine::comments_too_long;
      return {{}, 0};
    }
    return piece;
  }

  HeaderLine stop() const { return stop_; }
  bool take_assignment() { return budget_.take_assignment(); }

 private:
  PieceReader reader_;
  HeaderBudget& budget_;
  HeaderLine stop_ = HeaderLine::end_of_input;
};

// Where free comment text goes: the result of an interpreter, or nowhere.
class CommentText {
 public:
  CommentText(const TclStubs* tcl, Tcl_Interp* interp) : tcl_(tcl), interp_(interp) {}

  void append(std::string_view text, bool runs_on) {
    if (!tcl_) return;
    const AppendToResult emit{*tcl_, interp_};
    decoder_.decode(text, emit);
    if (!runs_on) decoder_.finish(emit);
  }

  void finish() {
    if (tcl_) decoder_.finish(AppendToResult{*tcl_, interp_});
  }

 private:
  const TclStubs* tcl_;  // null: the text is dropped
  Tcl_Interp* interp_;
  HeaderTextDecoder decoder_;
};

// Where assignments go: the elements of an array, or nowhere.
struct Assignments {
  const TclStubs* tcl;  // null: assignment comments are free comments
  Tcl_Interp* interp;
  const char* array;
};

// A Tcl dynamic string for as long as the owner lives.
class DString {
 public:
  explicit DString(const TclStubs& tcl) : tcl_(tcl) { tcl_.tcl_DStringInit(&string_); }
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  ~DString() { tcl_.tcl_DStringFree(&string_); }
  Tcl_DString* get() { return &string_; }
  const char* text() const { return string_.string; }

 private:
  const TclStubs& tcl_;
  Tcl_DString string_;
};

// Appends the rest of a cut assignment line to the value, so that a long
// value comes back whole and no part of it is read as a header line.
HeaderLine gather_rest_of_value(BudgetedPieces& pieces, HeaderTextDecoder& decoder,
                                const AppendToObj& value, bool value_started) {
  for (;;) {
    const Piece piece = pieces.next();
    if (piece.bytes == 0) return pieces.stop();
    const std::string_view more = lumbrel::without_newline(
        value_started ? piece.text : lumbrel::skip_spaces(piece.text));
    if (!more.empty()) {
      value_started = true;
      decoder.decode(more, value);
    }
    if (!runs_on(piece)) decoder.finish(value);
    if (ends_line(piece.text)) return HeaderLine::line;
  }
}

// Sets the element that the assignment comment of the piece names. The
// element is set once, to the whole value, so that its write traces run once
// for the line. Gives HeaderLine::line when reading goes on.
HeaderLine assign(BudgetedPieces& pieces, const Assignments& to, const Piece& piece,
                  const lumbrel::CommentLine& split) {
  const TclStubs& tcl = *to.tcl;
  if (!pieces.take_assignment()) return HeaderLine::comments_too_long;
  // The name is decoded before the buffer is read into again.
  DString name(tcl);
  lumbrel::decode_header_text(split.name, lumbrel::AppendToDString{tcl, name.get()});
  const lumbrel::Held whole(tcl, tcl.tcl_NewObj());
  const AppendToObj value{tcl, whole.get()};
  HeaderTextDecoder decoder;
  decoder.decode(split.value, value);
  if (!runs_on(piece)) decoder.finish(value);
  HeaderLine rest = HeaderLine::line;
  if (!ends_line(piece.text))
    rest = gather_rest_of_value(pieces, decoder, value, !split.value.empty());
  decoder.finish(value);
  // The end of input ends the line, and so the value, too.
  if (rest != HeaderLine::comments_too_long)
    tcl.tcl_SetVar2Ex(to.interp, to.array, name.text(), whole.get(),
                      kAssignFlags);
  return rest;
}

// Reads up to the next header line; what stops it short leaves the last
// comment's text unfinished.
HeaderLine find_header_line(BudgetedPieces& pieces, CommentText& comments,
                            const Assignments& assignments) {
  bool incomment = false;
  for (;;) {
    const Piece piece = pieces.next();
    if (piece.bytes == 0) return pieces.stop();
    if (incomment) {
      comments.append(piece.text, runs_on(piece));
    } else if (piece.text.starts_with('#')) {
      const lumbrel::CommentLine split = lumbrel::split_comment(piece.text);
      if (split.is_assignment() && assignments.tcl) {
        const HeaderLine assigned = assign(pieces, assignments, piece, split);
        if (assigned != HeaderLine::line) return assigned;
        continue;
      }
      comments.append(split.text, runs_on(piece));
    } else if (piece.text.starts_with('\n')) {
      continue;
    } else {
      return HeaderLine::line;
    }
    // A piece that does not end its line leaves the comment line open.
    incomment = !ends_line(piece.text);
  }
}

}  // namespace

namespace lumbrel {

HeaderLine read_header_line(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                            Tcl_Interp* interp, const char* aa, HeaderBudget& budget) {
  // With room for no byte fgets yields an empty piece without reading, and
  // the search for a header line would never end.
  if (!line || !fp || len < 2) return HeaderLine::end_of_input;
  const TclStubs* comment_tcl = cmts ? tcl_of(cmts) : nullptr;
  const Assignments assignments{interp && aa ? tcl_of(interp) : nullptr, interp, aa};
  if ((cmts && !comment_tcl) || (interp && aa && !assignments.tcl))
    return HeaderLine::end_of_input;
  CommentText comments(comment_tcl, cmts);
  BudgetedPieces pieces(line, len, fp, budget);
  const HeaderLine got = find_header_line(pieces, comments, assignments);
  comments.finish();
  return got;
}

}  // namespace lumbrel

extern "C" LUMBREL_API char* pxm_fgets(char* line, int len, std::FILE* fp, Tcl_Interp* cmts,
                                       Tcl_Interp* interp, const char* aa) noexcept {
  lumbrel::HeaderBudget budget;
  return lumbrel::read_header_line(line, len, fp, cmts, interp, aa, budget) ==
                 lumbrel::HeaderLine::line
             ? line
             : nullptr;
}
