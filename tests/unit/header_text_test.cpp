// Header bytes to Tcl strings and back: each header byte sequence against
// the string that Tcl itself makes of its intended UTF-8 form, whole and
// cut into pieces anywhere, and the UTF-8 that the string writes back.
#include <gtest/gtest.h>
#include <tcl.h>

#include <ostream>
#include <string>
#include <string_view>

#include "header_text.h"

// Tcl 9 counts lengths in Tcl_Size; Tcl 8.6, which has no such type, in int.
#ifndef TCL_SIZE_MAX
using Tcl_Size = int;
#endif

namespace {

struct Case {
  const char* name;
  std::string header;  // bytes as they stand in a file
  std::string utf8;    // the characters they stand for, in UTF-8
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Appends what the converters emit.
struct Collect {
  std::string* out;
  void operator()(std::string_view piece) const { out->append(piece); }
};

class HeaderText : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { interp_ = Tcl_CreateInterp(); }
  void TearDown() override { Tcl_DeleteInterp(interp_); }

  // Tcl's own form of valid UTF-8, which its "utf-8" encoding reads right.
  std::string tcl_form(const std::string& utf8) {
    Tcl_Encoding encoding = Tcl_GetEncoding(interp_, "utf-8");
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(encoding, utf8.data(), static_cast<Tcl_Size>(utf8.size()), &ds);
    std::string form(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    Tcl_FreeEncoding(encoding);
    return form;
  }

  Tcl_Interp* interp_ = nullptr;
};

std::string decoded(std::string_view header) {
  std::string out;
  lumbrel::decode_header_text(header, Collect{&out});
  return out;
}

std::string encoded(std::string_view text) {
  std::string out;
  lumbrel::encode_utf8(text, Collect{&out});
  return out;
}

TEST_P(HeaderText, DecodesToTheStringOfItsCharacters) {
  EXPECT_EQ(decoded(GetParam().header), tcl_form(GetParam().utf8));
}

// A character cut by a piece's end, or fed a byte at a time, comes out whole.
TEST_P(HeaderText, DecodesTheSameInPieces) {
  const std::string& header = GetParam().header;
  const std::string whole = decoded(header);
  for (std::size_t cut = 0; cut <= header.size(); ++cut) {
    std::string out;
    lumbrel::HeaderTextDecoder decoder;
    decoder.decode(std::string_view(header).substr(0, cut), Collect{&out});
    decoder.decode(std::string_view(header).substr(cut), Collect{&out});
    decoder.finish(Collect{&out});
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
  std::string out;
  lumbrel::HeaderTextDecoder decoder;
  for (char byte : header) decoder.decode(std::string_view(&byte, 1), Collect{&out});
  decoder.finish(Collect{&out});
  EXPECT_EQ(out, whole) << "a byte at a time";
}

// UTF-8 comes back byte for byte; every other byte as its character's UTF-8.
TEST_P(HeaderText, WritesBackAsUtf8) {
  EXPECT_EQ(encoded(decoded(GetParam().header)), GetParam().utf8);
}

// The string converts as Tcl's own strings do: what Tcl makes of the
// decoded string's characters is the same string again.
TEST_P(HeaderText, IsAWellFormedTclString) {
  Tcl_Obj* obj = Tcl_NewStringObj(decoded(GetParam().header).data(), -1);
  Tcl_IncrRefCount(obj);
  Tcl_Obj* words[] = {Tcl_NewStringObj("encoding", -1), Tcl_NewStringObj("convertto", -1),
                      Tcl_NewStringObj("utf-8", -1), obj};
  for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
  ASSERT_EQ(Tcl_EvalObjv(interp_, 4, words, 0), TCL_OK) << Tcl_GetStringResult(interp_);
  Tcl_Size length = 0;
  const unsigned char* bytes = Tcl_GetByteArrayFromObj(Tcl_GetObjResult(interp_), &length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)),
            GetParam().utf8);
  for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
  Tcl_DecrRefCount(obj);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderText,
    ::testing::Values(
        Case{"ascii", "made here", "made here"},
        Case{"utf8_two_bytes", "caf\xc3\xa9", "caf\xc3\xa9"},
        Case{"utf8_three_bytes", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
        Case{"utf8_four_bytes", "a\xf0\x9f\x98\x80z", "a\xf0\x9f\x98\x80z"},
        Case{"latin1", "caf\xe9", "caf\xc3\xa9"},
        // Not the euro sign of Windows' code page.
        Case{"lone_0x80", "\x80", "\xc2\x80"},
        Case{"latin1_before_utf8", "\xe9\xc3\xa9", "\xc3\xa9\xc3\xa9"},
        Case{"lead_byte_before_a_plain_byte", "\xe2\x82x", "\xc3\xa2\xc2\x82x"},
        Case{"lead_byte_before_a_lead_byte", "\xc3\xc3\xa9", "\xc3\x83\xc3\xa9"},
        Case{"unfinished_at_the_end", "ab\xf0\x9f\x98", "ab\xc3\xb0\xc2\x9f\xc2\x98"},
        Case{"continuation_alone", "\xa9x", "\xc2\xa9x"},
        Case{"overlong_form", "\xc0\xaf\xe0\x80\xaf", "\xc3\x80\xc2\xaf\xc3\xa0\xc2\x80\xc2\xaf"},
        Case{"tcls_own_nul_form", "\xc0\x80", "\xc3\x80\xc2\x80"},
        Case{"surrogate_half", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        Case{"surrogate_pair_of_cesu8", "\xed\xa0\xbd\xed\xb8\x80",
             "\xc3\xad\xc2\xa0\xc2\xbd\xc3\xad\xc2\xb8\xc2\x80"},
        Case{"past_the_last_character", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        Case{"never_in_utf8", "\xfe\xff", "\xc3\xbe\xc3\xbf"},
        Case{"nul_byte", "a\0b"s, "a\0b"s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
