// pxm_fgets as a routine of its own: which of its destinations are given,
// and buffers smaller than the read commands use.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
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

}  // namespace
