// Reader of whole parameter files: the data lines, less their leading
// blanks, gathered into one text that the caller releases with free().
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lumbrel.h"
#include "owned.h"

namespace {

constexpr int kLineBytes = 256;
constexpr std::size_t kGrowth = 256;

// The text grows by a fixed step and its end is kept, so that appending a
// line costs only the line.
struct ParamText {
  lumbrel::Memory<char> block;
  std::size_t size = 0;
  std::size_t used = 0;
  char* insert = nullptr;
};

// Makes room for length more characters and the terminating NUL. A length
// below kGrowth needs at most one step, since used + 1 <= size always holds.
// False when memory runs out; what was gathered stays owned by text.
bool make_room(ParamText& text, std::size_t length) {
  if (!text.block) {
    text.block.reset(static_cast<char*>(std::malloc(kGrowth)));
    if (!text.block) return false;
    text.size = kGrowth;
    text.insert = text.block.get();
    *text.insert = '\0';
  }
  if (text.used + length < text.size) return true;
  char* grown = static_cast<char*>(std::realloc(text.block.get(), text.size + kGrowth));
  if (!grown) return false;
  text.block.release();
  text.block.reset(grown);
  text.size += kGrowth;
  // realloc may have moved the text.
  text.insert = grown + text.used;
  return true;
}

bool append(ParamText& text, std::string_view piece) {
  if (!make_room(text, piece.size())) return false;
  std::memcpy(text.insert, piece.data(), piece.size());
  text.insert += piece.size();
  *text.insert = '\0';
  text.used += piece.size();
  return true;
}

// A piece that fills the buffer without a newline is the start of a longer
// line.
bool cut_short(std::string_view piece) {
  return piece.size() == kLineBytes - 1 && piece.back() != '\n';
}

// Appends the rest of a data line that did not fit one read. It is taken as
// it stands: neither leading blanks nor a "#" at the cut mean anything
// there. False when memory runs out.
bool append_rest_of_line(ParamText& text, char* line, std::FILE* fp) {
  while (cut_short(line) && std::fgets(line, kLineBytes, fp))
    if (!append(text, line)) return false;
  return true;
}

}  // namespace

// A file without a data line yields a null pointer, never an empty text; so
// do a null filename, a file that cannot be opened and a lack of memory. A
// read error ends the file: what was read by then is returned.
extern "C" LUMBREL_API char* ParamReadFile(const char* filename) noexcept {
  if (!filename) return nullptr;
  const lumbrel::Stream fp(std::fopen(filename, "r"));
  if (!fp) return nullptr;
  char line[kLineBytes];
  ParamText text;
  while (const char* data = ParamFgets(line, kLineBytes, fp.get())) {
    if (!append(text, data) || !append_rest_of_line(text, line, fp.get())) return nullptr;
  }
  return text.block.release();
}
