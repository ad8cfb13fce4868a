// The comment line writers into memory: the lines that a write command puts
// into its header, with Tcl's strings written out as UTF-8.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "comment_writer.h"

namespace {

using namespace std::string_literals;

// Holds a pointer, not the string itself, so a copy of the sink still appends to the same output.
struct Collect {
  std::string* out;
  void operator()(std::string_view bytes) const { out->append(bytes); }
};

struct Case {
  const char* name;
  std::string key, value;  // Tcl strings; an empty key: value is a free text
  std::string written;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CommentWriter : public ::testing::TestWithParam<Case> {};

TEST_P(CommentWriter, WritesTheseBytes) {
  const Case& c = GetParam();
  std::string out;
  Collect sink{&out};
  // An empty key can serve as the switch because no row expects an assignment without a name.
  if (c.key.empty()) {
    lumbrel::put_free_comments(sink, c.value);
  } else {
    lumbrel::put_assignment_comment(sink, c.key, c.value);
  }
  EXPECT_EQ(out, c.written);
}

// The value "a\nb\n\nc" gives "#v= a" and then one hash line for each further line, the empty one
// included; a final newline opens no further line. The pair D83D DE00, three bytes each in the
// input, becomes the four bytes of U+1F600, while half a pair stays as it is. The s suffix keeps
// the bytes behind a NUL in the expected text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommentWriter,
    ::testing::Values(
        Case{"assignment", "scale", "2", "#scale= 2\n"},
        Case{"empty_value", "e", "", "#e= \n"},
        Case{"value_lines_each_a_comment", "v", "a\nb\n\nc", "#v= a\n#b\n#\n#c\n"},
        Case{"final_newline_of_a_value", "v", "a\n", "#v= a\n"},
        Case{"newline_in_a_name", "a\nb", "c", "#a\n#b= c\n"},
        Case{"text_lines", "", "a\n\nb\n", "#a\n#\n#b\n"},
        Case{"empty_text", "", "", ""},
        Case{"single_newline", "", "\n", "#\n"},
        Case{"tcl_nul_as_the_nul_byte", "k\xc0\x80", "x\xc0\x80y", "#k\0= x\0y\n"s},
        Case{"surrogate_pair_as_four_bytes", "k", "\xed\xa0\xbd\xed\xb8\x80",
             "#k= \xf0\x9f\x98\x80\n"},
        Case{"utf8_unchanged", "", "caf\xc3\xa9 \xf0\x9f\x98\x80", "#caf\xc3\xa9 \xf0\x9f\x98\x80\n"},
        Case{"lone_surrogate_unchanged", "", "\xed\xa0\xbd!", "#\xed\xa0\xbd!\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
