// The rule that splits a header comment line into free text or a name and
// a value.
#include "comment_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

// The line member holds the raw header line. The text member is what must remain once the hash and
// the spaces right behind it are gone, newline kept. An empty assigned_name marks a line that must
// not count as an assignment.
struct Case {
  const char* name;
  std::string_view line;
  std::string_view text, assigned_name, value;
};

// GoogleTest finds this through the argument's type and prints the short name in failures instead
// of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SplitComment : public ::testing::TestWithParam<Case> {};

TEST_P(SplitComment, GivesTextNameAndValue) {
  const Case& c = GetParam();
  const lumbrel::CommentLine split = lumbrel::split_comment(c.line);
  EXPECT_EQ(split.text, c.text);
  EXPECT_EQ(split.name, c.assigned_name);
  EXPECT_EQ(split.value, c.value);
  EXPECT_EQ(split.is_assignment(), !c.assigned_name.empty());
}

// "# a = b = c\n" leaves the text "a = b = c\n". Its first "=" splits it, the spaces on both sides
// of that separator go and the value loses the newline, which gives "a" and "b = c". A "=" in
// first place cannot split, so "==x" splits at its second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitComment,
    ::testing::Values(Case{"hash_alone", "#\n", "\n", "", ""},
                      Case{"spaces_skipped", "#   hello\n", "hello\n", "", ""},
                      Case{"spaces_to_the_end", "#   ", "", "", ""},
                      Case{"separator_first_is_no_assignment", "#=x\n", "=x\n", "", ""},
                      Case{"separator_as_name", "#==x\n", "==x\n", "=", "x"},
                      Case{"first_separator_splits", "# a = b = c\n", "a = b = c\n", "a", "b = c"},
                      Case{"empty_value", "#a=\n", "a=\n", "a", ""},
                      Case{"value_keeps_trailing_spaces", "#a= b \n", "a= b \n", "a", "b "},
                      Case{"value_keeps_carriage_return", "#a=b\r\n", "a=b\r\n", "a", "b\r"},
                      Case{"tab_is_part_of_the_name", "#\ta=b\n", "\ta=b\n", "\ta", "b"},
                      Case{"inner_spaces_stay_in_the_name", "# a b  = c\n", "a b  = c\n", "a b",
                           "c"},
                      Case{"cut_before_the_value", "#name=   ", "name=   ", "name", ""},
                      Case{"cut_inside_the_value", "#k= long", "k= long", "k", "long"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
