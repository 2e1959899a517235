// c167flash [options] FILE.hex -- puts a HEX image into a board's flash (or
// RAM) through the chip's bootstrap loader on a serial port.
//
// Exit status: 0 the image is on the board and read back; 1 bad command
// line, or a HEX file that cannot be read or that the board cannot hold
// (nothing was sent); 2 the board did not do its part (the message says
// what), and the image is not known to be on the board.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <string>

#include "c167flash/board.h"
#include "c167flash/image.h"
#include "c167flash/port.h"

namespace {

const char* const kUsage =
    "usage: c167flash [options] FILE.hex\n"
    "  --port DEVICE     the serial port (default /dev/ttyS0)\n"
    "  --baud N          its rate (default 9600)\n"
    "  --ram             load into the board's RAM (put at 0 in the flash's place)\n"
    "                    and run it there; the flash is not touched\n"
    "  --erase all|used  erase the whole flash, or only the sectors the image needs\n"
    "                    (default: used)\n"
    "  --verify          after writing, compare the checksum of every block again\n"
    "  --run             start the program once it is on the board\n"
    "  --chip-id         tell the chip and the flash, write nothing (no FILE)\n"
    "  -h, --help        print this text\n";

// eraseGiven tells a typed "--erase used" from the default, which ParseOptions needs to refuse
// --erase beside --ram.
struct Options {
  std::string port = "/dev/ttyS0", file, erase = "used";
  uint32_t baud = 9600;
  bool ram = false, verify = false, run = false, chipId = false, eraseGiven = false;
};

int Usage(const std::string& msg) {
  std::fprintf(stderr, "c167flash: %s\n", msg.c_str());
  std::fputs(kUsage, stderr);
  return 1;
}

// For failures once the port is open: it closes the port and gives status 2, while errors before
// that return 1 directly.
int Fail(const std::string& msg) {
  std::fprintf(stderr, "c167flash: %s\n", msg.c_str());
  c167flash::PortClose();
  return 2;
}

// Returns 0 when the options were read, else the exit status.
int ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--port") {
      if (!hasValue) return Usage("--port needs a device");
      o.port = argv[++i];
    } else if (a == "--baud") {
      // A missing value becomes the empty string and is refused with the same message as a bad
      // one.
      const std::string v = hasValue ? argv[++i] : "";
      // For an unsigned type from_chars takes no sign and no leading blanks, and it stops at the
      // first character that is no digit; comparing end with the text's end refuses 9600x.
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.baud);
      if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !c167flash::BaudKnown(o.baud))
        return Usage("--baud needs one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400");
    } else if (a == "--erase") {
      o.erase = hasValue ? argv[++i] : "";
      o.eraseGiven = true;
      if (o.erase != "all" && o.erase != "used") return Usage("--erase needs all or used");
    } else if (a == "--ram") {
      o.ram = true;
    } else if (a == "--verify") {
      o.verify = true;
    } else if (a == "--run") {
      o.run = true;
    } else if (a == "--chip-id") {
      o.chipId = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      // Zero would tell main to go on, so help returns a negative value, which main turns into
      // exit status 0.
      return -1;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return Usage("only one file can be loaded");
    }
  }
  // These checks wait for the end of the loop so that the order of the options does not matter.
  if (o.chipId && !o.file.empty()) return Usage("--chip-id writes nothing: no file");
  if (!o.chipId && o.file.empty()) return Usage("no file given");
  if (o.ram && o.eraseGiven) return Usage("--erase does not go with --ram: the flash is not touched");
  return 0;
}

void Progress(size_t done, size_t total) {
  // The carriage return redraws one terminal line, so a file or pipe gets no progress text; the
  // newline comes when done reaches total.
  if (!isatty(STDERR_FILENO)) return;
  std::fprintf(stderr, "\rc167flash: %zu of %zu bytes (%zu%%)", done, total, total ? done * 100 / total : 100);
  if (done == total) std::fputc('\n', stderr);
}

// The flash: identified, the sectors erased and checked blank.
bool PrepareFlash(const Options& o, const std::vector<c167flash::Block>& blocks, std::string& err) {
  uint16_t maker = 0, device = 0;
  if (!c167flash::FlashId(maker, device, err)) return false;
  char buf[160];
  // Another part stops the run here, before an erase is sent, because the sector table is that of
  // the Am29F400BB.
  if (maker != 0x0001 || device != 0x22AB) {
    std::snprintf(buf, sizeof buf,
                  "the flash does not identify as an Am29F400BB (maker %04Xh, device %04Xh; expected 0001h, 22ABh)",
                  unsigned(maker), unsigned(device));
    err = buf;
    return false;
  }
  std::printf("c167flash: flash Am29F400BB (512 KB)\n");
  const auto sectors = o.erase == "all" ? c167flash::AllSectors() : c167flash::SectorsUsed(blocks);
  // One chip erase serves the whole list, so the loop below then only checks; with "used", each
  // sector is erased and checked in turn.
  if (o.erase == "all" && !c167flash::EraseChip(err)) return false;
  for (const auto& s : sectors) {
    if (o.erase == "used" && !c167flash::EraseSector(s, err)) return false;
    // The chip's own areas hide the flash's cells at 0E000h..0FFFFh.
    c167flash::Sector seen = s;
    // Only the sector 08000h..0FFFFh meets this test; its blank check shrinks to 08000h..0DFFFh,
    // which is 3000h words.
    if (s.start < c167flash::kInternal && s.end > c167flash::kInternal) seen.end = c167flash::kInternal;
    bool blank = false;
    if (!c167flash::Blank(seen, blank, err)) return false;
    if (!blank) {
      std::snprintf(buf, sizeof buf, "the sector at %05Xh..%05Xh did not erase", unsigned(s.start),
                    unsigned(s.end - 1));
      err = buf;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int status = ParseOptions(argc, argv, o)) return status < 0 ? 0 : status;
  std::map<uint32_t, uint8_t> bytes;
  std::string err;
  // The file is read and checked before the port is opened, so a bad image ends the run with
  // nothing sent. With --chip-id the map stays empty, and so does the block list.
  if (!o.chipId && !c167flash::ImageRead(o.file, bytes, err)) {
    std::fprintf(stderr, "c167flash: %s: nothing written\n", err.c_str());
    return 1;
  }
  // The fill is written along with the image: gaps of up to 16 bytes inside a block become zeros
  // in RAM.
  const auto blocks = c167flash::ImageBlocks(bytes, o.ram ? 0x00 : 0xFF);
  if (!c167flash::PortOpen(o.port, o.baud, err)) {
    std::fprintf(stderr, "c167flash: %s\n", err.c_str());
    return 1;
  }
  uint8_t id = 0;
  std::string chip;
  // Identify must come first, since its zero byte is what the bootstrap loader measures the rate
  // by, and LoadLoader second, since the commands after it are answered by the loader it sends.
  if (!c167flash::Identify(o.baud, id, chip, err)) return Fail(err);
  std::printf("c167flash: chip %s (%02Xh)\n", chip.c_str(), unsigned(id));
  if (!c167flash::LoadLoader(err)) return Fail(err);
  // This path ends before MapRam or PrepareFlash, so no erase or write command is sent; Quit still
  // ends the session with the loader.
  if (o.chipId) {
    uint16_t maker = 0, device = 0;
    if (!c167flash::FlashId(maker, device, err)) return Fail(err);
    std::printf("c167flash: flash maker %04Xh, device %04Xh%s\n", unsigned(maker), unsigned(device),
                maker == 1 && device == 0x22AB ? " (Am29F400BB)" : " (not a flash c167flash knows)");
    if (!c167flash::Quit(err)) return Fail(err);
    c167flash::PortClose();
    return 0;
  }
  if (o.ram ? !c167flash::MapRam(err) : !PrepareFlash(o, blocks, err)) return Fail(err);
  size_t total = bytes.size(), done = 0;
  int retries = 0;
  for (const auto& b : blocks) {
    // Succeeds only once the loader has answered K; resends add to retries, and a failure stops
    // the run with the earlier blocks already written.
    if (!c167flash::WriteBlock(b, !o.ram, retries, err)) return Fail(err);
    // Fill bytes are not in the map and add 0: a one-word block built from a single image byte
    // adds 1. Each image byte lies in one block, so done reaches total with the last block, which
    // ends the progress line.
    for (uint32_t a = b.addr; a < b.addr + 2 * b.words.size(); ++a) done += bytes.count(a);
    Progress(done, total);
  }
  if (o.verify) {
    for (const auto& b : blocks) {
      uint16_t sum = 0;
      if (!c167flash::Sum(b, sum, err)) return Fail(err);
      // Both sums cover the fill words too, as Sum asks for the block's full word count.
      if (sum != c167flash::BlockSum(b)) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "verification failed: the block at %05Xh reads back with sum %04Xh, not %04Xh",
                      unsigned(b.addr), unsigned(sum), unsigned(c167flash::BlockSum(b)));
        return Fail(buf);
      }
    }
  }
  double seconds = 0;
  // Asked before G or Q, the last command of the session.
  if (!c167flash::BoardTime(seconds, err)) return Fail(err);
  std::printf("c167flash: %zu bytes %s and read back in %zu blocks%s%s\n", total,
              o.ram ? "written to RAM" : "programmed into the flash", blocks.size(),
              retries ? (", " + std::to_string(retries) + " sent again").c_str() : "",
              o.verify ? ", verified" : "");
  // Ten bit times a byte, as LineSeconds counts: 4096 bytes at 9600 baud take 4.27 s. Fill, block
  // headers and sums are left out of this figure.
  std::printf("c167flash: board time %.2f s from the zero byte; the image's bytes take %.2f s on the line at %u baud\n", seconds,
              10.0 * double(total) / o.baud, unsigned(o.baud));
  if (o.run ? !c167flash::Start(err) : !c167flash::Quit(err)) return Fail(err);
  if (o.run) std::printf("c167flash: program started\n");
  c167flash::PortClose();
  return 0;
}
