// PNM header utilities: the line reader's bounded comment text, the header
// reader's results and stream position, and the comment writer's lines; and
// the arguments that they and pxm_fgets refuse before touching the stream.
#include <gtest/gtest.h>
#include <tcl.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "lumbrel.h"

namespace {

using namespace std::literals;

// unique_ptr skips its deleter for a null pointer, so fclose is not reached when opening failed,
// and a stream is closed even when an ASSERT leaves the test early.
struct CloseFile {
  void operator()(FILE* fp) const { fclose(fp); }
};
using File = std::unique_ptr<FILE, CloseFile>;

// A read stream over bytes, NULs included, in an unlinked temporary file.
File input(std::string_view bytes) {
  File fp(tmpfile());
  if (fp) {
    fwrite(bytes.data(), 1, bytes.size(), fp.get());
    // C requires a repositioning between writing and reading on one stream; this also puts the
    // start of the header at offset 0.
    rewind(fp.get());
  }
  return fp;
}

// Reads to the end of the stream, so the result shows where a routine stopped, and any check of
// the position has to come first. The int keeps a 0xFF byte apart from EOF.
std::string rest_of(FILE* fp) {
  std::string rest;
  for (int c; (c = fgetc(fp)) != EOF;) rest += static_cast<char>(c);
  return rest;
}

// A comment buffer followed by guard bytes that no routine may touch.
constexpr std::string_view kGuard = "~~~~~~~~~~~~~~~~";

// The filler and guard bytes are not NUL, so a routine that forgets to end its text shows up as
// "?" or "~" in text(). For example, ("old\n", 6) lays out four characters, a NUL, five "?" and
// the guard. A negative room is laid out like zero: the NUL alone before the guard.
struct CommentBuffer {
  std::string bytes;
  // A text with room bytes after its end, its NUL included.
  CommentBuffer(std::string_view initial, int room)
      : bytes(std::string(initial) + '\0' + std::string(room > 0 ? room - 1 : 0, '?') +
              std::string(kGuard)) {}
  // A buffer of size bytes (at least one) holding no text yet, not even a NUL.
  explicit CommentBuffer(int size)
      : bytes(std::string(size > 0 ? size : 1, '?') + std::string(kGuard)) {}
  char* data() { return bytes.data(); }
  std::string text() const { return bytes.c_str(); }
  // Writes through data() cannot change the string's length, so the guard is still the last 16
  // bytes unless it was overwritten.
  bool guard_intact() const { return bytes.ends_with(kGuard); }
};

// With its hash and newline this body makes a line of 301 characters, which a 256-byte buffer
// takes as pieces of 255 and 46.
std::string long_comment_body() {
  std::string body;
  for (int i = 0; i < 299; ++i) body += static_cast<char>('a' + i % 26);
  return body;
}

// ---- PnmFgets

struct FgetsCase {
  const char* name;
  std::string_view input;
  int len;
  // Room for comment text, counted from the NUL that ends the text already there and including the
  // byte for the new NUL.
  int clen;
  const char* line;  // nullptr: end of input
  // Expected even when line is null: comments read before the end of input stay in the text.
  const char* cmts;
  std::string_view rest;
};

void PrintTo(const FgetsCase& c, std::ostream* os) { *os << c.name; }

class PnmFgets : public testing::TestWithParam<FgetsCase> {};

// Each case is read into a text of clen bytes and again without a text,
// which must give the same line and leave the stream at the same place.
TEST_P(PnmFgets, ReadsTheNextHeaderLine) {
  const FgetsCase& c = GetParam();
  for (const bool gather : {true, false}) {
    SCOPED_TRACE(gather ? "into a text" : "without a text");
    File fp = input(c.input);
    ASSERT_TRUE(fp);
    CommentBuffer comments("", c.clen);
    char line[256];
    // The length is passed unchanged without a text too, so a null pointer alone has to switch the
    // gathering off.
    char* got = ::PnmFgets(line, c.len, fp.get(), gather ? comments.data() : nullptr, c.clen);
    if (c.line) {
      // The result must be the caller's own buffer, not just equal text. The next comparison stops
      // at the first NUL, which is why a line that begins with one is expected as "".
      ASSERT_EQ(got, line);
      EXPECT_EQ(std::string(line), c.line);
    } else {
      EXPECT_EQ(got, nullptr);
    }
    if (gather) {
      EXPECT_EQ(comments.text(), c.cmts);
      EXPECT_TRUE(comments.guard_intact());
    }
    // Comes last because it drains the stream.
    EXPECT_EQ(rest_of(fp.get()), c.rest);
  }
}

// A piece is kept only if its full length, hash and skipped spaces included, is below the room,
// and the room then shrinks by that length. With room 10, "#  ab\n" takes 6 and leaves 4, so
// "#cd\n" with its 4 characters is dropped. Pieces of a long line are judged one by one: with len
// 5 and room 6, "#abc" fits and leaves 2, "defg" does not fit, and the newline does, giving
// "abc\n". A comment stays open until a newline is seen, so text cut by a NUL runs on into the
// next piece.
const FgetsCase kFgetsCases[] = {
    {"CommentsAndBlankLinesBeforeTheLine", "#  hello\n\n# world\nP6\n2 2\n", 256, 100, "P6\n",
     "hello\nworld\n", "2 2\n"},
    {"OnlySpacesAreSkippedAfterTheHash", "# \tx\n#\t y\nA\n", 256, 100, "A\n", "\tx\n\t y\n", ""},
    {"HashAloneOrWithSpacesGivesANewline", "#\n#   \nA\n", 256, 100, "A\n", "\n\n", ""},
    {"LengthEqualToRoomIsDropped", "#abcd\nA\n", 256, 6, "A\n", "", ""},
    {"LengthOneBelowRoomIsKept", "#abcd\nA\n", 256, 7, "A\n", "abcd\n", ""},
    {"ShorterLineAfterADroppedOneIsKept", "#abcd\n#ab\nA\n", 256, 6, "A\n", "ab\n", ""},
    {"SkippedSpacesCountAgainstTheRoom", "#  ab\nA\n", 256, 6, "A\n", "", ""},
    {"RoomShrinksByTheWholeLine", "#  ab\n#cd\nA\n", 256, 10, "A\n", "ab\n", ""},
    {"NoRoomAcceptsNothing", "#a\nA\n", 256, 0, "A\n", "", ""},
    {"NegativeRoomAcceptsNothing", "#a\nA\n", 256, -5, "A\n", "", ""},
    {"LongCommentIsGatheredWhole", "#abcdefghijklmn\nA\n", 8, 100, "A\n", "abcdefghijklmn\n", ""},
    {"LongCommentIsFollowedWithoutRoom", "#abcdefghijklmn\nA\n", 8, 0, "A\n", "", ""},
    {"ContinuationIsTakenAsItComes", "#abc#xy\nA\n", 5, 100, "A\n", "abc#xy\n", ""},
    {"NewlineAloneEndsACutComment", "#abc\n\nA\n", 5, 100, "A\n", "abc\n", ""},
    {"EachPieceIsJudgedByItself", "#abcdefg\nA\n", 5, 6, "A\n", "abc\n", ""},
    {"NulStopsTheCommentTextAndLeavesItOpen", "#ab\0cd\nZ\nA\n"sv, 256, 100, "A\n", "abZ\n", ""},
    {"PieceBeginningWithNulContinuesTheComment", "#ab\0cdZ\nY\n"sv, 4, 100, "Y\n", "abZ\n", ""},
    {"LineOfSpacesIsReturned", "\n   \nA\n", 256, 100, "   \n", "", "A\n"},
    {"CarriageReturnLineIsReturned", "\r\nA\n", 256, 100, "\r\n", "", "A\n"},
    {"LineBeginningWithNulIsReturned", "\0x\nA\n"sv, 256, 100, "", "", "A\n"},
    {"LongLineIsReturnedAsItsFirstPiece", "ABCDEF\n", 4, 100, "ABC", "", "DEF\n"},
    {"LastLineWithoutNewline", "#a\nA", 256, 100, "A", "a\n", ""},
    {"EndOfInput", "", 256, 100, nullptr, "", ""},
    {"EndOfInputAfterComments", "#abc\n\n", 256, 100, nullptr, "abc\n", ""},
    {"EndOfInputInsideAComment", "#abc", 256, 100, nullptr, "abc", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PnmFgets, testing::ValuesIn(kFgetsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 6 counts from the end of "old\n", not from the start of the buffer: "#new\n" has 5
// characters, which is below 6, and goes in behind the old text.
TEST(PnmFgets, AppendsBehindTheCallersText) {
  File fp = input("#new\nA\n");
  CommentBuffer comments("old\n", 6);
  char line[256];
  ASSERT_NE(::PnmFgets(line, sizeof line, fp.get(), comments.data(), 6), nullptr);
  EXPECT_EQ(comments.text(), "old\nnew\n");
  EXPECT_TRUE(comments.guard_intact());
}

// ---- PnmReadHeader

struct HeaderCase {
  const char* name;
  std::string_view input;
  int clen;  // negative: no comment buffer
  // The character behind the "P" as a number, 54 for "6" and 53 for "5"; 0 stands for failure.
  int type;
  // Holds kUntouched where the reader must not store. Values are stored as they are read, so a
  // header that fails late may still have set the earlier ones.
  int width, height, maximum;
  std::string cmts;
  std::string_view rest;
};

// Differs from each number that the rows expect to be read, so a skipped store cannot pass for a
// stored value.
constexpr int kUntouched = -77;

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class PnmReadHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(PnmReadHeader, ReadsMagicSizeAndMaximum) {
  const HeaderCase& c = GetParam();
  File fp = input(c.input);
  ASSERT_TRUE(fp);
  // This buffer starts without a NUL, so the reader has to end the text itself before it appends.
  // That holds for a clen of 0 as well: the row with no room expects an empty text, so a non-null
  // buffer needs at least one byte.
  CommentBuffer comments(c.clen);
  int w = kUntouched, h = kUntouched, max = kUntouched;
  EXPECT_EQ(::PnmReadHeader(fp.get(), &w, &h, &max, c.clen < 0 ? nullptr : comments.data(), c.clen),
            c.type);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  EXPECT_EQ(max, c.maximum);
  if (c.clen >= 0) EXPECT_EQ(comments.text(), c.cmts);
  // Checked without a comment buffer too, where it holds trivially because the reader got a null
  // pointer.
  EXPECT_TRUE(comments.guard_intact());
  EXPECT_EQ(rest_of(fp.get()), c.rest);
}

constexpr int U = kUntouched;
const std::string kLong = long_comment_body();
// Must be defined before the table below: its rows hold views into this string, and objects in one
// source file are initialised in the order of their definitions.
const std::string kLongFile = "#" + kLong + "\nP6\n2 3\n255\nS";

// Between header lines the room is measured anew from the stored text, unlike within one PnmFgets
// call. With clen 10, "#  ab\n" stores 3 characters and leaves 7, so "#cdef\n" with 6 fits and
// "#cdefg\n" with 7 does not. Integers outside int must fail rather than wrap: 4294967298 is 2^32
// + 2 and would turn into 2. Reading stops right behind the maximum's line, since a newline or "#"
// there already belongs to the samples. A NUL type returns 0 like a failure, though the sizes are
// stored.
const HeaderCase kHeaderCases[] = {
    {"RawColour", "P6\n3 2\n255\nXYZ", 64, 54, 3, 2, 255, "", "XYZ"},
    {"RawGrey", "P5\n3 2\n255\n\n#x", 64, 53, 3, 2, 255, "", "\n#x"},
    {"CommentsBetweenTheLinesInFileOrder", "# one\nP5\n#  two\n4 5\n#three\n15\nS", 64, 53, 4, 5,
     15, "one\ntwo\nthree\n", "S"},
    {"BlankLinesAreSkipped", "\nP6\n\n1 1\n\n255\n", 64, 54, 1, 1, 255, "", ""},
    {"WithoutCommentBuffer", "#a\nP6\n#b\n1 1\n255\n", -1, 54, 1, 1, 255, "", ""},
    {"NoRoomLeavesTheTextEmpty", "#a\nP6\n1 1\n255\n", 0, 54, 1, 1, 255, "", ""},
    {"RoomIsMeasuredAgainBetweenLines", "#  ab\nP6\n#cdef\n1 1\n255\n", 10, 54, 1, 1, 255,
     "ab\ncdef\n", ""},
    {"RoomJustHoldsACommentBeforeEachLine", "#a\nP6\n#b\n1 1\n#c\n255\n", 8, 54, 1, 1, 255,
     "a\nb\nc\n", ""},
    {"RoomLeftAfterTheTextIsTheLimit", "#  ab\nP6\n#cdefg\n1 1\n255\n", 10, 54, 1, 1, 255, "ab\n",
     ""},
    {"LetterType", "PX\n1 1\n1\n", 64, 'X', 1, 1, 1, "", ""},
    {"NewlineType", "P\n1 1\n1\n", 64, 10, 1, 1, 1, "", ""},
    {"HighByteTypeIsNegative", "P\xe9\n1 1\n1\n", 64, -23, 1, 1, 1, "", ""},
    {"RestOfTheMagicLineIsIgnored", "P6 640 480 255\n7 8\n9\n", 64, 54, 7, 8, 9, "", ""},
    {"ValuesAreReturnedAsRead", "P6\n-3 5 extra\n 65535 x\n", 64, 54, -3, 5, 65535, "", ""},
    {"ExtremeIntegers", "P6\n-2147483648 2147483647\n+0\n", 64, 54, INT_MIN, INT_MAX, 0, "", ""},
    {"NulTypeReadsAsFailure", "P\0\n1 1\n255\n"sv, 64, 0, 1, 1, 255, "", ""},
    {"EmptyFile", "", 64, 0, U, U, U, "", ""},
    {"LineOfSpacesIsTakenForTheMagic", "  \nP6\n1 1\n255\n", 64, 0, U, U, U, "", "P6\n1 1\n255\n"},
    {"MagicWithoutP", "Q6\n1 1\n255\n", 64, 0, U, U, U, "", "1 1\n255\n"},
    {"MissingSizeKeepsTheComments", "#a\nP6\n#b\n", 64, 0, U, U, U, "a\nb\n", ""},
    {"OneIntegerSizeStoresTheWidth", "P6\n640\n480\n255\n", 64, 0, 640, U, U, "", "480\n255\n"},
    {"WidthTooLargeStoresNothing", "P6\n4294967298 1\n255\n", 64, 0, U, U, U, "", "255\n"},
    {"WidthOfTwentyDigitsStoresNothing", "P6\n18446744073709551617 1\n255\n", 64, 0, U, U, U, "",
     "255\n"},
    {"HeightTooLargeStoresTheWidth", "P6\n1 2147483648\n255\n", 64, 0, 1, U, U, "", "255\n"},
    {"SizeWithoutDigits", "P6\nx 1\n255\n", 64, 0, U, U, U, "", "255\n"},
    {"MissingMaximum", "P6\n1 1\n", 64, 0, 1, 1, U, "", ""},
    {"MaximumWithoutDigits", "P6\n1 1\n- 1\n", 64, 0, 1, 1, U, "", ""},
    {"MaximumTooLarge", "P6\n1 1\n2147483648\n", 64, 0, 1, 1, U, "", ""},
    {"MaximumTooSmall", "P6\n1 1\n-2147483649\n", 64, 0, 1, 1, U, "", ""},
    {"LongCommentWithRoom", kLongFile, 400, 54, 2, 3, 255, kLong + "\n", "S"},
    {"LongCommentWithoutBuffer", kLongFile, -1, 54, 2, 3, 255, "", "S"},
    {"LongCommentFirstPieceWithoutRoom", kLongFile, 255, 54, 2, 3, 255, kLong.substr(254) + "\n",
     "S"},
    {"LongCommentSecondPieceWithoutRoom", kLongFile, 256, 54, 2, 3, 255, kLong.substr(0, 254), "S"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PnmReadHeader, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- PnmPutComment

std::string written_by_put_comment(char* text, int* result) {
  // open_memstream fills out and size in only when the stream is flushed or closed, so fclose has
  // to come before they are read. The buffer then belongs to the caller, hence the free.
  char* out = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&out, &size);
  *result = fp ? ::PnmPutComment(fp, text) : -2;
  if (fp) fclose(fp);
  // Built with the size, so a NUL byte that was written would show instead of ending the text.
  std::string written(out ? out : "", size);
  free(out);
  return written;
}

struct PutCase {
  const char* name;
  std::string_view text;
  std::string_view written;
  std::string_view text_after;  // the whole buffer, NUL bytes included
};

void PrintTo(const PutCase& c, std::ostream* os) { *os << c.name; }

class PnmPutComment : public testing::TestWithParam<PutCase> {};

TEST_P(PnmPutComment, WritesEachLineAsAComment) {
  const PutCase& c = GetParam();
  // PnmPutComment changes its text in place, so it gets a writable copy instead of the table's
  // literal.
  std::string text(c.text);
  int result = -2;
  EXPECT_EQ(written_by_put_comment(text.data(), &result), c.written);
  EXPECT_EQ(result, 0);
  // Compares the full length, so the NUL bytes left inside the buffer count.
  EXPECT_EQ(text, c.text_after);
}

// Each newline in the buffer turns into a NUL, which ends the line for writing. "a\n\nb" becomes
// "a\0\0b" and gives "#a", "#" and "#b". A newline at the very end closes the last line and opens
// no other, so "a\nb\n\n" gives three comments, the last one empty. The sv suffix is needed where
// the expected buffer holds a NUL, since a plain literal would be cut there.
const PutCase kPutCases[] = {
    {"EmptyTextWritesNothing", "", "", ""},
    {"OneLine", "first try", "#first try\n", "first try"},
    {"FinalNewlineAddsNoLine", "one\n", "#one\n", "one\0"sv},
    {"EmptyMiddleLine", "a\n\nb", "#a\n#\n#b\n", "a\0\0b"sv},
    {"LeadingNewlineGivesAnEmptyComment", "\na", "#\n#a\n", "\0a"sv},
    {"EmptyLastLineBeforeTheFinalNewline", "a\nb\n\n", "#a\n#b\n#\n", "a\0b\0\0"sv},
    {"SpacesAndEqualsAreKept", "  lead\nx= y", "#  lead\n#x= y\n", "  lead\0x= y"sv},
};

INSTANTIATE_TEST_SUITE_P(Cases, PnmPutComment, testing::ValuesIn(kPutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PnmPutComment, ReadsBackThroughTheHeaderReader) {
  char text[] = "  lead\nsecond line\n";
  int result = -2;
  // The comments stand between the magic and the size line, a place where the header reader
  // gathers them.
  const std::string file = "P5\n" + written_by_put_comment(text, &result) + "1 1\n255\nS";
  ASSERT_EQ(result, 0);
  File fp = input(file);
  char cmts[64];
  int w = 0, h = 0, max = 0;
  EXPECT_EQ(::PnmReadHeader(fp.get(), &w, &h, &max, cmts, sizeof cmts), '5');
  // The round trip is not exact: the writer keeps the two spaces before "lead", but the reader
  // drops spaces that follow the hash.
  EXPECT_STREQ(cmts, "lead\nsecond line\n");
}

TEST(PnmPutComment, FailsOnAFullDevice) {
  // On Linux, writes to this device fail with a "no space" error; systems without it skip the
  // test.
  File fp(fopen("/dev/full", "w"));
  if (!fp) GTEST_SKIP() << "no /dev/full";
  // With a buffer, these few bytes would be accepted and the error would only appear at fclose,
  // after the result was returned.
  setvbuf(fp.get(), nullptr, _IONBF, 0);
  char text[] = "a\nb";
  EXPECT_EQ(::PnmPutComment(fp.get(), text), -1);
  // The newline stays a NUL after the failure; the text is not restored. The sizeof less one
  // compares past that inner NUL but leaves out the final one.
  EXPECT_EQ(std::string(text, sizeof text - 1), "a\0b"sv);
}

// An unbuffered stream that records what it is given and takes nothing of a
// write that holds "bad", as a full device does.
ssize_t record_or_refuse(void* cookie, const char* data, size_t size) {
  const std::string_view bytes(data, size);
  // A cookie write function reports an error by returning 0; it must not return a negative number.
  if (bytes.find("bad") != std::string_view::npos) return 0;
  static_cast<std::string*>(cookie)->append(bytes);
  return static_cast<ssize_t>(size);
}

TEST(PnmPutComment, StopsAtTheFirstFailedWrite) {
  std::string written;
  // The empty braces leave the other hooks null; a stream that is only written and closed does
  // without them.
  cookie_io_functions_t io{};
  io.write = record_or_refuse;
  File fp(fopencookie(&written, "w", io));
  ASSERT_TRUE(fp);
  // Hands each write to the hook at once, so the failure reaches PnmPutComment while it is still
  // running.
  setvbuf(fp.get(), nullptr, _IONBF, 0);
  char text[] = "ok\nbad\nlater";
  EXPECT_EQ(::PnmPutComment(fp.get(), text), -1);
  // Closes the stream before the check, so that anything still held back would have arrived in
  // written.
  fp.reset();
  // Not even the hash of the refused line may appear, so it has to reach the hook in the same
  // write as "bad".
  EXPECT_EQ(written, "#ok\n");
  // The newline behind "bad" is a NUL as well, so the line is cut before its write is tried.
  EXPECT_EQ(std::string(text, sizeof text - 1), "ok\0bad\0later"sv);
  EXPECT_STREQ(text, "ok");
}

// ---- Arguments refused

// Each call gets a read and write stream over a header that begins with a
// comment, a line buffer, and an interpreter; it gives whether the routine
// returned its failure value.
struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; whatever they need comes
  // in as an argument or has static storage.
  bool (*refused)(FILE* fp, char* buf, Tcl_Interp* interp);
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A new interpreter for each case, so a result or variable found afterwards can only come from
// that one call.
class RefusedArguments : public testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override { interp_ = Tcl_CreateInterp(); }
  void TearDown() override { Tcl_DeleteInterp(interp_); }
  Tcl_Interp* interp_ = nullptr;
};

constexpr std::string_view kRefusalHeader = "#c\nP6\n1 1\n255\n";
constexpr std::string_view kUntouchedBuffer = "kept";

// Refused means: nothing read or written, the buffer and the interpreter as
// they were. A line reader that read with room for less than two bytes
// would hand back empty lines for ever.
TEST_P(RefusedArguments, ReturnsFailureWithoutReading) {
  File fp = input(kRefusalHeader);
  ASSERT_TRUE(fp);
  char buf[256] = {};
  // copy adds no NUL; the zeros that buf starts with end the word.
  kUntouchedBuffer.copy(buf, kUntouchedBuffer.size());
  EXPECT_TRUE(GetParam().refused(fp.get(), buf, interp_));
  EXPECT_EQ(ftell(fp.get()), 0);
  EXPECT_EQ(std::string_view(buf), kUntouchedBuffer);
  EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
  EXPECT_EQ(Tcl_GetVar2(interp_, "arr", "c", 0), nullptr);
  // Reads the whole header back, which also shows bytes overwritten in place; it follows the ftell
  // check because it moves the position.
  EXPECT_EQ(rest_of(fp.get()), kRefusalHeader);
}

// One target is enough for the three sizes, as a refused call stores none of them.
int size_slot;

const RefusalCase kRefusalCases[] = {
    {"PnmFgetsWithLengthZero",
     [](FILE* fp, char* buf, Tcl_Interp*) { return !::PnmFgets(buf, 0, fp, nullptr, 0); }},
    {"PnmFgetsWithLengthOne",
     [](FILE* fp, char* buf, Tcl_Interp*) { return !::PnmFgets(buf, 1, fp, nullptr, 0); }},
    {"PnmFgetsWithoutStream",
     [](FILE*, char* buf, Tcl_Interp*) { return !::PnmFgets(buf, 256, nullptr, nullptr, 0); }},
    {"PnmFgetsWithoutLine",
     [](FILE* fp, char* buf, Tcl_Interp*) { return !::PnmFgets(nullptr, 256, fp, buf, 256); }},
    {"PnmReadHeaderWithoutStream",
     [](FILE*, char* buf, Tcl_Interp*) {
       // buf is the comment text here. A header read that begins empties that text, so finding
       // "kept" afterwards shows that the refusal came first.
       return ::PnmReadHeader(nullptr, &size_slot, &size_slot, &size_slot, buf, 256) == 0;
     }},
    {"PnmReadHeaderWithoutWidth",
     [](FILE* fp, char* buf, Tcl_Interp*) {
       return ::PnmReadHeader(fp, nullptr, &size_slot, &size_slot, buf, 256) == 0;
     }},
    {"PnmReadHeaderWithoutHeight",
     [](FILE* fp, char* buf, Tcl_Interp*) {
       return ::PnmReadHeader(fp, &size_slot, nullptr, &size_slot, buf, 256) == 0;
     }},
    {"PnmReadHeaderWithoutMaximum",
     [](FILE* fp, char* buf, Tcl_Interp*) {
       return ::PnmReadHeader(fp, &size_slot, &size_slot, nullptr, buf, 256) == 0;
     }},
    {"PnmPutCommentWithoutStream",
     [](FILE*, char* buf, Tcl_Interp*) { return ::PnmPutComment(nullptr, buf) == -1; }},
    {"PnmPutCommentWithoutText",
     [](FILE* fp, char*, Tcl_Interp*) { return ::PnmPutComment(fp, nullptr) == -1; }},
    {"PxmFgetsWithLengthZero",
     [](FILE* fp, char* buf, Tcl_Interp* interp) {
       return !::pxm_fgets(buf, 0, fp, interp, interp, "arr");
     }},
    {"PxmFgetsWithLengthOne",
     [](FILE* fp, char* buf, Tcl_Interp* interp) {
       return !::pxm_fgets(buf, 1, fp, interp, interp, "arr");
     }},
    {"PxmFgetsWithLengthOneAndNoDestination",
     [](FILE* fp, char* buf, Tcl_Interp*) {
       // The length is refused even where there is no interpreter or array to put comments in.
       return !::pxm_fgets(buf, 1, fp, nullptr, nullptr, nullptr);
     }},
    {"PxmFgetsWithoutStream",
     [](FILE*, char* buf, Tcl_Interp* interp) {
       return !::pxm_fgets(buf, 256, nullptr, interp, interp, "arr");
     }},
    {"PxmFgetsWithoutLine",
     [](FILE* fp, char*, Tcl_Interp* interp) {
       return !::pxm_fgets(nullptr, 256, fp, interp, interp, "arr");
     }},
    {"PxnPutCommentsWithoutStream",
     [](FILE*, char*, Tcl_Interp* interp) {
       // The count of 3 leaves out the closing null pointer, as with argv.
       const char* words[] = {"-output", "arr", "note", nullptr};
       ::pxn_PutComments(nullptr, interp, 3, words);
       // pxn_PutComments returns nothing, so this case rests on the checks of the stream, buffer
       // and interpreter that follow the call.
       return true;
     }},
    {"PxnPutCommentsWithoutInterpreter",
     [](FILE* fp, char*, Tcl_Interp*) {
       const char* words[] = {"note", nullptr};
       ::pxn_PutComments(fp, nullptr, 1, words);
       return true;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedArguments, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
