// Inside LSP: the pieces of the language server, shared between its files.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace LSP {

using json = nlohmann::json;

// One compile of a module's text, in a child process. path: the module's
// file (its folder is where INSERT files are found, as a compile there finds
// them); the result describes what the compile found (see describe.cpp).
// A compile that faults or runs past the time limit gives a result with one
// error that says so.
json CompileText(const std::string& path, const std::string& text);
// The language level modules are compiled at (rukc --lsp -lx1: 1); the
// completions offer that level's words.
extern int Level;

// In the child, after (or during: at an early end of the run) the compile:
// the compile's diagnostics, names and their uses as JSON text.
std::string Describe();

// The messages of the protocol: one JSON value framed by its length.
bool ReadMessage(json& msg);  // false at the end of the input
void WriteMessage(const json& msg);

// The answers to the requests about one document (answers.cpp). doc: the
// document's text and its last compile result.
struct Document {
  std::string uri;
  std::string path;
  std::string text;
  int32_t version = 0;
  json result;
};
json Hover(const Document& d, int32_t line, int32_t col);
json Definition(const Document& d, int32_t line, int32_t col);
json References(const Document& d, int32_t line, int32_t col, bool withDecl);
json Symbols(const Document& d);
json Completion(const Document& d, int32_t line, int32_t col);
json SignatureHelp(const Document& d, int32_t line, int32_t col);
json Rename(const Document& d, int32_t line, int32_t col, const std::string& newName);
// The diagnostics of the last compile, by document address.
json DiagnosticsByUri(const Document& d);

// file:// addresses and paths.
std::string UriToPath(const std::string& uri);
std::string PathToUri(const std::string& path);

}  // namespace LSP
