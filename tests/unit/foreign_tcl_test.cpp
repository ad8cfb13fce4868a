// Interpreters whose Tcl or Tk the library cannot use. One of another Tcl
// major version: its table's routines take other argument types, so the
// library must call none of them but the package routine, through which
// that Tcl says why it cannot serve. One whose "Tk" package is of the right
// version but offers no Tk stub table: the commands refuse it with a
// message of their own and call nothing through it.
#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lumbrel.h"

namespace {

// The head of an interpreter as every Tcl lays it out, and a table that
// holds only the package routine; calling any other slot would crash.
struct ForeignInterp {
  const char* legacy_result = nullptr;
  void (*legacy_free_proc)() = nullptr;
  int error_line = 0;
  const TclStubs* stubs = nullptr;
};

// The magic number of the other Tcl major version's table.
#if TCL_MAJOR_VERSION < 9
const int kOtherMagic = static_cast<int>(0xFCA3BACB + sizeof(void*));  // Tcl 9's
#else
const int kOtherMagic = static_cast<int>(0xFCA3BACF);  // Tcl 8.6's
#endif

std::vector<std::string> requests;

const char* record_request(Tcl_Interp*, const char* name, const char* version, int exact, void*) {
  requests.push_back(std::string(name) + " " + version + " " + std::to_string(exact));
  return nullptr;
}

class ForeignTcl : public ::testing::Test {
 protected:
  void SetUp() override {
    requests.clear();
    table_.magic = kOtherMagic;
    table_.tcl_PkgRequireEx = record_request;
    interp_.stubs = &table_;
  }
  Tcl_Interp* interp() { return reinterpret_cast<Tcl_Interp*>(&interp_); }

  TclStubs table_{};
  ForeignInterp interp_;
};

using Command = int (*)(void*, Tcl_Interp*, int, const char*[]) noexcept;

// Calls each command once in interp with words it takes, and hands check
// what each call returned.
template <class Check>
void run_each_command(Tcl_Interp* interp, Check check) {
  const char* read_words[] = {"readppm", "p", "in.ppm", nullptr};
  const char* write_words[] = {"writeppm", "out.ppm", "p", nullptr};
  for (const auto& [command, words] : {std::pair<Command, const char**>{ReadPPMCmd, read_words},
                                       {ReadPGMCmd, read_words},
                                       {WritePPMCmd, write_words},
                                       {WritePGMCmd, write_words}})
    check(command(nullptr, interp, 3, words));
}

TEST_F(ForeignTcl, CommandsAskThatTclForTheVersionTheyWereBuiltForAndFail) {
  run_each_command(interp(), [](int code) {
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(requests, std::vector<std::string>{"Tcl " TCL_VERSION " 0"});
    requests.clear();
  });
}

TEST_F(ForeignTcl, HeaderRoutinesTouchNeitherTheStreamNorTheInterpreter) {
  // That Tcl as the comment interpreter is refused whether or not an array
  // is named.
  for (const char* array : {"meta", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(array ? array : "no array");
    std::FILE* in = std::tmpfile();
    std::fputs("#c\n#a= 1\nP6\n", in);
    std::rewind(in);
    char line[256];
    EXPECT_EQ(pxm_fgets(line, sizeof line, in, interp(), array ? interp() : nullptr, array),
              nullptr);
    EXPECT_EQ(std::ftell(in), 0);
    std::fclose(in);
  }

  std::FILE* out = std::tmpfile();
  const char* words[] = {"-output", "meta", "text", nullptr};
  pxn_PutComments(out, interp(), 3, words);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
  EXPECT_FALSE(requests.empty());
  for (const std::string& request : requests) EXPECT_EQ(request, "Tcl " TCL_VERSION " 0");
}

struct OfferedTable {
  const char* name;
  bool zeroed;  // a table of zeros; else no client data at all
};

class TkPackage : public testing::TestWithParam<OfferedTable> {
 protected:
  void SetUp() override {
    interp_ = Tcl_CreateInterp();
    Tcl_PkgProvideEx(interp_, "Tk", TK_PATCH_LEVEL, GetParam().zeroed ? &zeroed_ : nullptr);
  }
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  TkStubs zeroed_{};
  Tcl_Interp* interp_ = nullptr;
};

TEST_P(TkPackage, WithoutAStubTableEveryCommandFails) {
  run_each_command(interp_, [this](int code) {
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "package Tk " TK_VERSION " offers no stub table");
    Tcl_ResetResult(interp_);
  });
}

INSTANTIATE_TEST_SUITE_P(Offers, TkPackage,
                         testing::Values(OfferedTable{"ZeroedTable", true},
                                         OfferedTable{"NoClientData", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
