// Owners for the C resources the routines hold, so that every early return
// closes its stream and frees its memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lumbrel {

struct CloseStream {
  void operator()(std::FILE* fp) const noexcept { std::fclose(fp); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

struct FreeMemory {
  void operator()(void* p) const noexcept { std::free(p); }
};
template <class T>
using Memory = std::unique_ptr<T, FreeMemory>;

}  // namespace lumbrel
