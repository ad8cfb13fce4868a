// The data line reader: blank lines and "#" comment lines of any length are
// passed over, a data line comes back past its leading blanks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "camera_settings.h"
#include "lumbrel.h"

namespace {

struct CloseStream {
  void operator()(FILE* fp) const { std::fclose(fp); }
};
using Stream = std::unique_ptr<FILE, CloseStream>;

// A read-only stream over text, which must outlive it.
Stream open_text(const std::string& text) {
  return Stream(fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
}

// Everything ParamFgets hands back, from its result to the end of the piece.
std::vector<std::string> data_pieces(const std::string& text, int len) {
  const Stream fp = open_text(text);
  EXPECT_NE(fp, nullptr);
  std::vector<std::string> pieces;
  std::vector<char> line(len);
  while (const char* data = ParamFgets(line.data(), len, fp.get())) pieces.emplace_back(data);
  return pieces;
}

const std::string kCameraFile = camera_settings::kFile;

struct Case {
  const char* what;
  std::string text;
  int len;
  std::vector<std::string> pieces;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ParamFgetsCase : public testing::TestWithParam<Case> {};

TEST_P(ParamFgetsCase, HandsBackTheDataLines) {
  const Case& c = GetParam();
  EXPECT_EQ(data_pieces(c.text, c.len), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParamFgetsCase,
    testing::Values(
        Case{"camera settings",
             kCameraFile,
             256,
             {"width = 640\n", "height=480\n", "sizex = 3\n", "size 12\n", "label = = left eye  \n",
              "mode\tfast\n", "gain = 4 # default\n"}},
        // 600 characters: read as 255, 255 and 90 with the newline.
        Case{"600-character comment", "#" + std::string(599, 'c') + "\na = 1\n", 256, {"a = 1\n"}},
        // The second read holds only the newline, which ends the comment.
        Case{"255-character comment", "#" + std::string(254, 'c') + "\na = 1\n", 256, {"a = 1\n"}},
        Case{"comment without newline ends the file", "a = 1\n# last", 256, {"a = 1\n"}},
        Case{"long comment without newline ends the file",
             "a = 1\n#" + std::string(400, 'c'),
             256,
             {"a = 1\n"}},
        Case{"indented comments and blank lines", " \t # c\n\t\n \n\n", 256, {}},
        Case{"blank line longer than a read", std::string(300, ' ') + "\t\na\n", 256, {"a\n"}},
        Case{"leading blanks dropped, trailing kept", " \t a = 1 \t\n", 256, {"a = 1 \t\n"}},
        Case{"last line without newline", "a = 1\nb = 2", 256, {"a = 1\n", "b = 2"}},
        Case{"no end-of-line comment", "a # b\n", 256, {"a # b\n"}},
        Case{"carriage return is ordinary", "# c\r\n\r\na = 1\r\n", 256, {"\r\n", "a = 1\r\n"}},
        Case{"only space and tab are blanks", "\v\n\f x\n", 256, {"\v\n", "\f x\n"}},
        Case{"longest whole line", "abcd\n", 6, {"abcd\n"}},
        // A line longer than a read comes in pieces, each taken as a line.
        Case{"data line in pieces", "abcde   fg\n", 6, {"abcde", "fg"}},
        Case{"piece of a data line read as comment", "abcde#fg  h\nnext\n", 6, {"abcde", "next\n"}},
        Case{"one character a read", "ab\n#c\nd\n", 2, {"a", "b", "d"}}));

TEST(ParamFgets, LineHoldsThePieceAndResultSkipsItsBlanks) {
  const std::string text = "# c\n \t a = 1\nb = 2\n";
  const Stream fp = open_text(text);
  char line[64];
  const char* data = ParamFgets(line, sizeof line, fp.get());
  EXPECT_STREQ(line, " \t a = 1\n");
  EXPECT_EQ(data, line + 3);
  // The stream stands just behind the returned piece.
  ASSERT_NE(std::fgets(line, sizeof line, fp.get()), nullptr);
  EXPECT_STREQ(line, "b = 2\n");
}

TEST(ParamFgets, EndOfFileAndReadErrorGiveNull) {
  char line[64];
  const std::string text = "# only a comment\n\n";
  const Stream empty = open_text(text);
  EXPECT_EQ(ParamFgets(line, sizeof line, empty.get()), nullptr);
  EXPECT_EQ(ParamFgets(line, sizeof line, empty.get()), nullptr);
  const Stream write_only(std::fopen("/dev/null", "w"));
  ASSERT_NE(write_only, nullptr);
  EXPECT_EQ(ParamFgets(line, sizeof line, write_only.get()), nullptr);
}

TEST(ParamFgets, NullArgumentsGiveNull) {
  const std::string text = "a = 1\n";
  const Stream fp = open_text(text);
  char line[64];
  EXPECT_EQ(ParamFgets(nullptr, sizeof line, fp.get()), nullptr);
  EXPECT_EQ(ParamFgets(line, sizeof line, nullptr), nullptr);
}

// Run in a child under an alarm: a reader that loops on a buffer with no
// room is killed instead of hanging the suite.
TEST(ParamFgetsDeathTest, BufferWithoutRoomGivesNullAndReadsNothing) {
  EXPECT_EXIT(
      {
        alarm(5);
        const std::string text = "a = 1\n";
        const Stream fp = open_text(text);
        char line[8];
        bool ok = true;
        for (int len : {1, 0, -1}) ok = ok && ParamFgets(line, len, fp.get()) == nullptr;
        const char* data = ParamFgets(line, sizeof line, fp.get());
        ok = ok && data && std::string(data) == "a = 1\n";
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
