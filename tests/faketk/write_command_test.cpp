// The write commands over block layouts that real Tk never hands out: every
// layout gives the same file, no gap byte is written, the grey conversion,
// and a write that fails part way through the samples.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fake_tk.h"
#include "lumbrel.h"

namespace {

using faketk::Layout;
using Command = int (*)(void*, Tcl_Interp*, int, const char*[]) noexcept;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Sample bytes that differ from pixel to pixel and never equal the filler
// that the fake puts between them.
std::vector<unsigned char> rgb_image(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 % 229);
  return rgb;
}

// The same image with red, green and blue all at its grey level.
std::vector<unsigned char> grey_image(int width, int height) {
  std::vector<unsigned char> rgb = rgb_image(width, height);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i + 1] = rgb[i + 2] = rgb[i];
  return rgb;
}

std::string header(const char* magic, int width, int height) {
  return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) +
         "\n255\n";
}

std::string ppm_file(int width, int height) {
  const std::vector<unsigned char> rgb = rgb_image(width, height);
  return header("P6", width, height) + std::string(rgb.begin(), rgb.end());
}

std::string pgm_file(int width, int height) {
  std::string file = header("P5", width, height);
  const std::vector<unsigned char> rgb = grey_image(width, height);
  for (std::size_t i = 0; i < rgb.size(); i += 3) file += static_cast<char>(rgb[i]);
  return file;
}

class WriteCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = Tcl_CreateInterp();
    tk_.provide(interp_);
    char dir[] = "/tmp/faketk-write-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/out.pnm";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
    Tcl_DeleteInterp(interp_);
  }

  int run(Command command, std::vector<const char*> words) {
    words.push_back(nullptr);
    return command(nullptr, interp_, static_cast<int>(words.size()) - 1, words.data());
  }
  std::string result() const { return Tcl_GetStringResult(interp_); }

  faketk::FakeTk tk_;
  Tcl_Interp* interp_ = nullptr;
  std::string dir_, path_;
};

struct LayoutCase {
  const char* name;
  Layout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class WritePPMCmd : public WriteCommand, public ::testing::WithParamInterface<LayoutCase> {};
class WritePGMCmd : public WriteCommand, public ::testing::WithParamInterface<LayoutCase> {};

constexpr int kWidth = 7, kHeight = 5;

// Whole image, rows, 3-byte pixel writes and byte by byte, in this order.
const LayoutCase kPpmLayouts[] = {
    {"packed", {3, 0, {0, 1, 2, 3}}},
    {"row_gaps", {3, 5, {0, 1, 2, 3}}},
    {"four_bytes_as_tk", {4, 0, {0, 1, 2, 3}}},
    {"four_bytes_row_gaps", {4, 3, {0, 1, 2, 3}}},
    {"bgr", {3, 0, {2, 1, 0, 3}}},
    {"alpha_first", {4, 2, {1, 2, 3, 0}}},
    {"blue_behind_alpha", {4, 0, {0, 1, 3, 2}}},
    {"spread_out", {6, 1, {5, 0, 3, 1}}},
};

// Whole image, rows, then grey bytes: pixels whose channels share one byte,
// or stand apart with the same level. A pixel of three bytes whose channels
// all point at its first is no run of grey bytes: the filler behind that
// first byte must not be written.
const LayoutCase kPgmLayouts[] = {
    {"grey_bytes", {1, 0, {0, 0, 0, 0}}},
    {"grey_rows", {1, 3, {0, 0, 0, 0}}},
    {"one_byte_in_three", {3, 0, {0, 0, 0, 0}}},
    {"one_byte_in_three_row_gaps", {3, 2, {0, 0, 0, 0}}},
    {"four_bytes_as_tk", {4, 0, {0, 1, 2, 3}}},
    {"three_bytes_reordered", {3, 1, {2, 0, 1, 3}}},
};

TEST_P(WritePPMCmd, EveryLayoutGivesTheSameFile) {
  tk_.add_photo("p", kWidth, kHeight, rgb_image(kWidth, kHeight), GetParam().layout);
  ASSERT_EQ(run(::WritePPMCmd, {"writeppm", path_.c_str(), "p"}), TCL_OK) << result();
  EXPECT_EQ(result(), "");
  EXPECT_EQ(contents(path_), ppm_file(kWidth, kHeight));
}

TEST_P(WritePGMCmd, EveryLayoutGivesTheSameFile) {
  tk_.add_photo("p", kWidth, kHeight, grey_image(kWidth, kHeight), GetParam().layout);
  ASSERT_EQ(run(::WritePGMCmd, {"writepgm", path_.c_str(), "p"}), TCL_OK) << result();
  EXPECT_EQ(result(), "");
  EXPECT_EQ(contents(path_), pgm_file(kWidth, kHeight));
}

// The limit to restore, where the signal handler below can reach it.
rlimit saved_file_size_limit{};

// Limits the size of files this process writes for one failed write: the
// first write past the limit fails with EFBIG, and the SIGXFSZ that comes
// with it lifts the limit, so any write after it would succeed and show in
// the file. Undone at the end.
class FileSizeLimitOnce {
 public:
  explicit FileSizeLimitOnce(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_file_size_limit);
    struct sigaction lift {};
    lift.sa_handler = [](int) { setrlimit(RLIMIT_FSIZE, &saved_file_size_limit); };
    sigaction(SIGXFSZ, &lift, &old_action_);
    rlimit limit = saved_file_size_limit;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimitOnce(const FileSizeLimitOnce&) = delete;
  FileSizeLimitOnce& operator=(const FileSizeLimitOnce&) = delete;
  ~FileSizeLimitOnce() {
    setrlimit(RLIMIT_FSIZE, &saved_file_size_limit);
    sigaction(SIGXFSZ, &old_action_, nullptr);
  }

 private:
  struct sigaction old_action_ {};
};

constexpr int kLargeWidth = 300, kLargeHeight = 200;
constexpr rlim_t kLimit = 50000;

TEST_P(WritePPMCmd, FailedSampleWriteLeavesWhatWasWritten) {
  tk_.add_photo("p", kLargeWidth, kLargeHeight, rgb_image(kLargeWidth, kLargeHeight),
                GetParam().layout);
  int code;
  {
    const FileSizeLimitOnce limit(kLimit);
    code = run(::WritePPMCmd, {"writeppm", path_.c_str(), "p", "a comment"});
  }
  EXPECT_EQ(code, TCL_ERROR);
  EXPECT_EQ(result(), "write error on " + path_);
  std::string want = ppm_file(kLargeWidth, kLargeHeight);
  want.insert(3, "#a comment\n");
  EXPECT_EQ(contents(path_), want.substr(0, kLimit));
}

TEST_P(WritePGMCmd, FailedSampleWriteLeavesWhatWasWritten) {
  tk_.add_photo("p", kLargeWidth, kLargeHeight, grey_image(kLargeWidth, kLargeHeight),
                GetParam().layout);
  int code;
  {
    const FileSizeLimitOnce limit(kLimit);
    code = run(::WritePGMCmd, {"writepgm", path_.c_str(), "p"});
  }
  EXPECT_EQ(code, TCL_ERROR);
  EXPECT_EQ(result(), "write error on " + path_);
  EXPECT_EQ(contents(path_), pgm_file(kLargeWidth, kLargeHeight).substr(0, kLimit));
}

// The write that fails may fall in the comments: no size line and no sample
// follow them.
TEST_F(WriteCommand, FailedCommentWriteEndsTheFile) {
  tk_.add_photo("p", kWidth, kHeight, rgb_image(kWidth, kHeight), {3, 0, {0, 1, 2, 3}});
  const std::string comment(2 * kLimit, 'c');
  int code;
  {
    const FileSizeLimitOnce limit(kLimit);
    code = run(::WritePPMCmd, {"writeppm", path_.c_str(), "p", comment.c_str()});
  }
  EXPECT_EQ(code, TCL_ERROR);
  EXPECT_EQ(result(), "write error on " + path_);
  EXPECT_EQ(contents(path_).find(header("P6", kWidth, kHeight).substr(2)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WritePPMCmd, ::testing::ValuesIn(kPpmLayouts),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Layouts, WritePGMCmd, ::testing::ValuesIn(kPgmLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The grey level is the mean of the three channels, rounded down, in
// whatever layout they come.
TEST_F(WriteCommand, GreyIsTheMeanRoundedDown) {
  const std::vector<unsigned char> rgb = {255, 255, 255, 255, 255, 254, 100, 101, 102, 1, 1, 0};
  const std::string want = header("P5", 4, 1) + "\xff\xfe\x65" + std::string(1, '\0');
  for (const Layout& layout : {Layout{3, 0, {0, 1, 2, 3}}, Layout{4, 1, {0, 1, 2, 3}},
                               Layout{3, 0, {2, 0, 1, 3}}, Layout{5, 0, {4, 2, 0, 1}}}) {
    tk_.add_photo("p", 4, 1, rgb, layout);
    ASSERT_EQ(run(::WritePGMCmd, {"writepgm", path_.c_str(), "p"}), TCL_OK) << result();
    EXPECT_EQ(contents(path_), want) << "pixel size " << layout.pixel_size;
  }
}

TEST_F(WriteCommand, BlockWithoutPixelsWritesTheHeaderAlone) {
  for (const auto& [width, height] : {std::pair{0, 3}, std::pair{4, 0}, std::pair{0, 0}}) {
    Tk_PhotoImageBlock block{};
    block.width = width;
    block.height = height;
    block.pixelSize = 4;
    block.pitch = 4 * width;
    block.offset[1] = 1, block.offset[2] = 2, block.offset[3] = 3;
    tk_.add_photo("p", {}, block);
    ASSERT_EQ(run(::WritePPMCmd, {"writeppm", path_.c_str(), "p", "c"}), TCL_OK) << result();
    EXPECT_EQ(contents(path_), "P6\n#c\n" + header("P6", width, height).substr(3));
    ASSERT_EQ(run(::WritePGMCmd, {"writepgm", path_.c_str(), "p"}), TCL_OK) << result();
    EXPECT_EQ(contents(path_), header("P5", width, height));
  }
}

TEST_F(WriteCommand, PhotoWithoutImageDataTouchesNoFile) {
  tk_.add_photo("p", 2, 2, rgb_image(2, 2), {3, 0, {0, 1, 2, 3}}).image_available = false;
  for (const Command command : {::WritePPMCmd, ::WritePGMCmd}) {
    Tcl_ResetResult(interp_);
    EXPECT_EQ(run(command, {"w", path_.c_str(), "p"}), TCL_ERROR);
    EXPECT_EQ(result(), "image data not available from photo \"p\"");
    EXPECT_FALSE(exists(path_));
  }
}

// The write commands only read the photo.
TEST_F(WriteCommand, AsksTkForNothingButTheBlock) {
  faketk::Photo& photo = tk_.add_photo("p", 2, 2, rgb_image(2, 2), {4, 0, {0, 1, 2, 3}});
  ASSERT_EQ(run(::WritePPMCmd, {"writeppm", path_.c_str(), "p"}), TCL_OK);
  ASSERT_EQ(run(::WritePGMCmd, {"writepgm", path_.c_str(), "p"}), TCL_OK);
  EXPECT_TRUE(tk_.puts().empty());
  EXPECT_TRUE(photo.set_sizes.empty());
}

}  // namespace
