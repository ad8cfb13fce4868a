// Fuzz target: the write commands and their header comment writer, followed
// by a read back. The first four bytes choose the command, the file, a trace
// that changes the photo while the comments are written, the output options,
// the block's layout and size, and how many of the fields that follow (the
// rest of the input cut at NUL bytes) fill the arrays; the fields left over
// are comment texts. The pixels are drawn from the input's bytes.
//
// The file must hold exactly the magic line, the header comments as the
// writer's rules make them, the size line and the block's samples. Read back
// with "-update", it must give the same samples and, wherever every comment
// line fits the reader's 256-byte line, the elements and comment text that
// the reader's rules make of those lines. Texts go out as UTF-8, less NUL
// characters, and come back decoded, by the rules that header_text.h holds
// and its unit tests pin.
#include <tcl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fake_photo.h"
#include "header_text.h"
#include "lumbrel.h"
#include "memfile.h"

namespace {

using fuzz::finding;

enum class Target { file, full_device, directory };
enum class Trace { none, delete_photo, replace_block };

struct Choice {
  bool pgm;
  Target target;
  Trace trace;
  int options;
  int pixel_size, pattern, row_gap, width, height;
  int elements_a1, elements_a2;
};

// Grey bytes, pixels wider than Tk's, packed colour, and Tk's own size.
constexpr int kPixelSizes[4] = {1, 5, 3, 4};

Choice choice_of(const std::uint8_t* d, std::size_t size) {
  std::uint8_t b[4] = {};
  std::memcpy(b, d, std::min<std::size_t>(size, 4));
  static const Target kTargets[] = {Target::file, Target::file, Target::full_device,
                                    Target::directory};
  static const Trace kTraces[] = {Trace::none, Trace::delete_photo, Trace::replace_block,
                                  Trace::none};
  // Scaled, an image's samples can fill more than one of the chunks that the
  // commands convert Tk's layout into; one input in eight is, as such runs
  // are slow.
  const bool scaled = b[3] >> 5 == 7;
  const int scale_x = scaled ? 13 : 1, scale_y = scaled ? 12 : 1;
  return {static_cast<bool>(b[0] & 1),
          kTargets[b[0] >> 1 & 3],
          kTraces[b[0] >> 3 & 3],
          b[0] >> 5,
          kPixelSizes[b[1] & 3],
          b[1] >> 2 & 7,
          b[1] >> 5,
          (b[2] & 15) * scale_x,
          (b[2] >> 4) * scale_y,
          b[3] & 7,
          b[3] >> 3 & 3};
}

// Channel offsets, taken modulo the pixel size.
constexpr int kPatterns[8][3] = {{0, 1, 2}, {2, 1, 0}, {0, 0, 0}, {1, 2, 3},
                                 {3, 0, 1}, {0, 2, 1}, {1, 1, 1}, {0, 1, 2}};

// The words after the photo name; "-outputs" and "-outp" are output options
// too, and an option as the last word has no array.
std::vector<std::string> option_words(int options) {
  switch (options) {
    case 1:
      return {"-output", "a1"};
    case 2:
      return {"-output", "a1", "-outputs", "a2"};
    case 3:
      return {"-output", "nosuch", "-outp", "a1"};
    case 4:
      return {"-output", "sc"};
    case 5:
      return {"-output", "a2", "-output", "a1", "-output"};
    case 6:
      return {"-out", "a2"};
    default:
      return {};
  }
}

Tcl_Interp* interp_with_tk() {
  Tcl_Interp* interp = Tcl_CreateInterp();
  fuzz::provide_tk(interp);
  return interp;
}

struct Host {
  Tcl_Interp* interp = interp_with_tk();
  fuzz::MemFile file{"write_command"};
  Trace trace = Trace::none;
  bool trace_fired = false;
};

Host& host() {
  static Host* the_host = new Host;
  return *the_host;
}

Tcl_Interp* interp() { return host().interp; }

void eval(const char* script) {
  if (Tcl_Eval(interp(), script) != TCL_OK) finding(Tcl_GetStringResult(interp()));
  Tcl_ResetResult(interp());
}

// A block in the chosen layout, pixels drawn from the input; the bytes end
// with the last sample, so a read past the block shows.
void make_block(fuzz::Photo& photo, int width, int height, int pixel_size, int pattern, int gap,
                const std::uint8_t* data, std::size_t size) {
  Tk_PhotoImageBlock b{};
  b.width = width;
  b.height = height;
  b.pixelSize = pixel_size;
  b.pitch = width * pixel_size + gap;
  int last = 0;
  for (int i = 0; i < 3; ++i)
    last = std::max(last, b.offset[i] = kPatterns[pattern][i] % pixel_size);
  // Alpha lies outside the pixel.
  b.offset[3] = pixel_size;
  // The strategies that write a pixel as it lies read its first bytes up to
  // the last channel, so the span ends there.
  std::size_t span = 0;
  if (width > 0 && height > 0)
    span = static_cast<std::size_t>(height - 1) * b.pitch +
           static_cast<std::size_t>(width - 1) * pixel_size + last + 1;
  std::vector<unsigned char> bytes(span);
  for (std::size_t i = 0, j = 0; i < span; ++i, j = j + 7 < size ? j + 7 : 0)
    bytes[i] = static_cast<unsigned char>(size ? data[j] + i : i);
  photo.set_block(std::move(bytes), b);
}

// Changes the photo while the writer reads an element, once.
int on_trace(void*, Tcl_Interp*, int, Tcl_Obj* const*) {
  Host& h = host();
  if (h.trace_fired) return TCL_OK;
  h.trace_fired = true;
  if (h.trace == Trace::delete_photo) fuzz::delete_photo("p");
  if (h.trace == Trace::replace_block)
    make_block(*fuzz::find_photo("p"), 2, 1, 3, 1, 1, nullptr, 0);
  return TCL_OK;
}

// The comment lines the writer makes: each element that "array names" lists
// for each array of the leading output options, its name cut at the
// spaces of that list, then each line of each comment text. A newline within
// a value begins a comment line of its own, and a final one begins none.
std::string put_continued(std::string_view tcl_text) {
  std::string text;
  lumbrel::encode_utf8(tcl_text, [&](std::string_view bytes) { text.append(bytes); });
  std::string out;
  for (char c : text) {
    if (c == '\0') continue;
    out += c;
    if (c == '\n') out += '#';
  }
  return out;
}

std::string without_last_newline(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text);
}

std::string expected_comments(const std::vector<std::string>& words) {
  std::string out;
  std::size_t i = 0;
  for (; i < words.size() && words[i].compare(0, 4, "-output", 4) == 0; i += 2) {
    // An option as the last word has no array, and no words remain.
    if (i + 1 >= words.size()) return out;
    Tcl_Obj* command = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(command);
    for (const char* w : {"::array", "names", words[i + 1].c_str()})
      Tcl_ListObjAppendElement(nullptr, command, Tcl_NewStringObj(w, -1));
    const int code = Tcl_EvalObjEx(interp(), command, 0);
    Tcl_DecrRefCount(command);
    const std::string names = Tcl_GetStringResult(interp());
    Tcl_ResetResult(interp());
    if (code != TCL_OK) continue;
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end = std::min(names.find(' ', at), names.size());
      const std::string name = names.substr(at, end - at);
      at = end + 1;
      if (const char* value = Tcl_GetVar2(interp(), words[i + 1].c_str(), name.c_str(), 0))
        out += "#" + put_continued(name) + "= " + put_continued(without_last_newline(value)) + "\n";
    }
  }
  for (; i < words.size(); ++i)
    if (!words[i].empty()) out += "#" + put_continued(without_last_newline(words[i])) + "\n";
  return out;
}

std::string expected_samples(const Tk_PhotoImageBlock& b, bool pgm) {
  const int bpp = pgm ? 1 : 3;
  std::string out(static_cast<std::size_t>(b.width) * b.height * bpp, '\0');
  char* at = out.data();
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const unsigned char* p = b.pixelPtr + y * b.pitch + x * b.pixelSize;
      if (pgm)
        *at++ = static_cast<char>((p[b.offset[0]] + p[b.offset[1]] + p[b.offset[2]]) / 3);
      else
        for (int c = 0; c < 3; ++c) *at++ = static_cast<char>(p[b.offset[c]]);
    }
  return out;
}

struct ReadBack {
  std::map<std::string, std::string> elements;
  std::string comments;
  bool known = true;  // false: a line longer than the reader's buffer
};

std::string decoded(std::string_view bytes) {
  std::string out;
  lumbrel::decode_header_text(bytes, [&](std::string_view piece) { out.append(piece); });
  return out;
}

// What the reader makes of the comment lines, each a "#" line of its own.
ReadBack expected_read_back(const std::string& comments) {
  ReadBack r;
  for (std::size_t at = 0; at < comments.size();) {
    const std::size_t nl = comments.find('\n', at);
    const std::string piece = comments.substr(at, nl - at + 1);
    if (piece.size() > 255) r.known = false;
    at = nl + 1;
    const std::size_t start = piece.find_first_not_of(' ', 1);
    const std::size_t eq = piece.find('=', start + 1);
    if (eq == std::string::npos) {
      r.comments += decoded(piece.substr(start));
      continue;
    }
    std::string name = piece.substr(start, eq - start);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string value = piece.substr(eq + 1, piece.size() - eq - 2);
    value.erase(0, value.find_first_not_of(' ') == std::string::npos
                       ? value.size()
                       : value.find_first_not_of(' '));
    r.elements[decoded(name)] = decoded(value);
  }
  return r;
}

int call(int (*command)(void*, Tcl_Interp*, int, const char**),
         const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const int free_fd = fuzz::lowest_free_descriptor();
  const int code = command(nullptr, interp(), static_cast<int>(words.size()), argv.data());
  if (fuzz::lowest_free_descriptor() != free_fd) finding("descriptor left open");
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] != argv[i]) finding("a word was changed");
  return code;
}

void check_read_back(const Choice& ch, const Tk_PhotoImageBlock& b, const std::string& comments) {
  fuzz::create_photo("q");
  eval("unset -nocomplain back");
  const int code = call(ch.pgm ? ReadPGMCmd : ReadPPMCmd,
                        {"readback", "-update", "back", "q", host().file.path()});
  const std::string result = Tcl_GetStringResult(interp());
  Tcl_ResetResult(interp());
  if (code != TCL_OK) finding(("read back: " + result).c_str());
  const fuzz::Photo& q = *fuzz::find_photo("q");
  if (b.width > 0 && b.height > 0) {
    if (q.width() != b.width || q.height() != b.height) finding("read back: size");
    const std::string samples = expected_samples(b, ch.pgm);
    for (int y = 0, i = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        const fuzz::Rgb got = q.pixel(x, y);
        const auto s = [&](int c) { return static_cast<unsigned char>(samples[i + c]); };
        const fuzz::Rgb want = ch.pgm ? fuzz::Rgb{s(0), s(0), s(0)} : fuzz::Rgb{s(0), s(1), s(2)};
        if (!(got == want)) finding("read back: pixel");
        i += ch.pgm ? 1 : 3;
      }
  }
  const ReadBack want = expected_read_back(comments);
  if (!want.known) return;
  if (result != want.comments) finding("read back: comment text");
  if (Tcl_Eval(interp(), "array size back") != TCL_OK) finding("read back: array");
  const std::string count = Tcl_GetStringResult(interp());
  Tcl_ResetResult(interp());
  if (count != std::to_string(want.elements.size())) finding("read back: element count");
  for (const auto& [name, value] : want.elements) {
    const char* got = Tcl_GetVar2(interp(), "back", name.c_str(), 0);
    if (!got || value != got) finding("read back: element");
  }
}

std::vector<std::string> fields_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields;
  if (size <= 4) return fields;
  const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find('\0', at), rest.size());
    fields.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  Tcl_FindExecutable((*argv)[0]);
  Tcl_CreateObjCommand(interp(), "photo_trace", on_trace, nullptr, nullptr);
  if (!std::freopen("/dev/null", "w", stdout)) finding("cannot silence standard output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Choice ch = choice_of(data, size);
  Host& h = host();
  eval("unset -nocomplain a1 a2 sc back ::errorInfo ::errorCode; array set a2 {}; set sc 5");

  // The arrays take name and value pairs from the fields; the rest are texts.
  const std::vector<std::string> fields = fields_of(data, size);
  std::size_t next = 0;
  for (const auto& [array, count] : {std::pair{"a1", ch.elements_a1}, {"a2", ch.elements_a2}})
    for (int i = 0; i < count && next + 1 < fields.size(); ++i, next += 2)
      Tcl_SetVar2(interp(), array, fields[next].c_str(), fields[next + 1].c_str(), 0);
  std::vector<std::string> words = option_words(ch.options);
  words.insert(words.end(), fields.begin() + static_cast<std::ptrdiff_t>(next), fields.end());

  fuzz::Photo& p = fuzz::create_photo("p");
  make_block(p, ch.width, ch.height, ch.pixel_size, ch.pattern, ch.row_gap, data, size);
  const std::string comments = expected_comments(words);

  h.trace = ch.trace;
  h.trace_fired = false;
  if (ch.trace != Trace::none) eval("trace add variable a1 read photo_trace");

  const char* file = ch.target == Target::file          ? h.file.path()
                     : ch.target == Target::full_device ? "/dev/full"
                                                        : "/";
  h.file.fill("stale", 5);
  std::vector<std::string> all = {ch.pgm ? "writepgm" : "writeppm", file, "p"};
  all.insert(all.end(), words.begin(), words.end());
  const int code = call(ch.pgm ? WritePGMCmd : WritePPMCmd, all);
  const std::string result = Tcl_GetStringResult(interp());
  Tcl_ResetResult(interp());

  const std::string magic = ch.pgm ? "P5\n" : "P6\n";
  if (ch.target == Target::directory) {
    // The text is Tcl's own, which differs between Tcl versions.
    if (code != TCL_ERROR || result != std::string("/: ") + Tcl_ErrnoMsg(EISDIR))
      finding("directory: message");
  } else if (h.trace == Trace::delete_photo && h.trace_fired) {
    if (code != TCL_ERROR || result != "unknown photo window \"p\"") finding("deleted: message");
    if (ch.target == Target::file && h.file.contents() != magic + comments)
      finding("deleted: the file holds more than the header comments");
  } else if (ch.target == Target::full_device) {
    if (code != TCL_ERROR || result != "write error on /dev/full") finding("full: message");
  } else {
    if (code != TCL_OK || !result.empty()) finding(("write: " + result).c_str());
    const Tk_PhotoImageBlock b = p.block();
    const std::string want = magic + comments + std::to_string(b.width) + " " +
                             std::to_string(b.height) + "\n255\n" + expected_samples(b, ch.pgm);
    if (h.file.contents() != want) finding("written file");
    check_read_back(ch, b, comments);
  }
  eval("catch {trace remove variable a1 read photo_trace}; unset -nocomplain a1 a2 sc back");
  fuzz::delete_all_photos();
  return 0;
}
