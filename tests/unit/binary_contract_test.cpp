// What a host relies on when it loads the library: exactly the documented
// routines exported, nothing of Tcl, Tk or the C++ runtime named or bound,
// and no state of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// nm lines are "ADDRESS TYPE NAME", or "TYPE NAME" for undefined symbols.
struct Symbol {
  char type;
  std::string name;
};

std::vector<Symbol> symbols(const std::string& nm_command) {
  std::vector<Symbol> out;
  for (const std::string& line : lines(run(nm_command))) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() >= 2) out.push_back({fields[fields.size() - 2][0], fields.back()});
  }
  return out;
}

const std::string kLibrary = LUMBREL_LIBRARY;

TEST(BinaryContract, ExportsExactlyTheDocumentedRoutines) {
  std::set<std::string> exported;
  for (const Symbol& s : symbols("nm -D --defined-only " + kLibrary)) exported.insert(s.name);
  const std::set<std::string> documented = {"ReadPPMCmd",  "ReadPGMCmd",    "WritePPMCmd",
                                            "WritePGMCmd", "pxm_fgets",     "pxn_PutComments",
                                            "PnmFgets",    "PnmReadHeader", "PnmPutComment",
                                            "ParamFgets",  "ParamReadFile", "ParamGetVal"};
  EXPECT_EQ(exported, documented);
}

// The values of the library's dynamic entries of one type, such as
// "NEEDED": readelf -d lines are "TAG (TYPE) DESCRIPTION: [VALUE]".
std::vector<std::string> dynamic_entries(const std::string& type) {
  std::vector<std::string> values;
  for (const std::string& line : lines(run("readelf -d -W " + kLibrary))) {
    std::istringstream in(line);
    std::string tag, kind, rest;
    if (!(in >> tag >> kind) || kind != "(" + type + ")") continue;
    std::getline(in, rest);
    // A line without a bracketed value is kept whole, so that it shows.
    const std::size_t open = rest.find('['), close = rest.find(']', open);
    values.push_back(close != std::string::npos ? rest.substr(open + 1, close - open - 1) : rest);
  }
  return values;
}

TEST(BinaryContract, NeedsOnlyTheCLibrary) {
  EXPECT_EQ(dynamic_entries("NEEDED"), std::vector<std::string>{"libc.so.6"});
  EXPECT_EQ(dynamic_entries("SONAME"), std::vector<std::string>{LUMBREL_SONAME});
}

// Tcl and Tk come through the interpreters' stub tables, so the library
// binds no symbol of theirs, and every routine it takes is there for sure.
TEST(BinaryContract, TakesOnlyCLibraryRoutinesAndNoneWeakly) {
  for (const Symbol& s : symbols("nm -D --undefined-only " + kLibrary)) {
    EXPECT_NE(s.name.find("@GLIBC_"), std::string::npos) << s.type << ' ' << s.name;
    EXPECT_EQ(s.type, 'U') << s.name;
  }
}

TEST(BinaryContract, ObjectsHoldNoWritableDataAndNoInitialisers) {
  std::ifstream list(LUMBREL_OBJECT_LIST);
  std::vector<std::string> objects;
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) objects.push_back(line);
  ASSERT_GE(objects.size(), 4u);
  for (const std::string& object : objects) {
    for (const Symbol& s : symbols("nm " + object))
      EXPECT_EQ(std::string("DdBbGgSsu").find(s.type), std::string::npos)
          << object << ": " << s.type << ' ' << s.name;
    const std::string sections = run("readelf -S -W " + object);
    EXPECT_EQ(sections.find("init_array"), std::string::npos) << object;
    EXPECT_EQ(sections.find(".ctors"), std::string::npos) << object;
    for (const std::string& line : lines(run("size -A " + object))) {
      std::istringstream in(line);
      std::string section;
      long long bytes = 0;
      in >> section >> bytes;
      if (section.rfind(".data", 0) == 0 || section.rfind(".bss", 0) == 0 ||
          section.rfind(".tdata", 0) == 0 || section.rfind(".tbss", 0) == 0)
        EXPECT_EQ(bytes, 0) << object << ": " << section;
    }
  }
}

}  // namespace
