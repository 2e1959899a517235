// c167asm under hostile input: outputs that are not regular files, the
// source named twice, deep expressions, includes that loop, directories,
// and layouts whose jumps grow one after another.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "asm_fixture.h"

namespace c167sim::test {
namespace {

namespace fs = std::filesystem;

// Jump i targets jump i + 128: exactly the 127 words a short jump reaches
// while every jump is short. The last 128 target E, two bytes behind the
// last jump; jump n - 128 is one word short of it, so it grows, which moves
// the target of every jump in front of it one word out of reach, and so on
// down to the first: jumps 0 .. n-128 take the long form (4 bytes), the
// last 127 stay short.
TEST(Layout, AChainOfGrowingJumpsSettlesQuickly) {
  const int n = 6400;
  std::string text = "\torg 0\n";
  for (int i = 0; i < n; ++i)
    text += "J" + std::to_string(i) + ":\tjmp " + (i + 128 < n ? "J" + std::to_string(i + 128) : "E") + "\n";
  text += "\tDS 2\nE:\tnop\n";
  auto t0 = std::chrono::steady_clock::now();
  Program p = ReadProgram(text, "chain.asm");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(p.errors.empty()) << p.errors[0];
  ASSERT_EQ(p.code.size(), size_t(n) + 1);
  for (int i = 0; i < n; ++i) ASSERT_EQ(p.code[size_t(i)].size, i <= n - 128 ? 4 : 2) << i;
  // jmpa cc_UC, J128: J128 is at 128 * 4.
  EXPECT_EQ(p.data.at(0), 0xEA);
  EXPECT_EQ(p.data.at(1), 0x00);
  EXPECT_EQ(p.data.at(2), 0x00);
  EXPECT_EQ(p.data.at(3), 0x02);
  EXPECT_EQ(p.labels.at("E"), uint32_t((n - 127) * 4 + 127 * 2 + 2));
  // Re-reading the text for each grown jump took about a minute here.
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
}  // namespace c167sim::test
