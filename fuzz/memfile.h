// The fuzz input as a file the library opens by name: one memory file per
// process, refilled for each run and named by its /proc/self/fd path. It is
// a regular file, as the files the commands read usually are.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class MemFile {
 public:
  explicit MemFile(const char* name) : fd_(memfd_create(name, 0)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  ~MemFile() { close(fd_); }

  const char* path() const { return path_.c_str(); }

  void fill(const void* data, std::size_t size) const {
    if (ftruncate(fd_, 0) != 0 ||
        (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))) {
      std::perror("memfd write");
      std::abort();
    }
  }

  std::string contents() const {
    std::string bytes;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, chunk, sizeof chunk, at);
      if (n <= 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
  std::string path_;
};

// The lowest descriptor not in use: a stream that a run leaves open takes it.
inline int lowest_free_descriptor() {
  const int fd = dup(0);
  if (fd >= 0) close(fd);
  return fd;
}

// Reports a finding the sanitizers cannot see, and stops the run there.
[[noreturn]] inline void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace fuzz
