// The bytes of an image as the format reads them: a byte array held in
// memory, or a channel read through a buffer of the caller's. Either way
// the reader sees a window of bytes that it widens on demand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host_tcl.h"

namespace lumbrel::photoformat {

class Input {
 public:
  // The bytes of a byte array, all there from the start.
  Input(const unsigned char* bytes, std::size_t size)
      : begin_(bytes), cur_(bytes), end_(bytes + size), remaining_(static_cast<long long>(size)) {}

  // A channel at its start, read through buffer.
  Input(const TclStubs& tcl, Tcl_Channel chan, unsigned char* buffer, std::size_t capacity)
      : tcl_(&tcl),
        chan_(chan),
        buffer_(buffer),
        capacity_(capacity),
        begin_(buffer),
        cur_(buffer),
        end_(buffer),
        start_(tcl.tcl_Tell(chan)),
        remaining_(measure(tcl, chan)) {}

  const unsigned char* data() const { return cur_; }
  std::size_t available() const { return static_cast<std::size_t>(end_ - cur_); }

  // Whether at least n bytes, no more than the buffer holds, lie ahead.
  bool ensure(std::size_t n) {
    if (available() >= n) return true;
    if (!chan_) return false;
    const std::size_t kept = available();
    std::memmove(buffer_, cur_, kept);
    cur_ = buffer_;
    end_ = buffer_ + kept;
    while (available() < n) {
      // The window starts at the buffer now, so its end is writable.
      char* fill = reinterpret_cast<char*>(buffer_ + available());
      const TclSize got =
          tcl_->tcl_Read(chan_, fill, static_cast<TclSize>(capacity_ - available()));
      if (got <= 0) return false;
      end_ += got;
    }
    return true;
  }

  void consume(std::size_t n) {
    cur_ += n;
    consumed_ += static_cast<long long>(n);
  }

  // The next byte, or EOF at the end of the input.
  int peek() { return ensure(1) ? *cur_ : EOF; }
  int get() {
    const int c = peek();
    if (c != EOF) consume(1);
    return c;
  }

  // Passes n bytes; false when the input ends first.
  bool skip(long long n) {
    while (n > 0) {
      if (!ensure(1)) return false;
      const std::size_t k =
          n < static_cast<long long>(available()) ? static_cast<std::size_t>(n) : available();
      consume(k);
      n -= static_cast<long long>(k);
    }
    return true;
  }

  // The next n bytes where they lie, for bytes in memory: null for a
  // channel or when fewer remain.
  const unsigned char* take(std::size_t n) {
    if (chan_ || available() < n) return nullptr;
    const unsigned char* at = cur_;
    consume(n);
    return at;
  }

  // Copies the next n bytes to out, those past the window straight from
  // the channel; false when the input ends first.
  bool read_into(unsigned char* out, std::size_t n) {
    const std::size_t first = n < available() ? n : available();
    std::memcpy(out, cur_, first);
    consume(first);
    for (std::size_t got = first; got < n;) {
      if (!chan_) return false;
      const TclSize read =
          tcl_->tcl_Read(chan_, reinterpret_cast<char*>(out + got), static_cast<TclSize>(n - got));
      if (read <= 0) return false;
      got += static_cast<std::size_t>(read);
      consumed_ += read;
    }
    return true;
  }

  bool in_memory() const { return !chan_; }

  // Whether rewind works: for bytes in memory and channels that seek.
  bool can_rewind() const { return !chan_ || remaining_ >= 0; }

  // Goes back to where offset bytes had been read.
  bool rewind(long long offset) {
    if (!can_rewind() || offset > consumed_) return false;
    if (chan_) {
      if (tcl_->tcl_Seek(chan_, start_ + offset, SEEK_SET) < 0) return false;
      cur_ = end_ = buffer_;
    } else {
      cur_ = begin_ + offset;
    }
    consumed_ = offset;
    return true;
  }

  // Bytes read so far.
  long long consumed() const { return consumed_; }
  // Bytes that lie ahead, or -1 when the input cannot tell (a stream).
  long long remaining() const { return remaining_ < 0 ? -1 : remaining_ - consumed_; }

 private:
  // The channel's size, or -1 for a channel that cannot seek or says it
  // is empty, as files under /proc do whatever they hold.
  static long long measure(const TclStubs& tcl, Tcl_Channel chan) {
    const Tcl_WideInt at = tcl.tcl_Tell(chan);
    if (at < 0) return -1;
    const Tcl_WideInt size = tcl.tcl_Seek(chan, 0, SEEK_END);
    if (tcl.tcl_Seek(chan, at, SEEK_SET) != at || size <= 0) return -1;
    return static_cast<long long>(size - at);
  }

  const TclStubs* tcl_ = nullptr;
  Tcl_Channel chan_ = nullptr;
  unsigned char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  const unsigned char* begin_;
  const unsigned char* cur_;
  const unsigned char* end_;
  Tcl_WideInt start_ = 0;  // where the channel was at the start
  long long remaining_;
  long long consumed_ = 0;
};

}  // namespace lumbrel::photoformat
