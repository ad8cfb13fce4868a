// Pieces as the header reader takes them, with the bytes each really read:
// NUL bytes cut the text but count, also after a longer piece has left its
// bytes in the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "line_pieces.h"

namespace {

using namespace std::string_literals;
using Pieces = std::vector<std::pair<std::string, std::size_t>>;

struct Case {
  const char* name;
  std::string input;
  int len;
  Pieces pieces;  // text, bytes read
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PieceReader : public ::testing::TestWithParam<Case> {};

TEST_P(PieceReader, TellsTheBytesReadBehindEachText) {
  const Case& c = GetParam();
  std::string bytes = c.input;
  FILE* fp = fmemopen(bytes.data(), bytes.size(), "r");
  ASSERT_NE(fp, nullptr);
  std::vector<char> line(static_cast<std::size_t>(c.len));
  lumbrel::PieceReader reader(line.data(), c.len, fp);
  Pieces got;
  for (lumbrel::Piece p = reader.next(); p.bytes != 0; p = reader.next())
    got.emplace_back(std::string(p.text), p.bytes);
  fclose(fp);
  EXPECT_EQ(got, c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceReader,
    ::testing::Values(
        Case{"lines", "ab\n\ncd", 256, {{"ab\n", 3}, {"\n", 1}, {"cd", 2}}},
        Case{"buffer_full", "abcdefghij\n", 5, {{"abcd", 4}, {"efgh", 4}, {"ij\n", 3}}},
        Case{"nul_bytes", "#\0\0\0\nx\0"s, 256, {{"#", 5}, {"x", 2}}},
        Case{"nul_bytes_fill_a_piece", "\0\0\0\0\0\0"s, 5, {{"", 4}, {"", 2}}},
        Case{"nul_after_a_longer_piece", "aaaaaaaa\nb\0\n"s, 256, {{"aaaaaaaa\n", 9}, {"b", 3}}},
        Case{"nuls_then_a_shorter_line_with_one", "a\0\0\0\0\nb\0\n"s, 256, {{"a", 6}, {"b", 3}}},
        Case{"nul_alone_at_the_end", "ab\n\0"s, 256, {{"ab\n", 3}, {"", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
