// The main of the GoogleTest executables: their tests run under the same
// limit on the size of the files they write as every other test, so that a
// fault that writes without end fails its test in seconds instead of
// filling the disk. A write past the limit fails with EFBIG, as on a full
// disk, instead of killing the test before it can report and clean up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv) {
  constexpr rlim_t kLimit = LUMBREL_TEST_FILE_SIZE_LIMIT;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kLimit) {
    limit.rlim_cur = limit.rlim_max = kLimit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      std::perror("setrlimit");
      return 1;
    }
  }
  signal(SIGXFSZ, SIG_IGN);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
