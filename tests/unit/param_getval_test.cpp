// Lookup by name in a parameter text: the name opens a line and spaces or
// "=" stand behind it; the result points into the text.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "camera_settings.h"
#include "lumbrel.h"

namespace {

constexpr const char* kCameraText = camera_settings::kText;

struct Lookup {
  const char* text;
  const char* name;
  std::optional<std::string> value;  // up to the newline or the end of the text
};

void PrintTo(const Lookup& c, std::ostream* os) {
  *os << '"' << c.name << "\" in \"" << testing::PrintToString(std::string(c.text)) << '"';
}

class ParamGetValLookup : public testing::TestWithParam<Lookup> {};

TEST_P(ParamGetValLookup, FindsTheValueInsideTheText) {
  const Lookup& c = GetParam();
  const char* found = ParamGetVal(c.text, c.name);
  if (!c.value) {
    EXPECT_EQ(found, nullptr);
    return;
  }
  ASSERT_NE(found, nullptr);
  ASSERT_GE(found, c.text);
  ASSERT_LE(found, c.text + std::strlen(c.text));
  EXPECT_EQ(std::string(found, std::strcspn(found, "\n")), *c.value);
}

INSTANTIATE_TEST_SUITE_P(CameraSettings, ParamGetValLookup,
                         testing::Values(Lookup{kCameraText, "width", "640"},
                                         Lookup{kCameraText, "height", "480"},
                                         Lookup{kCameraText, "size", "12"},
                                         Lookup{kCameraText, "sizex", "3"},
                                         Lookup{kCameraText, "siz", std::nullopt},
                                         Lookup{kCameraText, "label", "left eye  "},
                                         Lookup{kCameraText, "mode", std::nullopt},
                                         Lookup{kCameraText, "gain", "4 # default"},
                                         Lookup{kCameraText, "Width", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Texts, ParamGetValLookup,
    testing::Values(
        // The first line that carries the name wins.
        Lookup{"a = 1\na = 2\n", "a", "1"},
        // A name alone, or one longer than the line, is no match.
        Lookup{"size\nsize = 5\n", "size", "5"}, Lookup{"size 12\n", "sizex", std::nullopt},
        Lookup{"size", "size", std::nullopt},
        // The name must open the line.
        Lookup{"xwidth = 1\n width = 2\n", "width", std::nullopt}, Lookup{"a=b=c\n", "a", "b=c"},
        Lookup{"a =  = =x y\n", "a", "x y"}, Lookup{"a\t= 1\n", "a", std::nullopt},
        // A value on a last line without newline runs to the end.
        Lookup{"a = 1\nb = 22", "b", "22"},
        // A carriage return is part of the value.
        Lookup{"a = 1\r\nb = 2\r\n", "a", "1\r"}, Lookup{"a = 1\r\n\r\nb = 2\r\n", "b", "2\r"},
        // An empty name matches a line that opens with a separator.
        Lookup{"a = 1\n= x\n", "", "x"}, Lookup{"a = 1\n", "", std::nullopt},
        Lookup{"", "a", std::nullopt}, Lookup{"\n\n", "a", std::nullopt},
        // A line ends at its newline: a name that holds one matches no line.
        Lookup{"x\nb = 1\n", "x\nb", std::nullopt}, Lookup{"\r\nb=\n", "\r\nb", std::nullopt},
        Lookup{"x b = 1\n", "x\nb", std::nullopt}));

TEST(ParamGetVal, EmptyValuePointsAtItsEnd) {
  const char* text = "a = 1\nempty =\nlast = ";
  EXPECT_EQ(ParamGetVal(text, "empty"), text + std::strlen("a = 1\nempty ="));
  EXPECT_EQ(ParamGetVal(text, "last"), text + std::strlen(text));
}

TEST(ParamGetVal, ResultIsThePlaceInTheCallersText) {
  char text[] = "name = old\n";
  char* value = ParamGetVal(text, "name");
  ASSERT_EQ(value, text + 7);
  std::memcpy(value, "new", 3);
  EXPECT_STREQ(text, "name = new\n");
}

TEST(ParamGetVal, NullArgumentsGiveNull) {
  EXPECT_EQ(ParamGetVal(nullptr, "a"), nullptr);
  EXPECT_EQ(ParamGetVal("a = 1\n", nullptr), nullptr);
  EXPECT_EQ(ParamGetVal(nullptr, nullptr), nullptr);
}

}  // namespace
