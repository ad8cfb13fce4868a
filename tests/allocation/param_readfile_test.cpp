// Reading a whole parameter file: the data lines, less their leading blanks,
// in one text that grows by 256 bytes, or a null pointer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera_settings.h"
#include "lumbrel.h"

// Allocation log. While a log is armed, the malloc and realloc requests of
// the process are recorded, the Nth request can be refused, and blocks
// handed out and not yet freed are tracked. Unarmed, the calls go straight
// on to the allocator, so the test framework is left alone.
namespace {

struct Request {
  bool grow;  // realloc rather than malloc
  std::size_t bytes;
  void* old;
  void* result;
  bool refused;
};

struct AllocationLog {
  static constexpr int kCapacity = 64;
  int refuse_at = 0;  // 1-based number of the request to refuse; 0: none
  Request requests[kCapacity];
  int count = 0;
  void* live[kCapacity];
  int live_count = 0;
};

AllocationLog* armed_log = nullptr;

void forget(AllocationLog& log, void* block) {
  for (int i = 0; i < log.live_count; ++i) {
    if (log.live[i] == block) {
      log.live[i] = log.live[--log.live_count];
      return;
    }
  }
}

void remember(AllocationLog& log, void* block) {
  if (block && log.live_count < AllocationLog::kCapacity) log.live[log.live_count++] = block;
}

// Records a request and tells whether to refuse it.
bool refuse(AllocationLog& log, bool grow, std::size_t bytes, void* old) {
  if (log.count == AllocationLog::kCapacity) return false;
  Request& r = log.requests[log.count++];
  r = Request{grow, bytes, old, nullptr, log.count == log.refuse_at};
  return r.refused;
}

void record_result(AllocationLog& log, void* result) {
  if (log.count > 0 && !log.requests[log.count - 1].refused)
    log.requests[log.count - 1].result = result;
}

}  // namespace

// The requests go on to the allocator that would have had them: the C
// library's, or under AddressSanitizer its own, which then still sees every
// block and every free.
#if defined(__SANITIZE_ADDRESS__)
#define LUMBREL_NEXT_ALLOCATOR(routine) __interceptor_##routine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMBREL_NEXT_ALLOCATOR(routine) __interceptor_##routine
#endif
#endif
#ifndef LUMBREL_NEXT_ALLOCATOR
#define LUMBREL_NEXT_ALLOCATOR(routine) __libc_##routine
#endif

extern "C" {
void* LUMBREL_NEXT_ALLOCATOR(malloc)(std::size_t bytes);
void* LUMBREL_NEXT_ALLOCATOR(realloc)(void* old, std::size_t bytes);
void LUMBREL_NEXT_ALLOCATOR(free)(void* block);

void* malloc(std::size_t bytes) noexcept {
  AllocationLog* log = armed_log;
  if (!log) return LUMBREL_NEXT_ALLOCATOR(malloc)(bytes);
  if (refuse(*log, false, bytes, nullptr)) return nullptr;
  void* block = LUMBREL_NEXT_ALLOCATOR(malloc)(bytes);
  record_result(*log, block);
  remember(*log, block);
  return block;
}

void* realloc(void* old, std::size_t bytes) noexcept {
  AllocationLog* log = armed_log;
  if (!log) return LUMBREL_NEXT_ALLOCATOR(realloc)(old, bytes);
  if (refuse(*log, true, bytes, old)) return nullptr;
  void* block = LUMBREL_NEXT_ALLOCATOR(realloc)(old, bytes);
  record_result(*log, block);
  if (block) {
    forget(*log, old);
    remember(*log, block);
  }
  return block;
}

void free(void* block) noexcept {
  if (AllocationLog* log = armed_log) forget(*log, block);
  LUMBREL_NEXT_ALLOCATOR(free)(block);
}
}

namespace {

using namespace std::literals;

using Text = std::unique_ptr<char, decltype(&std::free)>;

Text read_logged(const char* path, AllocationLog& log) {
  armed_log = &log;
  char* text = ParamReadFile(path);
  armed_log = nullptr;
  return Text(text, &std::free);
}

// The sizes that the block went through, from its first allocation on.
std::vector<std::size_t> sizes_of(const AllocationLog& log, const void* block) {
  std::vector<std::size_t> sizes;
  for (int i = log.count - 1; i >= 0 && block; --i) {
    const Request& r = log.requests[i];
    if (r.result != block) continue;
    sizes.insert(sizes.begin(), r.bytes);
    block = r.grow ? r.old : nullptr;
  }
  return sizes;
}

int open_descriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

class ParamReadFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/paramread.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/settings";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  void write(const std::string& content) const {
    FILE* fp = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), fp), content.size());
    ASSERT_EQ(std::fclose(fp), 0);
  }
  std::string dir_;
  std::string path_;
};

const std::string kCameraFile = camera_settings::kFile;
const std::string kCameraText = camera_settings::kText;

TEST_F(ParamReadFile, CameraSettingsFitTheFirstBlock) {
  write(kCameraFile);
  AllocationLog log;
  const Text text = read_logged(path_.c_str(), log);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text.get()), 91u);
  EXPECT_EQ(text.get(), kCameraText);
  EXPECT_EQ(sizes_of(log, text.get()), std::vector<std::size_t>{256});
  EXPECT_STREQ(ParamGetVal(text.get(), "gain"), "4 # default\n");
}

struct FileCase {
  const char* what;
  std::string content;
  std::optional<std::string> text;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class ParamReadFileContent : public ParamReadFile, public testing::WithParamInterface<FileCase> {};

TEST_P(ParamReadFileContent, KeepsTheDataLines) {
  const FileCase& c = GetParam();
  write(c.content);
  const int descriptors = open_descriptors();
  const Text text(::ParamReadFile(path_.c_str()), &std::free);
  EXPECT_EQ(open_descriptors(), descriptors);
  if (!c.text) {
    EXPECT_EQ(text, nullptr);
    return;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text.get(), *c.text);
  EXPECT_GE(malloc_usable_size(text.get()), c.text->size() + 1);
}

const std::string kValue255 = "key = " + std::string(249, 'v');
const std::string kValue254 = "key = " + std::string(248, 'v');

INSTANTIATE_TEST_SUITE_P(
    Files, ParamReadFileContent,
    testing::Values(
        FileCase{"empty file", "", std::nullopt},
        FileCase{"no data line", "# a\n\n \t\n\t# b\n#c", std::nullopt},
        FileCase{"600-character comment", "#" + std::string(599, 'c') + "\na = 1\n", "a = 1\n"},
        FileCase{"255-character comment", "#" + std::string(254, 'c') + "\na = 1\n", "a = 1\n"},
        FileCase{"comment ends the file", "a = 1\n# last", "a = 1\n"},
        FileCase{"indented line", "\t  a = 1  \n", "a = 1  \n"},
        FileCase{"last line without newline", "a = 1\nb = 2", "a = 1\nb = 2"},
        FileCase{"CRLF lines", "# c\r\n\r\n a = 1\r\n\r\n", "\r\na = 1\r\n\r\n"},
        // Lines longer than one read enter the text whole, whatever stands
        // where a read ends.
        FileCase{"255-character data line", kValue255 + "\nb = 2\n", kValue255 + "\nb = 2\n"},
        // A line whose newline is the last byte of a read is whole.
        FileCase{"254-character data line", kValue254 + "\n# c\n  b = 2\n",
                 kValue254 + "\nb = 2\n"},
        FileCase{"long line with # at a cut", kValue255 + "# not a comment\nb = 2\n",
                 kValue255 + "# not a comment\nb = 2\n"},
        FileCase{"long line with blanks at a cut", kValue255 + " \t x\nb = 2\n",
                 kValue255 + " \t x\nb = 2\n"},
        FileCase{
            "indented 600-character line",
            "  " + kValue255 + "#" + std::string(254, 'w') + "   " + std::string(87, 'z') + "\n",
            kValue255 + "#" + std::string(254, 'w') + "   " + std::string(87, 'z') + "\n"},
        FileCase{"255-character last line without newline", kValue255, kValue255},
        FileCase{"long last line without newline", kValue255 + "# x", kValue255 + "# x"},
        // A NUL byte ends a line's text: the rest of that line, its newline
        // included, is not read, so the next data line follows directly.
        FileCase{"NUL byte in a data line", "a = 1\0junk\nb = 2\n"s, "a = 1b = 2\n"},
        FileCase{"NUL byte opens a line", "\0a = 1\nb = 2\n"s, "b = 2\n"}));

struct Growth {
  const char* what;
  std::string content;
  std::vector<std::size_t> sizes;
};

void PrintTo(const Growth& c, std::ostream* os) { *os << c.what; }

class ParamReadFileGrowth : public ParamReadFile, public testing::WithParamInterface<Growth> {};

TEST_P(ParamReadFileGrowth, GrowsBy256BytesWhenTheNextLineWouldNotFit) {
  const Growth& c = GetParam();
  write(c.content);
  AllocationLog log;
  const Text text = read_logged(path_.c_str(), log);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(sizes_of(log, text.get()), c.sizes);
  EXPECT_LE(std::strlen(text.get()) + 1, c.sizes.back());
}

// Lines of 100 characters, the newline included.
std::string lines_of_100(int count) {
  std::string content;
  for (int i = 0; i < count; ++i)
    content += "p" + std::to_string(i) + " = " + std::string(94, 'v') + "\n";
  return content;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParamReadFileGrowth,
    testing::Values(Growth{"two lines of 100", lines_of_100(2), {256}},
                    Growth{"three lines of 100", lines_of_100(3), {256, 512}},
                    Growth{"five lines of 100", lines_of_100(5), {256, 512}},
                    Growth{"six lines of 100", lines_of_100(6), {256, 512, 768}},
                    Growth{"255 characters", std::string(253, 'a') + "\nb", {256}},
                    Growth{"256 characters", std::string(253, 'a') + "\nbc", {256, 512}},
                    Growth{"600-character line", std::string(599, 'a') + "\n", {256, 512, 768}}));

// A null name is refused before any open: the C library's open, which
// allocates its stream first, is never asked.
TEST_F(ParamReadFile, NullNameMissingFileAndDirectoryGiveNull) {
  const int descriptors = open_descriptors();
  AllocationLog log;
  EXPECT_EQ(read_logged(nullptr, log), nullptr);
  EXPECT_EQ(log.count, 0);
  EXPECT_EQ(::ParamReadFile(path_.c_str()), nullptr);
  // A directory opens, but reading it fails at once.
  EXPECT_EQ(::ParamReadFile(dir_.c_str()), nullptr);
  EXPECT_EQ(open_descriptors(), descriptors);
}

// Refuses each allocation of the call in turn: the call either copes (the
// stream's own buffer may fall back to none) or returns a null pointer, and
// never keeps a block or the file. The text grows at whole lines and inside
// a line longer than one read.
TEST_F(ParamReadFile, RefusedAllocationReleasesWhatWasGathered) {
  const std::string content = lines_of_100(3) + std::string(599, 'a') + "\n" + lines_of_100(1);
  write(content);
  std::vector<std::pair<bool, std::size_t>> refused_by_reader;
  for (int n = 1; n <= AllocationLog::kCapacity; ++n) {
    SCOPED_TRACE(n);
    AllocationLog log;
    log.refuse_at = n;
    const int descriptors = open_descriptors();
    Text text = read_logged(path_.c_str(), log);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(log.live_count, text ? 1 : 0);
    if (text) EXPECT_EQ(text.get(), content);
    if (log.count < n) {
      ASSERT_NE(text, nullptr);
      break;
    }
    const Request& r = log.requests[n - 1];
    if (r.grow || r.bytes == 256) {
      EXPECT_EQ(text, nullptr) << (r.grow ? "realloc " : "malloc ") << r.bytes;
      refused_by_reader.emplace_back(r.grow, r.bytes);
    }
  }
  const std::vector<std::pair<bool, std::size_t>> expected = {
      {false, 256}, {true, 512}, {true, 768}, {true, 1024}};
  EXPECT_EQ(refused_by_reader, expected);
}

}  // namespace
