// The options of a -format value. Tk hands the whole value to every
// procedure of the format, "pnm ?-type ppm|pgm|pam? ?-comment TEXT?...",
// and chose the format by its first word, so the rest is parsed here as a
// list. Reads and writes take the same options, so one value serves both
// doors; a read has no use for them but refuses what is not one.
#pragma once

#include "host_tcl.h"

namespace lumbrel::photoformat {

// What a write produces. Listed in the order Tcl names them in a message.
enum class PnmType { pam, pgm, ppm };

inline constexpr const char* kOptionNames[] = {"-comment", "-type", nullptr};
inline constexpr const char* kTypeNames[] = {"pam", "pgm", "ppm", nullptr};
enum class Option { comment, type };

struct FormatOptions {
  PnmType type = PnmType::ppm;
  // The words of the value after the format's name, option and value in
  // turn; valid for as long as the value is not changed.
  Tcl_Obj* const* words = nullptr;
  TclSize count = 0;

  // Calls text(obj) for each -comment value, in their order.
  template <class Text>
  void for_each_comment(const TclStubs& tcl, Text text) const {
    for (TclSize i = 0; i + 1 < count; i += 2) {
      int option = 0;
      tcl.tcl_GetIndexFromObjStruct(nullptr, words[i], kOptionNames, sizeof kOptionNames[0],
                                    "option", 0, &option);
      if (option == static_cast<int>(Option::comment)) text(words[i + 1]);
    }
  }
};

// Parses format, Tk's -format value or null, into options. Options are
// known by any unique prefix, as Tcl's own are. False with the message in
// the result for a value that is no list, an unknown option, a missing
// value or an unknown type.
inline bool parse_format_options(const TclStubs& tcl, Tcl_Interp* interp, Tcl_Obj* format,
                                 FormatOptions& options) {
  options = FormatOptions{};
  if (!format) return true;
  TclSize count = 0;
  Tcl_Obj** words = nullptr;
  if (tcl.tcl_ListObjGetElements(interp, format, &count, &words) != TCL_OK) return false;
  if (count < 1) return true;
  options.words = words + 1;
  options.count = count - 1;
  for (TclSize i = 0; i < options.count; i += 2) {
    int option = 0;
    if (tcl.tcl_GetIndexFromObjStruct(interp, options.words[i], kOptionNames,
                                      sizeof kOptionNames[0], "option", 0, &option) != TCL_OK)
      return false;
    if (i + 1 >= options.count) {
      tcl.tcl_AppendResult(interp, "value for \"", tcl.tcl_GetString(options.words[i]),
                           "\" missing", static_cast<const char*>(nullptr));
      return false;
    }
    if (option == static_cast<int>(Option::type)) {
      int type = 0;
      if (tcl.tcl_GetIndexFromObjStruct(interp, options.words[i + 1], kTypeNames,
                                        sizeof kTypeNames[0], "type", 0, &type) != TCL_OK)
        return false;
      options.type = static_cast<PnmType>(type);
    }
  }
  return true;
}

}  // namespace lumbrel::photoformat
