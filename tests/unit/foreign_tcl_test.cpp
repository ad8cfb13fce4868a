// An interpreter of another Tcl major version: its table's routines take
// other argument types, so the library must call none of them but the
// package routine, through which that Tcl says why it cannot serve.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdio>
#include <string>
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

TEST_F(ForeignTcl, CommandsAskThatTclForTheVersionTheyWereBuiltForAndFail) {
  const char* read_words[] = {"readppm", "p", "in.ppm", nullptr};
  const char* write_words[] = {"writeppm", "out.ppm", "p", nullptr};
  for (const auto& [command, words] : {std::pair<Command, const char**>{ReadPPMCmd, read_words},
                                       {ReadPGMCmd, read_words},
                                       {WritePPMCmd, write_words},
                                       {WritePGMCmd, write_words}}) {
    requests.clear();
    EXPECT_EQ(command(nullptr, interp(), 3, words), TCL_ERROR);
    EXPECT_EQ(requests, std::vector<std::string>{"Tcl " TCL_VERSION " 0"});
  }
}

TEST_F(ForeignTcl, HeaderRoutinesTouchNeitherTheStreamNorTheInterpreter) {
  std::FILE* in = std::tmpfile();
  std::fputs("#a= 1\nP6\n", in);
  std::rewind(in);
  char line[256];
  EXPECT_EQ(pxm_fgets(line, sizeof line, in, interp(), interp(), "meta"), nullptr);
  EXPECT_EQ(std::ftell(in), 0);
  std::fclose(in);

  std::FILE* out = std::tmpfile();
  const char* words[] = {"-output", "meta", "text", nullptr};
  pxn_PutComments(out, interp(), 3, words);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
  EXPECT_FALSE(requests.empty());
  for (const std::string& request : requests) EXPECT_EQ(request, "Tcl " TCL_VERSION " 0");
}

}  // namespace
