// Intel HEX written and read back, the listing and the binary image; the
// expected records and their checksums are worked out by hand.
#include <string>

#include "asm/hex.h"
#include "asm/listing.h"
#include "asm_fixture.h"

namespace c167sim::test {
namespace {

Program Read(const std::string& text) {
  Program p = ReadProgram(text, "t.asm");
  for (const auto& e : p.errors) ADD_FAILURE() << e;
  return p;
}

TEST(Hex, SmallProgram) {
  // E0 51 CB 00 01 02 at 0200h: 06+02+00+00+E0+51+CB+00+01+02 = 207h, so
  // the checksum is 100h - 07h = F9h.
  Program p = Read("\torg\t0200h\n\tmov\tR1, #5\n\tret\n\tDB\t1, 2\n");
  EXPECT_EQ(WriteHex(p.data), ":06020000E051CB000102F9\r\n:00000001FF\r\n");
}

TEST(Hex, SixteenBytesARecordAndGapsSplit) {
  // 17 bytes at 0300h: 16 in the first record (sum 13h + 78h, checksum 75h),
  // one in the second (01+03+10+00+10 = 24h, checksum DCh); the byte at
  // 0400h after the gap gets a record of its own (01+04+00+00+07 = 0Ch).
  Program p = Read("\torg\t0300h\n\tDB\t0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n"
                   "\torg\t0400h\n\tDB\t7\n");
  EXPECT_EQ(WriteHex(p.data),
            ":10030000000102030405060708090A0B0C0D0E0F75\r\n"
            ":0103100010DC\r\n"
            ":0104000007F4\r\n"
            ":00000001FF\r\n");
}

TEST(Hex, AboveSixtyFourKilobytesAnExtendedAddressRecord) {
  // AA BB at 0FFFEh, CC at 10000h: the record stops at the segment end and
  // an extended linear address record (upper half 0001h) comes first.
  Program p = Read("\torg\t0FFFEh\n\tDB\t0AAh, 0BBh, 0CCh\n"
                   "\torg\t20000h\n\tjmps\t0, 0200h\n");
  EXPECT_EQ(WriteHex(p.data),
            ":02FFFE00AABB9C\r\n"
            ":020000040001F9\r\n"
            ":01000000CC33\r\n"
            ":020000040002F8\r\n"
            ":04000000FA00000200\r\n"
            ":00000001FF\r\n");
}

TEST(Hex, EmptyImageIsTheEndRecordAlone) {
  EXPECT_EQ(WriteHex({}), ":00000001FF\r\n");
}

TEST(Hex, ReadBackGivesTheSameBytes) {
  Program p = Read("\torg\t0FFF0h\n\tDB\t\"a long text that crosses into segment one\"\n"
                   "\torg\t123456h\n\tnop\n");
  std::map<uint32_t, uint8_t> back;
  std::string err;
  ASSERT_TRUE(ReadHex(WriteHex(p.data), back, err)) << err;
  EXPECT_EQ(back, p.data);
}

TEST(Hex, ReadsSegmentRecordsLowerCaseAndLineEnds) {
  // Type 02: base 1000h * 16 = 10000h; type 05 (start address) is ignored.
  std::string text =
      ":020000021000EC\n"
      ":02000400aabb95\n"
      ":0400000500000200F5\n"
      "\n"
      ":00000001FF\n"
      "anything after the end record\n";
  std::map<uint32_t, uint8_t> bytes;
  std::string err;
  ASSERT_TRUE(ReadHex(text, bytes, err)) << err;
  std::map<uint32_t, uint8_t> want = {{0x10004, 0xAA}, {0x10005, 0xBB}};
  EXPECT_EQ(bytes, want);
}

TEST(Hex, RefusesDamagedRecords) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {":06020000E051CB000102F8\r\n:00000001FF\r\n", "line 1: checksum error"},
      {":06020000E051CB0001F9\r\n:00000001FF\r\n", "line 1: record length does not match"},
      {"06020000E051CB000102F9\r\n", "line 1: a record starts with ':'"},
      {":0602000GE051CB000102F9\r\n", "line 1: bad record"},
      {":0000000", "line 1: bad record"},
      {":00000006FA\r\n", "line 1: unknown record type 6"},
      {":0100000400FB\r\n", "line 1: bad address record"},
      {":06020000E051CB000102F9\r\n", "line 1: no end record"},
      {"", "line 0: no end record"},
  };
  for (const auto& c : cases) {
    std::map<uint32_t, uint8_t> bytes;
    std::string err;
    EXPECT_FALSE(ReadHex(c.text, bytes, err)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
  }
}

TEST(Listing, AddressBytesLineAndSource) {
  Program p = Read("\torg\t0200h\nStart:\tmov\tR1, #5\n\tDB\t\"ABCDEFGHIJ\" ; ten\n");
  EXPECT_EQ(WriteListing(p, "t.asm"),
            "c167asm listing of t.asm\n"
            "\n"
            "Addr    Bytes                    Line  Source\n"
            "000200                              1  \torg\t0200h\n"
            "000200  E0 51                       2  Start:\tmov\tR1, #5\n"
            "000202  41 42 43 44 45 46 47 48     3  \tDB\t\"ABCDEFGHIJ\" ; ten\n"
            "00020A  49 4A\n");
}

TEST(Listing, BinaryImageFillsGapsWithFF) {
  Program p = Read("\torg\t0200h\n\tnop\n\torg\t0206h\n\tret\n");
  EXPECT_EQ(BinaryImage(p.data), std::string("\xCC\x00\xFF\xFF\xFF\xFF\xCB\x00", 8));
  EXPECT_EQ(BinaryImage({}), "");
}

}  // namespace
}  // namespace c167sim::test
