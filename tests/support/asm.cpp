/*
 * Cuts compiler logs, console output and assembly listings into vectors of lines that tests can
 * compare with expected text. Clean compiles a source and checks the run; CleanBody and CleanProc
 * then cut their listing from the run it returns. Missing text comes back as no lines, except from
 * ProcBody, which returns a marker.
 */
#include "support/asm.h"

#include <gtest/gtest.h>

namespace support {

std::string LogLine(int line, const std::string& msg) {
  // Padding only widens: 12 becomes "  12", while 12345 keeps its five digits.
  std::string n = std::to_string(line);
  while (n.size() < 4) n = " " + n;
  return "  Line " + n + " : " + msg;
}

Text LogOf(const harness::Run& r) { return r.log ? harness::Lines(*r.log) : Text{}; }

bool HasMessageAfterLineOne(const harness::Run& run) {
  for (const std::string& l : LogOf(run))
    if (l.rfind(LogLine(1, ""), 0) != 0) return true;
  return false;
}

Text ConsoleLines(const std::string& out) {
  Text lines;
  size_t start = 0;
  // A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  while (start < out.size()) {
    size_t e = out.find('\n', start);
    std::string l = out.substr(start, e == std::string::npos ? e : e - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    if (e == std::string::npos) break;
    start = e + 1;
  }
  return lines;
}

Text Join(std::initializer_list<Text> parts) {
  Text all;
  for (const Text& t : parts) all.insert(all.end(), t.begin(), t.end());
  return all;
}

Text Body(const std::string& asmText) {
  Text b = harness::MainBody(asmText);
  if (!b.empty()) b.erase(b.begin());
  return b;
}

Text Body(const harness::Run& r) { return Body(r.asm_.value_or("")); }

Text ProcBody(const std::string& asmText, const std::string& name) {
  Text p = harness::Procedure(asmText, name);
  // The cut takes off one label and two exit lines, so exactly three lines give an empty body.
  if (p.size() < 3) return {"<procedure " + name + " missing>"};
  return Text(p.begin() + 1, p.end() - 2);
}

harness::Run Clean(const std::string& src, const std::vector<std::string>& opts,
                   const CleanChecks& also) {
  harness::Run r = harness::CompileModule(src, opts);
  EXPECT_EQ(r.status, 0) << r.console;
  // Even an empty log fails here. EXPECT does not stop the function, so callers still have to test
  // for the listing.
  EXPECT_FALSE(r.log.has_value()) << r.log.value_or("");
  // CompileModule makes this check itself only after a run with status 0, no log and a listing;
  // the flag covers the other runs too.
  if (also.noRegUsed) {
    EXPECT_EQ(r.console.find("RegUsed["), std::string::npos) << r.console;
  }
  if (also.noWarning) {
    EXPECT_EQ(r.console.find("Warning"), std::string::npos) << r.console;
  }
  if (also.codeGenerated) {
    EXPECT_NE(r.console.find("code generated"), std::string::npos) << r.console;
  }
  if (also.asmFile) {
    EXPECT_TRUE(r.asm_.has_value());
  }
  return r;
}

Text CleanBody(const std::string& src, const std::vector<std::string>& opts,
               const CleanChecks& also) {
  harness::Run r = Clean(src, opts, also);
  return r.asm_ ? harness::MainBody(*r.asm_) : Text{};
}

Text CleanProc(const std::string& src, const std::string& name,
               const std::vector<std::string>& opts, const CleanChecks& also) {
  harness::Run r = Clean(src, opts, also);
  return r.asm_ ? harness::Procedure(*r.asm_, name) : Text{};
}

}  // namespace support
