// The read commands as Tk sees them: the block records and put calls, which
// real Tk does not show, Tk's failures in its calls, with or without a
// message, and a bounded sample buffer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_tk.h"
#include "lumbrel.h"

namespace {

using Command = int (*)(void*, Tcl_Interp*, int, const char*[]) noexcept;

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor opendir
// itself uses. Only the difference between two counts has a meaning; a directory that cannot be
// opened gives 0.
int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Fills the string with a pattern that depends on position. 37 is odd, so i * 37 alone would
// repeat every 256 bytes; the term i >> 9 shifts the pattern by one every 512 bytes. Byte 0 is 0
// and byte 512 is 1, so a block taken from the wrong offset is likely to show.
std::string samples(std::size_t count) {
  std::string s(count, '\0');
  for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>(i * 37 + (i >> 9));
  return s;
}

class ReadCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = Tcl_CreateInterp();
    tk_.provide(interp_);
    // mkstemp overwrites the X's in place, so the template has to be a writable array.
    char path[] = "/tmp/faketk-read-XXXXXX";
    const int fd = mkstemp(path);
    // A fatal failure here skips the test body, but TearDown still runs, with path_ empty.
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = path;
    tk_.add_photo("p", {}, Tk_PhotoImageBlock{});
  }
  void TearDown() override {
    std::remove(path_.c_str());
    Tcl_DeleteInterp(interp_);
  }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a command opens it.
  void write_file(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  // Builds the argument vector: a command word, the options, the photo name and the path, then a
  // null that argc leaves out. With {"-zoom", "2", "2"} there are seven entries and argc is 6.
  int run(Command command, std::vector<const char*> options) {
    std::vector<const char*> words{"read"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("p");
    words.push_back(path_.c_str());
    words.push_back(nullptr);
    return command(nullptr, interp_, static_cast<int>(words.size()) - 1, words.data());
  }
  // Returns a copy, so the text stays valid when the interpreter's result changes later.
  std::string result() const { return Tcl_GetStringResult(interp_); }

  faketk::FakeTk tk_;
  Tcl_Interp* interp_ = nullptr;
  std::string path_;
};

struct BlockCase {
  const char* name;
  Command command;
  int bytes_per_pixel;
  int width, height;
  std::vector<const char*> options;
  // These add up to the height of the image: 102 * 4 + 72 = 480. With decimation, each block but
  // the last is a multiple of the row period, as 654 = 3 * 218.
  std::vector<int> block_rows;  // file rows of each block, in order
  // Rounded up when a period is cut short: 65 rows decimated by 2 fill 33.
  std::vector<int> photo_rows;  // photo rows each block fills
  // Rounded up likewise: 70000 columns decimated by 3 fill 23334.
  int zw;                       // photo columns the image fills
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name instead of
// its raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ReadBlocks : public ReadCommand, public ::testing::WithParamInterface<BlockCase> {};

// The blocks describe the file's own layout, carry no alpha, hold whole
// decimation periods and are placed one under the other.
TEST_P(ReadBlocks, DescribeTheFileAndTileThePhoto) {
  const BlockCase& c = GetParam();
  const std::string data =
      samples(static_cast<std::size_t>(c.width) * c.height * c.bytes_per_pixel);
  // P6 files carry three samples a pixel, P5 files one.
  const char* magic = c.bytes_per_pixel == 3 ? "P6" : "P5";
  write_file(std::string(magic) + "\n" + std::to_string(c.width) + " " + std::to_string(c.height) +
             "\n255\n" + data);
  ASSERT_EQ(run(c.command, c.options), TCL_OK) << result();

  const auto& puts = tk_.puts();
  // Fatal on a mismatch, because the loop indexes block_rows and photo_rows by the number of the
  // put.
  ASSERT_EQ(puts.size(), c.block_rows.size());
  const bool plain = c.options.empty();
  std::size_t offset = 0;
  int y = 0;
  for (std::size_t i = 0; i < puts.size(); ++i) {
    SCOPED_TRACE(i);
    const faketk::PutCall& put = puts[i];
    const Tk_PhotoImageBlock& b = put.block;
    // Either option, -zoom or -decimate, has to lead to the zoomed form of the put; without
    // options the plain form is expected.
    EXPECT_EQ(put.zoomed, !plain);
    EXPECT_EQ(put.comp_rule, TK_PHOTO_COMPOSITE_SET);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.block_rows[i]);
    EXPECT_EQ(b.pixelSize, c.bytes_per_pixel);
    // Rows follow each other without padding, which lets the sample check below treat a block as
    // one run of bytes.
    EXPECT_EQ(b.pitch, c.width * c.bytes_per_pixel);
    // The fourth offset is that of alpha. It equals the pixel size, 3 here and 1 for grey, so it
    // points outside the pixel, which is how Tk is told that there is no alpha.
    if (c.bytes_per_pixel == 3)
      EXPECT_EQ(std::vector<int>(b.offset, b.offset + 4), (std::vector<int>{0, 1, 2, 3}));
    else
      EXPECT_EQ(std::vector<int>(b.offset, b.offset + 4), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(put.x, 0);
    EXPECT_EQ(put.y, y);
    EXPECT_EQ(put.width, plain ? c.width : c.zw);
    EXPECT_EQ(put.height, plain ? c.block_rows[i] : c.photo_rows[i]);
    const std::size_t bytes = static_cast<std::size_t>(b.height) * b.pitch;
    // Each block has to continue in the file's samples where the one before it ended, so a row
    // lost, repeated or out of order fails here.
    EXPECT_EQ(std::string(put.pixels.begin(), put.pixels.end()), data.substr(offset, bytes));
    offset += bytes;
    // Advances by photo rows, not file rows: for 640x480 decimated by 2 the blocks start at 0, 51,
    // 102, 153 and 204, and the last ends at 240.
    y += c.photo_rows[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBlocks,
    ::testing::Values(
        BlockCase{"ppm_640x480",
                  ReadPPMCmd,
                  3,
                  640,
                  480,
                  {},
                  {102, 102, 102, 102, 72},
                  {102, 102, 102, 102, 72},
                  640},
        BlockCase{"ppm_640x480_decimated",
                  ReadPPMCmd,
                  3,
                  640,
                  480,
                  {"-decimate", "2", "2"},
                  {102, 102, 102, 102, 72},
                  {51, 51, 51, 51, 36},
                  320},
        BlockCase{"ppm_640x480_zoomed",
                  ReadPPMCmd,
                  3,
                  640,
                  480,
                  {"-zoom", "2", "2"},
                  {102, 102, 102, 102, 72},
                  {204, 204, 204, 204, 144},
                  1280},
        BlockCase{"pgm_100_wide_decimated_by_3_rows",
                  ReadPGMCmd,
                  1,
                  100,
                  1500,
                  {"-decimate", "1", "3"},
                  {654, 654, 192},
                  {218, 218, 64},
                  100},
        BlockCase{"pgm_odd_height_decimated",
                  ReadPGMCmd,
                  1,
                  300,
                  501,
                  {"-decimate", "2", "2"},
                  {218, 218, 65},
                  {109, 109, 33},
                  150},
        BlockCase{
            "ppm_wider_than_a_block", ReadPPMCmd, 3, 70000, 3, {}, {1, 1, 1}, {1, 1, 1}, 70000},
        BlockCase{"ppm_wider_than_a_block_decimated",
                  ReadPPMCmd,
                  3,
                  70000,
                  5,
                  {"-decimate", "3", "2"},
                  {2, 2, 1},
                  {1, 1, 1},
                  23334},
        BlockCase{"pgm_one_row_band_taller_than_the_image",
                  ReadPGMCmd,
                  1,
                  70000,
                  1,
                  {"-decimate", "1", "5000"},
                  {1},
                  {1},
                  70000}),
    [](const auto& info) { return std::string(info.param.name); });

struct TkFailure {
  const char* name;
  bool in_set_size;  // else in a put
  // Empty when the call fails without leaving a message; the result is then the comment text
  // alone.
  std::optional<std::string> message;
};

void PrintTo(const TkFailure& c, std::ostream* os) { *os << c.name; }

class ReadTkFailure : public ReadCommand, public ::testing::WithParamInterface<TkFailure> {};

// Tk's message, if it left one, follows the comment text, which stands
// there once; the command keeps no hold on the message and no file open.
TEST_P(ReadTkFailure, FollowsTheCommentTextAndReleasesEverything) {
  const TkFailure& c = GetParam();
  // 4 x 4 pixels of three bytes need 48 samples. The image is small enough for a single put.
  write_file("P6\n#made here\n4 4\n255\n" + samples(48));
  if (c.in_set_size)
    tk_.fail_set_size(c.message);
  else
    tk_.fail_puts(c.message);
  // Taken right before the command, so that the two counts differ only by what the command leaves
  // open.
  const int descriptors = open_descriptors();
  EXPECT_EQ(run(ReadPPMCmd, {"-zoom", "2", "2"}), TCL_ERROR);
  EXPECT_EQ(result(), "made here\n" + c.message.value_or(""));
  EXPECT_EQ(open_descriptors(), descriptors);
  // A failure in setting the size has to stop the command before any put; a failing put is itself
  // recorded, hence 1.
  EXPECT_EQ(tk_.puts().size(), c.in_set_size ? 0u : 1u);
  // The interpreter's result may hold a reference to the message, so it is cleared before the
  // references are counted. One is then expected to remain if a message was set, and none
  // otherwise.
  Tcl_ResetResult(interp_);
  EXPECT_EQ(tk_.message_references(), c.message ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTkFailure,
    ::testing::Values(TkFailure{"set_size_with_a_message", true, faketk::kNoMemory},
                      TkFailure{"set_size_leaving_the_result", true, std::nullopt},
                      TkFailure{"put_with_a_message", false, faketk::kNoMemory},
                      TkFailure{"put_leaving_the_result", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A band of rows is never larger than the image: a one-row file read with
// a tall decimation period needs one row's buffer, which a small address
// space still holds.
TEST_F(ReadCommand, SampleBufferHoldsNoMoreRowsThanTheImage) {
  // One row takes 3 * 2^20 bytes, or 3 MiB. A buffer for the full period of 1000 rows would take
  // about 2.9 GiB, far beyond the 512 MiB limit set below.
  constexpr int kWidth = 1 << 20;
  write_file("P6\n" + std::to_string(kWidth) + " 1\n255\n" + samples(3u * kWidth));
  // The limit is set in a child because it covers the whole process, and a lowered hard limit
  // cannot in general be raised again.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    // _exit leaves without running TearDown or exit handlers, so the child does not delete the
    // parent's file or flush its copied output buffers. The exit status carries the outcome to the
    // parent.
    _exit(run(ReadPPMCmd, {"-decimate", "1", "1000"}) == TCL_OK ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // WIFEXITED comes first because the exit status has a meaning only for a child that ended
  // normally; one killed by a signal fails the test too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
