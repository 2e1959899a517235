// c167asm [options] Module.asm -- assembles a C167 program into Intel HEX.
// c167asm --disasm Image.hex -- prints the image as assembly text.
//
// Exit status: 0 written; 1 bad command line (also an output that is the
// source or not a regular file), an input that cannot be read or is not a
// regular file, or an output that cannot be written; 2 errors in the source
// (no output is left then).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "asm/debuginfo.h"
#include "asm/disasm.h"
#include "asm/files.h"
#include "asm/hex.h"
#include "asm/listing.h"
#include "asm/map.h"
#include "asm/program.h"

namespace {

namespace fs = std::filesystem;

const char* const kVersion = "c167asm (rukc) 0.1";

const char* const kUsage =
    "usage: c167asm [options] Module.asm\n"
    "       c167asm --disasm Image.hex\n"
    "  -o FILE      write the HEX file to FILE (default: Module.hex)\n"
    "  -l, --list   also write a listing (.lst beside the HEX file)\n"
    "  --bin        also write a plain binary image (.bin beside the HEX file)\n"
    "  --map FILE   also write the map of code and RAM to FILE\n"
    "  --disasm     print a HEX image as assembly text that assembles to it\n"
    "  -h, --help   print this text\n"
    "  --version    print the version\n";

int Usage(const std::string& msg) {
  std::fprintf(stderr, "c167asm: %s\n", msg.c_str());
  std::fputs(kUsage, stderr);
  return 1;
}

struct Output {
  fs::path path;
  std::string text;
  fs::path temp;
};

// Writes every output beside its final name first and renames them only
// when all are complete, so a failure leaves no partial file. The temporary
// file is created afresh (never opened through a link or over another
// file), and removed again unless it was renamed.
bool WriteAll(std::vector<Output>& outs) {
  bool ok = true;
  for (auto& o : outs) {
    o.temp = o.path;
    o.temp += ".tmp" + std::to_string(getpid());
    int fd = open(o.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int err = errno;
      o.temp.clear();
      // The usual cause: the folder named in the path does not exist.
      const fs::path dir = o.path.parent_path();
      std::error_code dirErr;
      const std::string why = !dir.empty() && !fs::is_directory(dir, dirErr)
                                  ? "the folder " + dir.string() + " does not exist"
                                  : std::string(std::strerror(err));
      std::fprintf(stderr, "c167asm: cannot write %s: %s\n", o.path.string().c_str(), why.c_str());
      ok = false;
      break;
    }
    const char* b = o.text.data();
    int err = 0;
    for (size_t left = o.text.size(); err == 0 && left > 0;) {
      ssize_t n = write(fd, b, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) err = n < 0 ? errno : ENOSPC;
      else b += n, left -= size_t(n);
    }
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      std::fprintf(stderr, "c167asm: cannot write %s: %s\n", o.path.string().c_str(), std::strerror(err));
      ok = false;
      break;
    }
  }
  std::error_code ec;
  for (auto& o : outs) {
    if (o.temp.empty()) continue;
    if (ok) {
      fs::rename(o.temp, o.path, ec);
      if (ec) {
        std::fprintf(stderr, "c167asm: cannot write %s\n", o.path.string().c_str());
        ok = false;
      }
    }
    fs::remove(o.temp, ec);
  }
  return ok;
}

// Removes NAME.dbg when it is debug information (of an earlier run).
void RemoveOldDebug(const fs::path& p) {
  if (!c167sim::IsRegularFile(p.string())) return;  // never a device, folder or link
  std::ifstream f(p, std::ios::binary);
  std::string head(7, '\0');
  if (!f || !f.read(head.data(), 7) || head != "c167dbg") return;
  f.close();
  std::error_code ec;
  fs::remove(p, ec);
}

// c167asm --disasm: the image as text, on stdout.
int Disassemble(const std::string& file) {
  std::string text, err;
  if (!c167sim::ReadRegularFile(file, text, err)) {
    if (err == "cannot open") std::fprintf(stderr, "c167asm: cannot open %s\n", file.c_str());
    else std::fprintf(stderr, "c167asm: %s: %s\n", file.c_str(), err.c_str());
    return 1;
  }
  std::map<uint32_t, uint8_t> image;
  if (!c167sim::ReadHex(text, image, err)) {
    std::fprintf(stderr, "c167asm: %s: %s\n", file.c_str(), err.c_str());
    return 1;
  }
  std::fputs(c167sim::Disassemble(image).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false, bin = false, disasm = false;
  std::string file, out, mapFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-l" || a == "--list") {
      list = true;
    } else if (a == "--bin") {
      bin = true;
    } else if (a == "--map") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("--map needs a file name");
      mapFile = argv[++i];
    } else if (a == "--disasm") {
      disasm = true;
    } else if (a == "-o") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("-o needs a file name");
      out = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return Usage("only one file can be assembled");
    }
  }
  if (file.empty()) return Usage("no file given");
  if (disasm && (list || bin || !out.empty() || !mapFile.empty())) return Usage("--disasm takes no other option");
  if (disasm) return Disassemble(file);
  fs::path hexPath = out.empty() ? fs::path(file).replace_extension(".hex") : fs::path(out);
  fs::path lstPath = fs::path(hexPath).replace_extension(".lst");
  fs::path binPath = fs::path(hexPath).replace_extension(".bin");
  fs::path dbgPath = fs::path(hexPath).replace_extension(".dbg");
  std::vector<fs::path> outPaths = {hexPath};
  if (list) outPaths.push_back(lstPath);
  if (bin) outPaths.push_back(binPath);
  if (!mapFile.empty()) outPaths.push_back(mapFile);
  if (dbgPath == fs::path(file) || c167sim::SameFile(dbgPath.string(), file))
    return Usage("an output would overwrite the source");
  for (const fs::path& p : outPaths) {
    // The same file under another name counts too (./M.asm, a link).
    if (p == fs::path(file) || c167sim::SameFile(p.string(), file))
      return Usage("an output would overwrite the source");
    // Renaming over a device, a folder or a link would replace it.
    if (!c167sim::MayReplace(p.string())) {
      std::fprintf(stderr, "c167asm: %s is not a regular file: not written\n", p.string().c_str());
      return 1;
    }
  }

  c167sim::Program prog = c167sim::ReadProgramFile(file);
  if (prog.unreadable) {
    std::string why = prog.errors[0].substr(file.size() + 2);
    if (why == "cannot open") std::fprintf(stderr, "c167asm: cannot open %s\n", file.c_str());
    else std::fprintf(stderr, "c167asm: %s\n", prog.errors[0].c_str());
    return 1;
  }
  // An image without an included file (a board's start-up code) would
  // flash a different program than the source says.
  for (const auto& w : prog.missingIncludes) prog.errors.push_back(w);
  if (!prog.errors.empty()) {
    for (const auto& e : prog.errors) std::fprintf(stderr, "%s\n", e.c_str());
    // An output of an earlier run would pass for this source's; only a
    // regular file is ever removed (the checks above ruled out the rest).
    std::error_code ec;
    for (const fs::path& p : outPaths)
      if (c167sim::IsRegularFile(p.string())) fs::remove(p, ec);
    return 2;
  }
  std::vector<Output> outs = {{hexPath, c167sim::WriteHex(prog.data), {}}};
  if (list) outs.push_back({lstPath, c167sim::WriteListing(prog, file), {}});
  if (bin) outs.push_back({binPath, c167sim::BinaryImage(prog.data), {}});
  if (!mapFile.empty()) outs.push_back({mapFile, c167sim::WriteMap(prog, file), {}});
  // rukc -db1's marks: the debug information beside the HEX file. Without
  // them, one of an earlier run would pass for this program's.
  const c167sim::DebugInfo dbg = c167sim::DebugFromMarks(prog);
  if (dbg.present && !c167sim::MayReplace(dbgPath.string())) {
    std::fprintf(stderr, "c167asm: %s is not a regular file: not written\n", dbgPath.string().c_str());
    return 1;
  }
  if (dbg.present) outs.push_back({dbgPath, c167sim::WriteDebug(dbg), {}});
  else RemoveOldDebug(dbgPath);
  return WriteAll(outs) ? 0 : 1;
}
