// Names for the cases of parameterised tests, made from the text a case is
// about ("y * 8" -> "YTimes8"): gtest names allow letters, digits and "_";
// and a text quoted for the printed parameter.
#pragma once
#include <string>

namespace support {

// Each word or number of `text` with a capital first letter (a keyword's
// other letters in lower case), each symbol as a word of its own
// (":=" Becomes, "<=" Le, "(" Lp, ...), blanks dropped; "_" between two
// numbers.
std::string CaseName(const std::string& text);

// The declarations of a module "MODULE M; ... BEGIN ..." as a case name:
// what lies between the module's head and its BEGIN.
std::string DeclarationsName(const std::string& module);

// `text` in double quotes, a tab, CR, LF, quote or backslash escaped as in C.
std::string Quoted(const std::string& text);

}  // namespace support
