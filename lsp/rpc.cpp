// The protocol's framing on standard input and output: a header of
// "Content-Length: n" (and other fields, ignored) ended by an empty line,
// then n bytes of JSON. Also file:// addresses.
#include <cstdio>
#include <cstdlib>

#include "lsp/lsp.h"

namespace LSP {

namespace {

// One header line without its CR LF; false at the end of the input.
bool HeaderLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::getchar()) != EOF) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += static_cast<char>(c);
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ReadMessage(json& msg) {
  while (true) {
    long length = -1;
    std::string line;
    while (true) {
      if (!HeaderLine(line)) return false;
      if (line.empty()) break;
      static const std::string kField = "content-length:";
      if (line.size() > kField.size()) {
        std::string head = line.substr(0, kField.size());
        for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (head == kField) length = std::strtol(line.c_str() + kField.size(), nullptr, 10);
      }
    }
    if (length < 0) continue;  // no length: not a message
    std::string body(static_cast<size_t>(length), '\0');
    if (length > 0 && std::fread(body.data(), 1, body.size(), stdin) != body.size()) return false;
    msg = json::parse(body, nullptr, false);
    return true;
  }
}

void WriteMessage(const json& msg) {
  const std::string body = msg.dump(-1, ' ', false, json::error_handler_t::replace);
  std::printf("Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fflush(stdout);
}

std::string UriToPath(const std::string& uri) {
  std::string s = uri.rfind("file://", 0) == 0 ? uri.substr(7) : uri;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string PathToUri(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace LSP
