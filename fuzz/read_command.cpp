// Fuzz target: the read commands end to end, on a file the command opens by
// name. The first byte chooses the command, its options and the variable
// that "-update" names (an array, a scalar, or none); the second a trace on
// that array which, at each assignment, deletes the photo, replaces it with
// a new one of its name, or destroys the main window, and whether the bytes
// come from a regular file or through a pipe; the rest is the file.
//
// A run with options or a trace is checked against a plain read of the same
// file without a trace: the same comments, elements and outcome, and pixels
// that are the plain ones subsampled, magnified and placed at the offset,
// unless the options made the image too large. Where a trace took the photo
// away (it runs only when the header sets an element) and the header is good
// and the image not empty, the read fails with the comment text and the
// command's not-found message instead; a replaced photo holds the image. A
// line reader pass with a buffer of a size chosen by the first byte follows.
// Read through a pipe without a trace, the bytes must give what they give
// from a regular file: the same comments, elements and outcome, and the same
// photo when the read succeeds. Nothing may leave a descriptor open.
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fake_photo.h"
#include "lumbrel.h"
#include "memfile.h"

namespace {

using fuzz::finding;

enum class Update { none, array, scalar, filled_array };
enum class Trace { none, delete_photo, replace_photo, destroy_main_window };

struct Options {
  bool pgm = false;
  Update update = Update::none;
  std::vector<std::string> update_words;    // "-update" and its variable
  std::vector<std::string> geometry_words;  // zoom and decimation
  int zoom_x = 1, zoom_y = 1, dec_x = 1, dec_y = 1;
  int x = 0, y = 0;
  bool offset = false;
  int line_len = 256;  // for the line reader pass
  Trace trace = Trace::none;
  bool pipe = false;
};

// The zoom (bits 3 and 4 of the first byte) and the decimation (bits 5 to
// 7); "-z 1 1" and "-decimate 1 1" also place the image at an offset, the
// decimation's if both do.
struct Geometry {
  const char* words;
  int factor_x, factor_y;
  bool offset;
  int x, y;
};

constexpr Geometry kZooms[] = {
    {"", 1, 1, false, 0, 0},
    {"-zoom 2 3", 2, 3, false, 0, 0},
    {"-z 1 1", 1, 1, true, 3, 2},
    {"-zoom 1000 1000", 1000, 1000, false, 0, 0},
};

constexpr Geometry kDecimations[] = {
    {"", 1, 1, false, 0, 0},
    {"-decimate 2 2", 2, 2, false, 0, 0},
    {"-d 3 1", 3, 1, false, 0, 0},
    {"-dec 1 3", 1, 3, false, 0, 0},
    {"-decimate 7 5", 7, 5, false, 0, 0},
    {"-decimate 1 70000", 1, 70000, false, 0, 0},
    {"-decimate 70000 1", 70000, 1, false, 0, 0},
    {"-decimate 1 1", 1, 1, true, 1, 0},
};

constexpr const char* kUpdates[] = {"", "-update arr", "-update sc", "-u arr"};

void split_into(std::vector<std::string>& words, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
}

// The trace takes bits 0 and 1 of the second byte, the pipe bit 2; the rest
// of it is unused.
Options options_of(unsigned char b, unsigned char t) {
  Options o;
  o.pgm = b & 1;
  o.update = static_cast<Update>(b >> 1 & 3);
  split_into(o.update_words, kUpdates[b >> 1 & 3]);
  const Geometry& zoom = kZooms[b >> 3 & 3];
  const Geometry& dec = kDecimations[b >> 5];
  split_into(o.geometry_words, zoom.words);
  split_into(o.geometry_words, dec.words);
  o.zoom_x = zoom.factor_x;
  o.zoom_y = zoom.factor_y;
  o.dec_x = dec.factor_x;
  o.dec_y = dec.factor_y;
  for (const Geometry* g : {&zoom, &dec}) {
    if (!g->offset) continue;
    o.offset = true;
    o.x = g->x;
    o.y = g->y;
  }
  o.line_len = 2 + b % 61;
  if (o.update == Update::array || o.update == Update::filled_array)
    o.trace = static_cast<Trace>(t & 3);
  o.pipe = t & 4;
  return o;
}

Tcl_Interp* interp_with_tk() {
  Tcl_Interp* interp = Tcl_CreateInterp();
  fuzz::provide_tk(interp);
  return interp;
}

struct Host {
  Tcl_Interp* interp = interp_with_tk();
  fuzz::MemFile file{"read_command"};
  Trace trace = Trace::none;
  std::string photo;  // the photo of the read under way
  bool trace_fired = false;
};

Host& host() {
  static Host* the_host = new Host;
  return *the_host;
}

Tcl_Interp* interp() { return host().interp; }

// The input's bytes through a pipe, named by its /proc/self/fd path, which
// the command opens as it opens a file: a thread writes them and ends the
// stream. The command may stop reading early; the writer then fails on the
// closed pipe and ends too.
class PipeFeed {
 public:
  explicit PipeFeed(std::string bytes) : bytes_(std::move(bytes)) {
    if (pipe(fds_) != 0) finding("cannot make a pipe");
    path_ = "/proc/self/fd/" + std::to_string(fds_[0]);
    writer_ = std::thread([this] {
      for (std::size_t at = 0; at < bytes_.size();) {
        const ssize_t n = write(fds_[1], bytes_.data() + at, bytes_.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fds_[1]);
    });
  }
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;
  ~PipeFeed() {
    close(fds_[0]);
    writer_.join();
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string bytes_;
  int fds_[2];
  std::string path_;
  std::thread writer_;
};

std::string eval(const char* script) {
  if (Tcl_Eval(interp(), script) != TCL_OK) finding(Tcl_GetStringResult(interp()));
  std::string result = Tcl_GetStringResult(interp());
  Tcl_ResetResult(interp());
  return result;
}

// The variables as each run begins: "sc" a scalar, so that assignments into
// it fail with Tcl's message; "arr" absent or holding one element.
void reset_variables(Update update) {
  eval("unset -nocomplain arr sc ::errorInfo ::errorCode");
  if (update == Update::scalar) eval("set sc 5");
  if (update == Update::filled_array) eval("set arr(old) 1");
}

// What a script's write trace on the "-update" array may do to the photo
// that the read is filling.
int on_assignment(void*, Tcl_Interp*, int, Tcl_Obj* const*) {
  Host& h = host();
  h.trace_fired = true;
  switch (h.trace) {
    case Trace::none:
      break;
    case Trace::delete_photo:
      fuzz::delete_photo(h.photo);
      break;
    case Trace::replace_photo:
      fuzz::delete_photo(h.photo);
      fuzz::create_photo(h.photo);
      break;
    case Trace::destroy_main_window:
      fuzz::destroy_main_window();
      break;
  }
  return TCL_OK;
}

struct Outcome {
  int code;
  std::string result;
  std::string elements;
  bool trace_fired;
  std::string file;  // the word that named the file
};

// With or without the zoom, decimation and offset, and with or without the
// trace, from the file or through a pipe; "-update" is always given as the
// options say.
Outcome read_into(const char* photo, const Options& o, bool with_options, Trace trace,
                  bool through_pipe) {
  reset_variables(o.update);
  // Taken before the pipe is made, whose writer closes its end at any time.
  const int free_fd = fuzz::lowest_free_descriptor();
  std::unique_ptr<PipeFeed> feed;
  if (through_pipe) feed = std::make_unique<PipeFeed>(host().file.contents());
  const std::string file = feed ? feed->path() : host().file.path();
  Host& h = host();
  h.trace = trace;
  h.photo = photo;
  h.trace_fired = false;
  if (trace != Trace::none) eval("trace add variable arr write on_assignment");
  std::vector<std::string> words = {o.pgm ? "readpgm" : "readppm"};
  words.insert(words.end(), o.update_words.begin(), o.update_words.end());
  if (with_options) words.insert(words.end(), o.geometry_words.begin(), o.geometry_words.end());
  words.insert(words.end(), {photo, file});
  if (with_options && o.offset)
    words.insert(words.end(), {std::to_string(o.x), std::to_string(o.y)});
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const std::vector<std::string> kept = words;

  const int code = (o.pgm ? ReadPGMCmd : ReadPPMCmd)(nullptr, interp(),
                                                     static_cast<int>(words.size()), argv.data());
  feed.reset();
  if (fuzz::lowest_free_descriptor() != free_fd) finding("descriptor left open");
  if (code != TCL_OK && code != TCL_ERROR) finding("neither TCL_OK nor TCL_ERROR");
  for (std::size_t i = 0; i < words.size(); ++i)
    if (kept[i] != argv[i]) finding("a word was changed");
  Outcome out{code, Tcl_GetStringResult(interp()), {}, h.trace_fired, file};
  Tcl_ResetResult(interp());
  if (trace != Trace::none) {
    eval("trace remove variable arr write on_assignment");
    fuzz::restore_main_window();
  }
  out.elements = eval("if {[array exists arr]} {lsort -stride 2 [array get arr]}");
  return out;
}

enum class Kind { ok, not_suitable, too_short, too_large, no_memory, other };

// The comment text in front of the message, and what kind the message is.
Kind split(const Outcome& out, std::string& comments) {
  comments = out.result;
  if (out.code == TCL_OK) return Kind::ok;
  const std::string& file = out.file;
  const struct {
    std::string tail;
    Kind kind;
  } kMessages[] = {
      {file + ": not a suitable raw PPM file", Kind::not_suitable},
      {file + ": not a suitable raw PGM file", Kind::not_suitable},
      {file + ": too short or read error", Kind::too_short},
      {file + ": image too large", Kind::too_large},
      {fuzz::kNoMemory, Kind::no_memory},
  };
  for (const auto& m : kMessages) {
    if (std::string_view(comments).ends_with(m.tail)) {
      comments.resize(comments.size() - m.tail.size());
      return m.kind;
    }
  }
  return Kind::other;
}

long long ceil_div(long long a, long long b) { return (a + b - 1) / b; }

// The photo read with options holds the plain read's pixels, subsampled,
// magnified and placed at the offset.
void compare_pixels(const fuzz::Photo& placed, const fuzz::Photo& plain, const Options& o) {
  if (plain.width() == 0) {
    if (placed.width() != 0 || placed.height() != 0) finding("an empty image changed the photo");
    return;
  }
  const long long zw = ceil_div(plain.width(), o.dec_x) * o.zoom_x;
  const long long zh = ceil_div(plain.height(), o.dec_y) * o.zoom_y;
  if (placed.width() != o.x + zw || placed.height() != o.y + zh) finding("photo size");
  if (zw * zh > (1 << 20)) return;
  for (int dy = 0; dy < zh; ++dy)
    for (int dx = 0; dx < zw; ++dx)
      if (!(placed.pixel(o.x + dx, o.y + dy) ==
            plain.pixel(dx / o.zoom_x * o.dec_x, dy / o.zoom_y * o.dec_y)))
        finding("pixel differs from the plain read");
}

// Whether the plain read got past its header to a good, non-empty image,
// where the photo is looked up again.
bool reached_the_samples(Kind plain, const fuzz::Photo& q) {
  return plain == Kind::too_short || plain == Kind::too_large || plain == Kind::no_memory ||
         (plain == Kind::ok && q.width() > 0);
}

void compare_with_plain(const Outcome& with, const Outcome& plain, const Options& o) {
  if (with.elements != plain.elements) finding("elements differ from the plain read");
  std::string comments_with, comments_plain;
  const Kind kind_plain = split(plain, comments_plain);
  if (kind_plain == Kind::other) finding(plain.result.c_str());
  const bool photo_taken =
      with.trace_fired && (o.trace == Trace::delete_photo || o.trace == Trace::destroy_main_window);
  if (photo_taken && reached_the_samples(kind_plain, *fuzz::find_photo("q"))) {
    const std::string gone =
        comments_plain + (o.pgm ? "readpgm" : "readppm") + ": photo window p not found";
    if (with.code != TCL_ERROR || with.result != gone) finding("read into a photo that went");
    return;
  }
  const Kind kind_with = split(with, comments_with);
  if (kind_with == Kind::other) finding(with.result.c_str());
  if (comments_with != comments_plain) finding("comment text differs from the plain read");
  // Options can make an image too large, or, decimating, small enough.
  if (kind_with == Kind::too_large || kind_with == Kind::no_memory ||
      kind_plain == Kind::too_large || kind_plain == Kind::no_memory)
    return;
  if (kind_with != kind_plain) finding("outcome differs from the plain read");
  // Only a trace takes the photo away, and then only an empty image reads.
  const fuzz::Photo* placed = fuzz::find_photo("p");
  if (kind_with == Kind::ok && placed) compare_pixels(*placed, *fuzz::find_photo("q"), o);
}

// A read through a pipe against the same read from the file: a whole
// stream ends as the file does; a short one, refused before the photo grows
// when it is a file, leaves the rows that arrived.
void compare_with_file(const Outcome& piped, const Outcome& from_file) {
  std::string comments_piped, comments_file;
  const Kind kind_piped = split(piped, comments_piped);
  const Kind kind_file = split(from_file, comments_file);
  if (kind_piped == Kind::other) finding(piped.result.c_str());
  if (comments_piped != comments_file) finding("a pipe gives other comments than the file");
  if (piped.elements != from_file.elements) finding("a pipe gives other elements than the file");
  if (kind_piped != kind_file) finding("a pipe gives another outcome than the file");
  if (kind_piped != Kind::ok) return;
  const fuzz::Photo& p = *fuzz::find_photo("p");
  const fuzz::Photo& r = *fuzz::find_photo("r");
  if (p.width() != r.width() || p.height() != r.height()) finding("a pipe gives another size");
  if (static_cast<long long>(p.width()) * p.height() > (1 << 20)) return;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (!(p.pixel(x, y) == r.pixel(x, y))) finding("a pipe gives other pixels than the file");
}

// pxm_fgets alone with a small buffer that ends where its allocation ends.
void read_lines(const Options& o) {
  reset_variables(o.update);
  const char* aa = o.update == Update::none ? nullptr : o.update == Update::scalar ? "sc" : "arr";
  const std::unique_ptr<char, decltype(&std::free)> line(
      static_cast<char*>(std::malloc(o.line_len)), &std::free);
  std::FILE* fp = std::fopen(host().file.path(), "rb");
  if (!fp) finding("cannot reopen the input");
  while (char* got = pxm_fgets(line.get(), o.line_len, fp, interp(), interp(), aa)) {
    if (got != line.get()) finding("pxm_fgets returned another buffer");
    if (std::strlen(got) >= static_cast<std::size_t>(o.line_len))
      finding("line overran its buffer");
  }
  std::fclose(fp);
  Tcl_ResetResult(interp());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  Tcl_FindExecutable((*argv)[0]);
  Tcl_CreateObjCommand(interp(), "on_assignment", on_assignment, nullptr, nullptr);
  // A pipe whose reader stopped early fails the writer's write, not the run.
  std::signal(SIGPIPE, SIG_IGN);
  // The PPM reader's progress marks would only slow the runs down.
  if (!std::freopen("/dev/null", "w", stdout)) finding("cannot silence standard output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Options o = options_of(size > 0 ? data[0] : 0, size > 1 ? data[1] : 0);
  const std::size_t skipped = std::min<std::size_t>(size, 2);
  host().file.fill(data + skipped, size - skipped);

  fuzz::create_photo("p");
  const Outcome with = read_into("p", o, true, o.trace, o.pipe);
  if (!o.geometry_words.empty() || o.trace != Trace::none) {
    fuzz::create_photo("q");
    compare_with_plain(with, read_into("q", o, false, Trace::none, o.pipe), o);
  }
  if (o.pipe && o.trace == Trace::none) {
    fuzz::create_photo("r");
    compare_with_file(with, read_into("r", o, true, Trace::none, false));
  }
  read_lines(o);
  fuzz::delete_all_photos();
  reset_variables(Update::none);
  return 0;
}
