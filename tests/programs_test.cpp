// The test programs of tests/programs (support/program_file.h says how a
// header reads): each is compiled at -op0 to -op3 under each of its option
// sets, run in c167sim, and must send exactly the bytes its header gives.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/exec.h"
#include "support/program_file.h"

// The files, relative to RUKC_PROGRAMS_DIR, as the build found them.
extern const char* const kProgramFiles[];
extern const int kProgramFileCount;

namespace support {
void PrintTo(const ProgramFile& p, std::ostream* os) { *os << p.path; }
}  // namespace support

namespace {

std::vector<support::ProgramFile> Found() {
  std::vector<support::ProgramFile> all;
  for (int i = 0; i < kProgramFileCount; ++i)
    all.push_back(support::ReadProgramFile(RUKC_PROGRAMS_DIR, kProgramFiles[i]));
  return all;
}

class Program : public ::testing::TestWithParam<support::ProgramFile> {};

TEST_P(Program, SendsItsExpectedOutput) {
  const support::ProgramFile& f = GetParam();
  ASSERT_TRUE(f.fault.empty()) << f.fault;
  for (const std::vector<std::string>& options : f.optionSets) {
    std::string shown;
    for (const std::string& o : options) shown += " " + o;
    support::ExpectOutputAtEveryLevel(
        {f.path + (shown.empty() ? " (defaults)" : shown), f.source, f.expected, f.simOptions,
         f.input, options});
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Program, ::testing::ValuesIn(Found()),
                         [](const ::testing::TestParamInfo<support::ProgramFile>& info) {
                           return info.param.name;
                         });

}  // namespace
