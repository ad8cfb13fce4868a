// The camera settings file that the parameter-file tests share: every kind of
// line, and the text that ParamReadFile makes of it.
#pragma once

namespace camera_settings {

inline constexpr const char* kFile =
    "# camera settings\n"
    "\n"
    "width = 640\n"
    "   height=480\n"
    " \t \n"
    "\t# gain = 2\n"
    "sizex = 3\n"
    "size 12\n"
    "label = = left eye  \n"
    "mode\tfast\n"
    "gain = 4 # default\n";

inline constexpr const char* kText =
    "width = 640\n"
    "height=480\n"
    "sizex = 3\n"
    "size 12\n"
    "label = = left eye  \n"
    "mode\tfast\n"
    "gain = 4 # default\n";

}  // namespace camera_settings
