// pxn_PutComments against a real interpreter: which words are options,
// how arrays and texts become comment lines, names that must never be
// evaluated, traces run by the reads, the interpreter's result, the values
// it makes and frees, and the stream's lock held against other threads and
// released.
#include <gtest/gtest.h>
#include <tcl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lumbrel.h"

namespace {

using Words = std::vector<std::string>;

// The pointers in argv point into the strings of words, so words must stay alive and unchanged
// until the call returns.
void put_words(FILE* fp, Tcl_Interp* interp, const Words& words) {
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  // The null closes argv as in main but is left out of the count. It also gives data() a real
  // array to point to when words is empty.
  argv.push_back(nullptr);
  pxn_PutComments(fp, interp, static_cast<int>(words.size()), argv.data());
}

std::string written_by(Tcl_Interp* interp, const Words& words) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&buf, &size);
  put_words(fp, interp, words);
  // open_memstream brings buf and size up to date only on a flush or close, so the close must come
  // before they are read. The buffer then belongs to the caller, who copies it and frees it.
  fclose(fp);
  std::string out(buf, size);
  free(buf);
  return out;
}

// "putcomments ?word ...?" hands its words to pxn_PutComments, so that a
// script can call it from any scope; what it writes is kept in *clientData.
int put_comments_cmd(void* clientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  *static_cast<std::string*>(clientData) = written_by(interp, Words(argv + 1, argv + argc));
  // The interpreter's result stays as pxn_PutComments left it; the written text leaves only
  // through clientData.
  return TCL_OK;
}

// Each test gets an interpreter of its own, so arrays, traces and results cannot leak from one
// test to the next.
class PxnPutComments : public ::testing::Test {
 protected:
  void SetUp() override {
    interp_ = Tcl_CreateInterp();
    // The command keeps the address of from_script_. That holds because TearDown deletes the
    // interpreter before the fixture's members are destroyed.
    Tcl_CreateCommand(interp_, "putcomments", put_comments_cmd, &from_script_, nullptr);
  }
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  // ASSERT_EQ returns from this helper only: after a script error the test is marked failed, but
  // its body goes on.
  void eval(const std::string& script) {
    ASSERT_EQ(Tcl_Eval(interp_, script.c_str()), TCL_OK) << Tcl_GetStringResult(interp_);
  }
  std::string put(const Words& words) { return written_by(interp_, words); }
  // Returns a copy, since Tcl's own string may change with the next call on the interpreter.
  std::string result() const { return Tcl_GetStringResult(interp_); }

  Tcl_Interp* interp_ = nullptr;
  std::string from_script_;
};

struct Case {
  const char* name;
  Words words;
  std::string written;
};

// GoogleTest finds this by its name and argument type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PxnPutCommentsWords : public PxnPutComments, public ::testing::WithParamInterface<Case> {};

// Arrays of one element each, so that Tcl's order is no matter.
const char* const kArrays = R"(
  array set one {k v}
  array set two {x 1}
  array set empty {}
  set scalar 5
  array set blank {e {}}
  array set lines [list v "a\nb\n\nc"]
  array set trail [list v "a\n"]
  array set spaced {s { lead and trail }}
  array set eq {n a=b}
)";

TEST_P(PxnPutCommentsWords, WritesTheseLines) {
  // Set up for text cases too, so a word such as "one" stays text even where an array of that name
  // exists.
  eval(kArrays);
  EXPECT_EQ(put(GetParam().words), GetParam().written);
}

// A newline ends a line and does not begin another: "a\n\n" gives "#a" and "#", while an empty
// text gives nothing. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, PxnPutCommentsWords,
    ::testing::Values(Case{"no_words", {}, ""}, Case{"empty_text", {""}, ""},
                      Case{"one_line", {"first try"}, "#first try\n"},
                      Case{"single_newline", {"\n"}, "#\n"},
                      Case{"two_lines", {"a\nb"}, "#a\n#b\n"},
                      Case{"final_newline_begins_no_line", {"a\nb\n"}, "#a\n#b\n"},
                      Case{"empty_line_between", {"a\n\nb"}, "#a\n#\n#b\n"},
                      Case{"empty_line_at_the_end", {"a\n\n"}, "#a\n#\n"},
                      Case{"leading_newline", {"\na"}, "#\n#a\n"},
                      Case{"texts_in_order", {"a", "", "b c", " = "}, "#a\n#b c\n# = \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A word starting with "-out" takes the next word as an array name, whatever that word is, and the
// first other word ends the options. So in "-output -output one" the second word is taken as the
// name of an array that does not exist, and "one" is written as text.
INSTANTIATE_TEST_SUITE_P(
    Options, PxnPutCommentsWords,
    ::testing::Values(
        Case{"output", {"-output", "one"}, "#k= v\n"},
        Case{"four_characters", {"-out", "one"}, "#k= v\n"},
        Case{"longer_word", {"-outputs", "one"}, "#k= v\n"},
        Case{"only_four_characters_compared", {"-outX", "one"}, "#k= v\n"},
        Case{"three_characters_are_text", {"-ou", "one"}, "#-ou\n#one\n"},
        Case{"case_counts", {"-OUTPUT", "one"}, "#-OUTPUT\n#one\n"},
        Case{"no_dash", {"output", "one"}, "#output\n#one\n"},
        Case{"arrays_then_texts",
             {"-output", "one", "-output", "two", "note", "x\ny"},
             "#k= v\n#x= 1\n#note\n#x\n#y\n"},
        Case{"same_array_twice", {"-output", "one", "-output", "one"}, "#k= v\n#k= v\n"},
        Case{"options_only_at_the_start", {"note", "-output", "one"}, "#note\n#-output\n#one\n"},
        Case{"option_as_last_word", {"-output"}, ""},
        Case{"option_as_last_word_after_an_array", {"-output", "one", "-output"}, "#k= v\n"},
        Case{"option_word_as_array_name", {"-output", "-output", "one"}, "#one\n"},
        Case{"missing_array", {"-output", "nosuch", "note"}, "#note\n"},
        Case{"scalar", {"-output", "scalar", "note"}, "#note\n"},
        Case{"array_without_elements", {"-output", "empty", "-output", "one"}, "#k= v\n"},
        Case{"empty_value", {"-output", "blank"}, "#e= \n"},
        Case{"value_unchanged",
             {"-output", "spaced", "-output", "eq"},
             "#s=  lead and trail \n#n= a=b\n"},
        Case{"value_lines_each_a_comment", {"-output", "lines"}, "#v= a\n#b\n#\n#c\n"},
        Case{"final_newline_of_a_value_begins_no_line", {"-output", "trail"}, "#v= a\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PxnPutComments, WritesElementsInTclsOrder) {
  eval("for {set i 0} {$i < 40} {incr i} {set big(e$i) [expr {$i * 7}]}");
  // Tcl builds the expected text from its own "array names", so the test does not depend on how
  // the hash table orders 40 elements.
  eval(R"(set want {}; foreach n [array names big] {append want "#$n= $big($n)\n"}; set want)");
  const std::string want = result();
  EXPECT_EQ(put({"-output", "big"}), want);
  // Guards against two empty texts comparing equal; 39 * 7 is 273.
  EXPECT_NE(want.find("#e39= 273\n"), std::string::npos);
}

// The array name reaches Tcl as a word of its own: were it read as script,
// "[incr evaluated]" would count and "$x" would fail for want of x.
TEST_F(PxnPutComments, ArrayNameIsNeverEvaluated) {
  // The namespace must exist before a variable can be created as ::ns::arr.
  eval("namespace eval ns {}");
  for (const char* name :
       {"[incr evaluated]", "$x", "a b", "{a", "}", "a;b", "\\", "\"q\"", "::ns::arr"}) {
    // Tcl_SetVar2 takes array and element as separate strings, so even these names make an array
    // without any script quoting.
    ASSERT_TRUE(Tcl_SetVar2(interp_, name, "k", "v", TCL_LEAVE_ERR_MSG)) << result();
    EXPECT_EQ(put({"-output", name, "after"}), "#k= v\n#after\n") << name;
    Tcl_UnsetVar(interp_, name, 0);
  }
  // incr creates a variable that is not set, so its absence shows that the bracketed name never
  // ran.
  EXPECT_EQ(Tcl_GetVar(interp_, "evaluated", TCL_GLOBAL_ONLY), nullptr);
}

// Tcl quotes some element names in its list; the quoted form is looked up
// piece by piece and finds only what happens to bear that name.
TEST_F(PxnPutComments, QuotedElementNamesFindOnlyTheirQuotedForm) {
  // In the second row the list holds "{a b}" and "\{a". Cut at the spaces, it gives "{a", "b}" and
  // "\{a", and only "{a" is the name of an element, with value 2.
  const struct {
    const char* elements;
    std::string written;
  } cases[] = {
      {"{a b} 1 {} 2 \\{ 3 x\\ny 4", ""},
      {"{a b} 1 \\{a 2", "#{a= 2\n"},
      // "p\nq" stands as "{p\nq}" in the list, which names the second element.
      {"p\\nq 1 \\{p\\nq\\} 2", "#{p\n#q}= 2\n"},
  };
  for (const auto& c : cases) {
    // The unset keeps elements of an earlier row from being found in this one; -nocomplain covers
    // the first pass, when odd does not exist yet.
    eval(std::string("unset -nocomplain odd; array set odd [list ") + c.elements + "]");
    EXPECT_EQ(put({"-output", "odd"}), c.written) << c.elements;
  }
}

TEST_F(PxnPutComments, ReadsInTheCurrentScopeWithTclsArrayCommand) {
  // The namespace has an array command of its own that returns "own", so an unqualified call from
  // there would list the wrong thing.
  eval(R"(
    array set arr {where global}
    proc local {} { array set arr {where local}; putcomments -output arr }
    proc above {} { upvar 1 arr up; putcomments -output up }
    namespace eval ns {
      proc array args { return own }
      variable arr
      ::array set arr {where namespace}
    }
  )");
  eval("local");
  EXPECT_EQ(from_script_, "#where= local\n");
  eval("above");
  EXPECT_EQ(from_script_, "#where= global\n");
  eval("namespace eval ns { putcomments -output arr }");
  EXPECT_EQ(from_script_, "#where= namespace\n");
}

TEST_F(PxnPutComments, ReadTracesRunAndTheirFailuresWriteNothing) {
  eval(R"(
    array set changed {k old}
    trace add variable changed(k) read {apply {args { set ::changed(k) new }}}
    array set failing {k v bad x}
    trace add variable failing(bad) read {apply {args { error boom }}}
    array set vanishing {a 1 b 2 c 3}
    trace add variable vanishing read {apply {args { unset ::vanishing }}}
    array set busy {a 1}
    trace add variable busy read {apply {args { set ::junk [string repeat x 100000] }}}
  )");
  // The value set by the trace is the one written; "bad" is skipped while its neighbour k is kept;
  // "vanishing" is gone by its first read and gives no line. "busy" still gives 1 although its
  // trace makes a large string during the read.
  EXPECT_EQ(put({"-output", "changed", "-output", "failing", "-output", "vanishing", "-output",
                 "busy", "end"}),
            "#k= new\n#k= v\n#a= 1\n#end\n");
  EXPECT_EQ(result(), "");
}

TEST_F(PxnPutComments, FailedArrayNamesWritesNothingAndLeavesNoMessage) {
  eval(R"(
    array set guarded {k v}
    trace add variable guarded array {apply {args { error "no listing" }}}
    array set one {k v}
  )");
  // Proves that the listing really fails, and leaves an error message in the result that the last
  // check must find gone.
  ASSERT_NE(Tcl_Eval(interp_, "array names guarded"), TCL_OK);
  EXPECT_EQ(put({"-output", "guarded", "-output", "one", "note"}), "#k= v\n#note\n");
  EXPECT_EQ(result(), "");
}

TEST_F(PxnPutComments, ResultIsEmptyAfterAnOptionAndUntouchedWithout) {
  eval("array set one {k v}");
  // Any leading option empties the result, even one without an array name or with an unknown one.
  // In "note -output one" the text comes first, so there is no option and "before" stays.
  const struct {
    Words words;
    std::string result;
  } cases[] = {
      {{}, "before"},           {{"note", "-output", "one"}, "before"},
      {{"-output", "one"}, ""}, {{"-output", "nosuch"}, ""},
      {{"-output"}, ""},
  };
  for (const auto& c : cases) {
    Tcl_SetObjResult(interp_, Tcl_NewStringObj("before", -1));
    put(c.words);
    EXPECT_EQ(result(), c.result) << c.words.size() << " words";
  }
}

// The head of every interpreter, where extensions find its Tcl stub table.
struct InterpHead {
  const char* result;
  void (*free_proc)();
  int error_line;
  const TclStubs* stubs;
};

#if TCL_MAJOR_VERSION < 9
using TclSize = int;
#else
using TclSize = Tcl_Size;
#endif

// A copy of the interpreter's table whose string-value maker and free
// routine note each value that the writer makes and frees through it.
const TclStubs* tcl_table = nullptr;
std::set<Tcl_Obj*> made_values;
int values_made = 0;

Tcl_Obj* noted_new_string(const char* bytes, TclSize length) {
  Tcl_Obj* obj = tcl_table->tcl_NewStringObj(bytes, length);
  made_values.insert(obj);
  ++values_made;
  return obj;
}

void noted_free(Tcl_Obj* obj) {
  made_values.erase(obj);
  tcl_table->tclFreeObj(obj);
}

// Debian's threaded Tcl keeps freed values in pools of its own, where no
// leak checker sees them: so the values are counted instead. Each value
// the writer makes, the words of its array listing and each element name,
// is freed by the time it returns.
TEST_F(PxnPutComments, FreesEveryValueItMakes) {
  eval("array set two {a 1 b 2}");
  auto* head = reinterpret_cast<InterpHead*>(interp_);
  tcl_table = head->stubs;
  TclStubs noted = *tcl_table;
  noted.tcl_NewStringObj = noted_new_string;
  noted.tclFreeObj = noted_free;
  made_values.clear();
  values_made = 0;
  head->stubs = &noted;
  put({"-output", "two", "note"});
  head->stubs = tcl_table;
  EXPECT_GT(values_made, 0);
  EXPECT_TRUE(made_values.empty()) << made_values.size() << " values not freed";
}

// A thread that writes one record in two pieces under the stream's lock,
// pausing between them; pieces_begun tells when it holds the lock and the
// first piece is out.
class LockedRecordWriter {
 public:
  static constexpr const char* kFirst = "record begins, ";
  static constexpr const char* kSecond = "record ends\n";

  explicit LockedRecordWriter(FILE* fp) : thread_([this, fp] { write(fp); }) {}
  // Joining here means that the whole record is out, and the stream no longer in use by the
  // thread, once the object is gone.
  ~LockedRecordWriter() { thread_.join(); }

  void wait_until_begun() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a notification sent before the wait begins, as well as spurious
    // wakeups.
    begun_.wait(lock, [this] { return first_written_; });
  }

 private:
  void write(FILE* fp) {
    // The lock is recursive for its owner, so the fputs calls below do not block on it.
    flockfile(fp);
    fputs(kFirst, fp);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      first_written_ = true;
    }
    begun_.notify_one();
    // Keeps the lock held long enough for the test's thread to reach its own writes; output that
    // did not wait would land between the two pieces.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fputs(kSecond, fp);
    funlockfile(fp);
  }

  std::mutex mutex_;
  std::condition_variable begun_;
  bool first_written_ = false;
  // Must stay the last member: the thread starts in the constructor and uses the mutex, condition
  // and flag, which are initialized in order of declaration.
  std::thread thread_;
};

// The comments are written while another thread is inside its locked
// record: they must wait for it, not land between its pieces, and leave the
// stream unlocked for the next thread.
TEST_F(PxnPutComments, WaitsForAnotherThreadsLockedRecordAndUnlocks) {
  eval("array set one {k v}");
  FILE* fp = tmpfile();
  ASSERT_TRUE(fp);
  {
    LockedRecordWriter other(fp);
    other.wait_until_begun();
    put_words(fp, interp_, {"-output", "one", "note"});
  }
  bool unlocked = false;
  std::thread([fp, &unlocked] {
    unlocked = ftrylockfile(fp) == 0;
    if (unlocked) funlockfile(fp);
  }).join();
  EXPECT_TRUE(unlocked);
  rewind(fp);
  std::string written;
  for (int c; (c = fgetc(fp)) != EOF;) written += static_cast<char>(c);
  fclose(fp);
  const std::string record = std::string(LockedRecordWriter::kFirst) + LockedRecordWriter::kSecond;
  const std::string comments = "#k= v\n#note\n";
  EXPECT_TRUE(written == record + comments || written == comments + record) << written;
}

}  // namespace
