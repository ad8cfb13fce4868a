// pxm_fgets as a routine of its own: which of its destinations are given,
// buffers smaller than the read commands use, long values and the bound on
// comment text and values.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lumbrel.h"

// Tcl 9 counts list elements in Tcl_Size; Tcl 8.6, which has no such type, in int.
#ifndef TCL_SIZE_MAX
using Tcl_Size = int;
#endif

namespace {

struct Outcome {
  std::vector<std::string> lines;
  std::string comments;
  std::map<std::string, std::string> elements;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "lines {";
  for (const auto& l : o.lines) os << '[' << l << ']';
  os << "} comments [" << o.comments << "] elements {";
  for (const auto& [k, v] : o.elements) os << '[' << k << "]=[" << v << ']';
  return os << '}';
}

struct Case {
  const char* name;
  std::string input;
  int len;
  bool comments_wanted, interp_given, array_given;
  Outcome expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PxmFgets : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { interp_ = Tcl_CreateInterp(); }
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  Outcome read_all(const Case& c) {
    std::string bytes = c.input;
    FILE* fp = fmemopen(bytes.data(), bytes.size(), "r");
    Outcome out;
    std::vector<char> line(c.len);
    while (pxm_fgets(line.data(), c.len, fp, c.comments_wanted ? interp_ : nullptr,
                     c.interp_given ? interp_ : nullptr, c.array_given ? "arr" : nullptr))
      out.lines.emplace_back(line.data());
    fclose(fp);
    out.comments = Tcl_GetStringResult(interp_);
    Tcl_Eval(interp_, "array get arr");
    Tcl_Obj* list = Tcl_GetObjResult(interp_);
    Tcl_Size n = 0;
    Tcl_Obj** items = nullptr;
    Tcl_ListObjGetElements(nullptr, list, &n, &items);
    for (Tcl_Size i = 0; i + 1 < n; i += 2)
      out.elements[Tcl_GetString(items[i])] = Tcl_GetString(items[i + 1]);
    return out;
  }

  Tcl_Interp* interp_ = nullptr;
};

TEST_P(PxmFgets, ReadsLinesCommentsAndAssignments) {
  EXPECT_EQ(read_all(GetParam()), GetParam().expected);
}

const std::string kLongValue(40, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, PxmFgets,
    ::testing::Values(Case{"header_lines_come_back_unchanged",
                           "P6\n  2 2\n255\n",
                           256,
                           true,
                           true,
                           true,
                           {{"P6\n", "  2 2\n", "255\n"}, "", {}}},
                      Case{"no_destination_drops_comments",
                           "#c\n#a=b\nP6\n",
                           256,
                           false,
                           false,
                           false,
                           {{"P6\n"}, "", {}}},
                      Case{"interpreter_without_array_keeps_assignments_as_comments",
                           "#a=b\nP6\n",
                           256,
                           true,
                           true,
                           false,
                           {{"P6\n"}, "a=b\n", {}}},
                      Case{"array_without_interpreter_keeps_assignments_as_comments",
                           "#a=b\nP6\n",
                           256,
                           true,
                           false,
                           true,
                           {{"P6\n"}, "a=b\n", {}}},
                      Case{"assignments_without_comment_destination",
                           "#a= b\n#c\nP6\n",
                           256,
                           false,
                           true,
                           true,
                           {{"P6\n"}, "", {{"a", "b"}}}},
                      Case{"small_buffer_gathers_a_long_value",
                           "#name=  " + kLongValue + "\nX\n",
                           8,
                           true,
                           true,
                           true,
                           {{"X\n"}, "", {{"name", kLongValue}}}},
                      Case{"separator_at_the_end_of_the_smallest_piece",
                           "#abcde=  xyz\nX\n",
                           8,
                           true,
                           true,
                           true,
                           {{"X\n"}, "", {{"abcde", "xyz"}}}},
                      Case{"assignment_cut_by_the_end_of_input",
                           "#a=b",
                           256,
                           true,
                           true,
                           true,
                           {{}, "", {{"a", "b"}}}},
                      Case{"long_header_line_comes_in_pieces",
                           "abcdefghij\n",
                           8,
                           true,
                           true,
                           true,
                           {{"abcdefg", "hij\n"}, "", {}}},
                      Case{"free_comment_in_small_pieces",
                           "#  abcdefghij\nX\n",
                           8,
                           true,
                           true,
                           true,
                           {{"X\n"}, "abcdefghij\n", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CloseFile {
  void operator()(FILE* fp) const { fclose(fp); }
};
using File = std::unique_ptr<FILE, CloseFile>;

// A header in an unlinked temporary file: head, then count bytes of fill,
// then tail; written in chunks, so that a long text is never held whole here.
File header_file(std::string_view head, std::size_t count, std::string_view tail,
                 char fill = 'x') {
  File fp(tmpfile());
  if (!fp) return fp;
  fwrite(head.data(), 1, head.size(), fp.get());
  const std::string chunk(1 << 16, fill);
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    fwrite(chunk.data(), 1, n, fp.get());
    left -= n;
  }
  fwrite(tail.data(), 1, tail.size(), fp.get());
  rewind(fp.get());
  return fp;
}

// "3*r 2*x" for "rrrxx": long texts compared, and shown when they differ,
// by their runs of bytes.
std::string runs(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_not_of(text[at], at), text.size());
    if (!out.empty()) out += ' ';
    out += std::to_string(end - at) + '*' +
           (text[at] == '\n' ? std::string("\\n") : std::string(1, text[at]));
    at = end;
  }
  return out;
}

constexpr std::size_t kBound = std::size_t{64} << 20;

class PxmFgetsLongText : public ::testing::Test {
 protected:
  void SetUp() override { interp_ = Tcl_CreateInterp(); }
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  // One call with the read commands' buffer, comments and assignments given.
  const char* next_line(FILE* fp) {
    return pxm_fgets(line_, sizeof line_, fp, interp_, interp_, "arr");
  }

  std::string_view result() const {
    Tcl_Size length = 0;
    const char* text = Tcl_GetStringFromObj(Tcl_GetObjResult(interp_), &length);
    return {text, static_cast<std::size_t>(length)};
  }

  Tcl_Interp* interp_ = nullptr;
  char line_[256];
};

// A value longer than the buffer is gathered and set once: a write trace,
// as a widget's -textvariable has, runs once and sees the whole value.
TEST_F(PxmFgetsLongText, LongValueIsSetOnceAndWhole) {
  ASSERT_EQ(Tcl_Eval(interp_,
                     "trace add variable arr(v) write {apply {{a e op} {"
                     "lappend ::seen [string length [set ::${a}($e)]]}}}"),
            TCL_OK);
  File fp = header_file("#v= ", 700, "\nP6\n");
  ASSERT_TRUE(fp);
  EXPECT_STREQ(next_line(fp.get()), "P6\n");
  EXPECT_STREQ(Tcl_GetVar(interp_, "seen", TCL_GLOBAL_ONLY), "700");
  const char* value = Tcl_GetVar2(interp_, "arr", "v", 0);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(runs(value), "700*x");
}

struct BoundCase {
  const char* name;
  std::size_t before;     // bytes already in the result
  std::string_view head;  // "#v= " for a value
  char fill;              // the bytes after the head
  std::size_t header;     // bytes read in all: head, fill, "\n" and the "P6\n" line
  std::size_t kept;       // of the comment text or value; all of it when the header fits
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class PxmFgetsBound : public PxmFgetsLongText, public ::testing::WithParamInterface<BoundCase> {};

// Every byte read counts, whatever it holds, and the comment text already
// in the result does not: a call's budget is its own. What would pass the
// bound is not taken in, and the line reader ends as at the end of input;
// the read command then reports the comments too long.
TEST_P(PxmFgetsBound, CountsEveryByteReadAndEndsAtThePieceThatWouldPass) {
  const BoundCase& c = GetParam();
  const bool fits = c.header <= kBound;
  const bool value = c.head == "#v= ";
  const std::size_t count = c.header - c.head.size() - 4;
  const std::string before(c.before, 'r');
  Tcl_SetObjResult(interp_, Tcl_NewStringObj(before.data(), static_cast<int>(before.size())));
  File fp = header_file(c.head, count, "\nP6\n", c.fill);
  ASSERT_TRUE(fp);
  const char* got = next_line(fp.get());
  if (fits) {
    EXPECT_STREQ(got, "P6\n");
  } else {
    EXPECT_EQ(got, nullptr);
  }
  const char* element = Tcl_GetVar2(interp_, "arr", "v", 0);
  if (value) {
    EXPECT_EQ(runs(result()), runs(before));
    EXPECT_EQ(runs(element ? element : ""), runs(std::string(c.kept, 'x')));
    EXPECT_EQ(element != nullptr, fits);
  } else {
    EXPECT_EQ(element, nullptr);
    const std::string text = c.fill == 'x' ? std::string(count, 'x') + '\n' : "";
    EXPECT_EQ(runs(result()), runs(before + text.substr(0, c.kept)));
  }
}

// A comment line is read in pieces of 255 bytes; of the first, the "#" is
// no text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PxmFgetsBound,
    ::testing::Values(
        BoundCase{"value_filling_the_bound", 0, "#v= ", 'x', kBound, kBound - 8},
        // The value line alone one byte over.
        BoundCase{"value_line_one_byte_over", 0, "#v= ", 'x', kBound + 4, 0},
        BoundCase{"comment_filling_the_bound", 0, "#", 'x', kBound, kBound - 4},
        // The comment line fits; the "P6\n" line does not.
        BoundCase{"line_after_the_comment_one_byte_over", 0, "#", 'x', kBound + 1, kBound - 3},
        BoundCase{"comment_passing_the_bound", 0, "#", 'x', kBound + 1000, kBound - 5},
        BoundCase{"result_before_the_call_not_counted", kBound, "#", 'x', 10, 6},
        BoundCase{"nul_bytes_counted", 0, "#", '\0', kBound + 1, 0},
        BoundCase{"empty_lines_counted", 0, "", '\n', kBound + 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
