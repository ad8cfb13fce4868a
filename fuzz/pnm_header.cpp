// Fuzz target: the PNM header utilities. The first two bytes choose the
// comment capacity and the line buffer size, the third a few switches; the
// rest is the stream. PnmReadHeader and a run of PnmFgets calls are compared
// with a plain reading of their rules over a second stream, with the
// comment buffer and the line buffer ending where their allocations end, so
// that a one-byte overrun shows. PnmPutComment then writes a copy of the
// stream's text.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lumbrel.h"
#include "memfile.h"

namespace {

using fuzz::finding;

using Block = std::unique_ptr<char, decltype(&std::free)>;

// Exactly size bytes (at least one), so that the first byte past them is
// outside the allocation.
Block exact(int size) {
  return Block(static_cast<char*>(std::malloc(size > 0 ? size : 1)), &std::free);
}

fuzz::MemFile& input() {
  static fuzz::MemFile* file = new fuzz::MemFile("pnm_header");
  return *file;
}

// A stream over the input, of which there may be several at a time.
struct Stream {
  std::FILE* fp;
  Stream() : fp(std::fopen(input().path(), "rb")) {
    if (!fp) finding("cannot open the input");
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { std::fclose(fp); }
};

bool ends_line(const char* piece) {
  const std::size_t n = std::strlen(piece);
  return n > 0 && piece[n - 1] == '\n';
}

// The line reader's rules, step by step.
char* reference_fgets(char* line, int len, std::FILE* fp, char* cmts, int clen) {
  // With room for no character every read would give an empty piece.
  if (len < 2) return nullptr;
  char* end = cmts ? cmts + std::strlen(cmts) : nullptr;
  bool incomment = false;
  while (std::fgets(line, len, fp)) {
    const int l = static_cast<int>(std::strlen(line));
    const char* shown;
    if (incomment) {
      shown = line;
    } else if (line[0] == '#') {
      shown = line + 1;
      while (*shown == ' ') ++shown;
    } else if (line[0] == '\n') {
      continue;
    } else {
      return line;
    }
    if (end && l < clen) {
      std::strcpy(end, shown);
      end += std::strlen(shown);
      clen -= l;
    }
    incomment = !ends_line(line);
  }
  return nullptr;
}

// "%d" with a value that must fit an int.
bool reference_scan(const char*& text, int& value) {
  char* stop;
  errno = 0;
  const long v = std::strtol(text, &stop, 10);
  if (stop == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  // strtol takes "0x" for hexadecimal only with base 16, and nothing else
  // that "%d" refuses.
  value = static_cast<int>(v);
  text = stop;
  return true;
}

int reference_read_header(std::FILE* fp, int* wp, int* hp, int* pmax, char* cmts, int clen) {
  if (cmts) *cmts = '\0';
  char line[256];
  auto next = [&]() {
    char* got = reference_fgets(line, sizeof line, fp, cmts, clen);
    if (cmts) {
      const int gathered = static_cast<int>(std::strlen(cmts));
      cmts += gathered;
      clen -= gathered;
    }
    return got;
  };
  if (!next() || line[0] != 'P') return 0;
  const int type = static_cast<signed char>(line[1]);
  int value;
  if (!next()) return 0;
  const char* text = line;
  if (!reference_scan(text, value)) return 0;
  *wp = value;
  if (!reference_scan(text, value)) return 0;
  *hp = value;
  if (!next()) return 0;
  text = line;
  if (!reference_scan(text, value)) return 0;
  *pmax = value;
  return type;
}

struct Choice {
  int clen;
  int len;
  bool drop_comments;
  bool failing_stream;
};

Choice choice_of(const std::uint8_t* data, std::size_t size) {
  const unsigned a = size > 0 ? data[0] : 0, b = size > 1 ? data[1] : 0, c = size > 2 ? data[2] : 0;
  Choice ch;
  ch.clen = static_cast<int>(a) - 8;
  if (c & 1) ch.clen *= 16;
  ch.len = static_cast<int>(b);
  ch.drop_comments = c & 2;
  ch.failing_stream = c & 4;
  return ch;
}

void check_header(const Choice& ch) {
  const Block cmts = exact(ch.clen);
  std::string want_cmts(ch.clen > 0 ? ch.clen : 1, '\0');
  char* got_text = ch.drop_comments ? nullptr : cmts.get();
  char* want_text = ch.drop_comments ? nullptr : want_cmts.data();
  int got[3] = {-7, -7, -7}, want[3] = {-7, -7, -7};
  const Stream a, b;
  const int type = PnmReadHeader(a.fp, &got[0], &got[1], &got[2], got_text, ch.clen);
  const int want_type =
      reference_read_header(b.fp, &want[0], &want[1], &want[2], want_text, ch.clen);
  if (type != want_type) finding("PnmReadHeader: type");
  for (int i = 0; i < 3; ++i)
    if (got[i] != want[i]) finding("PnmReadHeader: a value");
  if (got_text && std::strcmp(got_text, want_text) != 0) finding("PnmReadHeader: comments");
  if (std::ftell(a.fp) != std::ftell(b.fp)) finding("PnmReadHeader: stream position");
}

void check_lines(const Choice& ch) {
  const int size = ch.clen > 0 ? ch.clen : 1;
  const Block cmts = exact(size);
  const Block line = exact(ch.len);
  std::string want_cmts(size, '\0');
  std::string want_line(ch.len > 0 ? ch.len : 1, '\0');
  *cmts = '\0';
  const Stream a, b;
  for (int call = 0; call < 64; ++call) {
    // The caller passes the room left after the text, or less.
    const int used = static_cast<int>(std::strlen(want_cmts.data()));
    const int room = std::min(ch.clen, size - used);
    char* got_text = ch.drop_comments ? nullptr : cmts.get();
    char* want_text = ch.drop_comments ? nullptr : want_cmts.data();
    char* got = PnmFgets(line.get(), ch.len, a.fp, got_text, room);
    char* want = reference_fgets(want_line.data(), ch.len, b.fp, want_text, room);
    if ((got == nullptr) != (want == nullptr)) finding("PnmFgets: end of input");
    if (got && got != line.get()) finding("PnmFgets: another buffer");
    if (got && std::strcmp(got, want) != 0) finding("PnmFgets: line");
    if (got_text && std::strcmp(got_text, want_text) != 0) finding("PnmFgets: comments");
    if (std::ftell(a.fp) != std::ftell(b.fp)) finding("PnmFgets: stream position");
    if (!got) return;
  }
}

// What PnmPutComment writes for a text, and the text as it leaves it.
void check_put_comment(const std::string& bytes, const Choice& ch) {
  const std::string text(bytes.c_str());
  std::string want_out, want_cut = text;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = std::min(text.find('\n', at), text.size());
    want_out += "#" + text.substr(at, nl - at) + "\n";
    if (nl < text.size()) want_cut[nl] = '\0';
    at = nl + 1;
  }
  const Block arg = exact(static_cast<int>(text.size()) + 1);
  std::memcpy(arg.get(), text.c_str(), text.size() + 1);

  if (ch.failing_stream) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) return;
    setvbuf(full, nullptr, _IONBF, 0);
    const int r = PnmPutComment(full, arg.get());
    std::fclose(full);
    if (r != (text.empty() ? 0 : -1)) finding("PnmPutComment: result on a full device");
    // Cut up to the first line only: nothing after the failed write is touched.
    const std::size_t first = std::min(text.find('\n'), text.size());
    if (std::memcmp(arg.get(), want_cut.data(), std::min(first + 1, text.size())) != 0 ||
        (first + 1 < text.size() &&
         std::memcmp(arg.get() + first + 1, text.data() + first + 1, text.size() - first - 1)))
      finding("PnmPutComment: text after a failed write");
    return;
  }
  char* out = nullptr;
  std::size_t out_size = 0;
  std::FILE* sink = open_memstream(&out, &out_size);
  if (!sink) finding("open_memstream");
  const int r = PnmPutComment(sink, arg.get());
  std::fclose(sink);
  const std::string written(out, out_size);
  std::free(out);
  if (r != 0) finding("PnmPutComment: result");
  if (written != want_out) finding("PnmPutComment: lines");
  if (std::memcmp(arg.get(), want_cut.data(), text.size() + 1) != 0)
    finding("PnmPutComment: text as left");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Choice ch = choice_of(data, size);
  const std::string bytes =
      size > 3 ? std::string(reinterpret_cast<const char*>(data) + 3, size - 3) : std::string();
  input().fill(bytes.data(), bytes.size());
  check_header(ch);
  check_lines(ch);
  check_put_comment(bytes, ch);
  return 0;
}
