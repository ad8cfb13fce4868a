// Fuzz target: the parameter-file routines. The first byte chooses the line
// buffer size for ParamFgets, the second how names are cut from the text;
// the rest is the file. ParamReadFile reads it by name and ParamFgets walks
// it with a buffer that ends where its allocation ends; both are compared
// with a plain reading of their rules. ParamGetVal looks names up in the
// text and in the raw file, and every value it returns must lie inside the
// text it searched, where a line-by-line lookup finds it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumbrel.h"
#include "memfile.h"

namespace {

using fuzz::finding;

fuzz::MemFile& input() {
  static fuzz::MemFile* file = new fuzz::MemFile("param_file");
  return *file;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_line(const char* piece) {
  const std::size_t n = std::strlen(piece);
  return n > 0 && piece[n - 1] == '\n';
}

// The data-line rules of the line reader, for one call.
char* reference_fgets(char* line, int len, std::FILE* fp) {
  if (len < 2) return nullptr;
  bool incomment = false;
  while (std::fgets(line, len, fp)) {
    if (incomment) {
      incomment = !ends_line(line);
      continue;
    }
    char* first = line;
    while (is_blank(*first)) ++first;
    if (*first == '\0' || *first == '\n') continue;
    if (*first != '#') return first;
    incomment = !ends_line(line);
  }
  return nullptr;
}

// The whole file: every data line less its leading blanks, a data line that
// fills the 256-byte buffer taken on to its end as it stands.
std::optional<std::string> reference_read_file(const char* path) {
  std::FILE* fp = std::fopen(path, "r");
  if (!fp) return std::nullopt;
  char line[256];
  std::optional<std::string> text;
  while (const char* data = reference_fgets(line, sizeof line, fp)) {
    text = text.value_or("") + data;
    while (std::strlen(line) == 255 && line[254] != '\n' && std::fgets(line, sizeof line, fp))
      *text += line;
  }
  std::fclose(fp);
  return text;
}

// Line by line: the first line that begins with the name, followed by a
// space or "=", gives its value past every such separator.
std::optional<std::size_t> reference_lookup(std::string_view env, std::string_view name) {
  for (std::size_t start = 0;;) {
    const std::size_t nl = env.find('\n', start);
    const std::string_view line = env.substr(start, nl == env.npos ? env.npos : nl - start);
    if (line.size() > name.size() && line.starts_with(name) &&
        (line[name.size()] == ' ' || line[name.size()] == '=')) {
      std::size_t at = name.size();
      while (at < line.size() && (line[at] == ' ' || line[at] == '=')) ++at;
      return start + at;
    }
    if (nl == env.npos) return std::nullopt;
    start = nl + 1;
  }
}

void check_lookup(const char* env, const std::string& name) {
  const char* got = ParamGetVal(env, name.c_str());
  const std::size_t size = std::strlen(env);
  if (got && (got < env || got > env + size)) finding("ParamGetVal: value outside the text");
  const std::optional<std::size_t> want = reference_lookup(std::string_view(env, size), name);
  if (!got != !want || (got && static_cast<std::size_t>(got - env) != *want))
    finding("ParamGetVal: value");
}

// Names cut from the text: the start of each line up to a separator, and a
// stretch of a length the input chooses, which may run across lines.
std::vector<std::string> names_in(const std::string& text, unsigned cut) {
  std::vector<std::string> names = {"", "a", "=", " "};
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size() && lines < 16; ++lines) {
    const std::size_t nl = std::min(text.find('\n', start), text.size());
    const std::size_t sep = std::min(text.find_first_of(" =\n", start), text.size());
    names.push_back(text.substr(start, sep - start));
    names.push_back(text.substr(start, cut % 16));
    start = nl + 1;
  }
  return names;
}

void check_read_file(unsigned cut) {
  const char* path = input().path();
  const int free_fd = fuzz::lowest_free_descriptor();
  const std::unique_ptr<char, decltype(&std::free)> text(ParamReadFile(path), &std::free);
  if (fuzz::lowest_free_descriptor() != free_fd) finding("ParamReadFile: descriptor left open");
  const std::optional<std::string> want = reference_read_file(path);
  if (!text != !want || (text && *want != text.get())) finding("ParamReadFile: text");
  if (!text) return;
  for (std::size_t at = 0; at < want->size(); at = want->find('\n', at) + 1) {
    if (is_blank((*want)[at])) finding("ParamReadFile: a line begins with a blank");
    if (want->find('\n', at) == std::string::npos) break;
  }
  for (const std::string& name : names_in(*want, cut)) check_lookup(text.get(), name);
}

void check_fgets(int len) {
  const std::unique_ptr<char, decltype(&std::free)> line(
      static_cast<char*>(std::malloc(len > 0 ? len : 1)), &std::free);
  std::string want_line(std::max(len, 1), '\0');
  std::FILE* a = std::fopen(input().path(), "r");
  std::FILE* b = std::fopen(input().path(), "r");
  if (!a || !b) finding("cannot open the input");
  for (;;) {
    char* got = ParamFgets(line.get(), len, a);
    const char* want = reference_fgets(want_line.data(), len, b);
    if (!got != !want) finding("ParamFgets: end of input");
    if (std::ftell(a) != std::ftell(b)) finding("ParamFgets: stream position");
    if (!got) break;
    if (got < line.get() || got >= line.get() + len) finding("ParamFgets: outside the buffer");
    if (std::strcmp(line.get(), want_line.data()) != 0 ||
        got - line.get() != want - want_line.data())
      finding("ParamFgets: line");
  }
  std::fclose(a);
  std::fclose(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int len = size > 0 ? static_cast<int>(data[0]) - 2 : 256;
  const unsigned cut = size > 1 ? data[1] : 0;
  const std::string bytes =
      size > 2 ? std::string(reinterpret_cast<const char*>(data) + 2, size - 2) : std::string();
  input().fill(bytes.data(), bytes.size());
  check_read_file(cut);
  check_fgets(len);
  // Any text of lines, not only one that ParamReadFile made.
  for (const std::string& name : names_in(bytes.c_str(), cut)) check_lookup(bytes.c_str(), name);
  check_lookup("", "");
  if (ParamGetVal(nullptr, "a") || ParamGetVal("a b\n", nullptr)) finding("ParamGetVal: null");
  return 0;
}
