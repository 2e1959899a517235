// The server's loop: documents as the client opens and changes them, a
// compile of each new text, and the answers to the client's requests.
#include <map>
#include <set>

#include "lsp/LSP.h"
#include "lsp/lsp.h"

namespace LSP {

namespace {

// Main reads one message at a time and hands it to Serve, which sorts it into exit, notification
// or request. Open and change notifications update an entry in docs and run Check, which compiles
// the text at once and stores the result in the document. Requests are then answered by Answer
// from that stored result, without a new compile, so a document must be opened before anything can
// be asked about it. The state is global and unguarded, which works because one message is
// finished before the next is read.
std::map<std::string, Document> docs;                   // by address
// A client keeps the diagnostics of an address until a new list replaces them, so the server has
// to remember where it sent some.
std::map<std::string, std::set<std::string>> published;  // by document: addresses given diagnostics
bool shutdownAsked = false;

json Capabilities() {
  // Change kind 1 asks for the full text with every change; Changed relies on this and applies no
  // ranges.
  return {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
          {"hoverProvider", true},
          {"definitionProvider", true},
          {"referencesProvider", true},
          {"documentSymbolProvider", true},
          {"completionProvider", {{"triggerCharacters", json::array({"."})}}},
          {"signatureHelpProvider", {{"triggerCharacters", json::array({"(", ","})}}},
          {"renameProvider", true}};
}

void Notify(const std::string& method, const json& params) {
  WriteMessage({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

void Publish(const std::string& uri, const json& diags) {
  Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", diags}});
}

// Compiles the document's text and sends its diagnostics: to the module
// and to each INSERT file; an address that had diagnostics and has none
// now is cleared.
void Check(Document& d) {
  d.result = CompileText(d.path, d.text);
  json byUri = DiagnosticsByUri(d);
  std::set<std::string> now;
  for (auto it = byUri.begin(); it != byUri.end(); ++it) {
    Publish(it.key(), it.value());
    now.insert(it.key());
  }
  // Runs before the set is replaced, as it needs the old one: if the last compile reported on A
  // and B and this one only on A, B gets an empty list.
  for (const std::string& uri : published[d.uri])
    if (now.count(uri) == 0) Publish(uri, json::array());
  published[d.uri] = now;
}

// The pointer leads into j and is valid only as long as j is. A value that is no object gives null
// just as a missing key does, so the callers can look up nested fields in malformed input.
const json* Field(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::string Str(const json& j, const char* key) {
  const json* f = Field(j, key);
  return f != nullptr && f->is_string() ? f->get<std::string>() : std::string();
}

// Both a missing field and one of another type read as 0; the type is tested first because get
// throws on a value that is not a number.
int32_t Int(const json& j, const char* key) {
  const json* f = Field(j, key);
  return f != nullptr && f->is_number_integer() ? f->get<int32_t>() : 0;
}

std::string DocUri(const json& params) {
  const json* td = Field(params, "textDocument");
  return td != nullptr ? Str(*td, "uri") : std::string();
}

void Opened(const json& params) {
  const json* td = Field(params, "textDocument");
  if (td == nullptr) return;
  // Creates the entry, or reuses it when the address is already open; the fields below are then
  // overwritten. Path and text must be set before Check, which compiles from them.
  Document& d = docs[Str(*td, "uri")];
  d.uri = Str(*td, "uri");
  d.path = UriToPath(d.uri);
  d.text = Str(*td, "text");
  d.version = Int(*td, "version");
  Check(d);
}

void Changed(const json& params) {
  auto it = docs.find(DocUri(params));
  const json* changes = Field(params, "contentChanges");
  // A change to a document that is not open, or one without changes, is dropped and the last
  // result stays.
  if (it == docs.end() || changes == nullptr || !changes->is_array() || changes->empty()) return;
  // The server asks for whole texts: the last change is the text.
  const json& last = changes->back();
  if (Field(last, "text") == nullptr) return;
  it->second.text = Str(last, "text");
  Check(it->second);
}

void Closed(const json& params) {
  const std::string uri = DocUri(params);
  // Clears the marks of the module and its INSERT files while the set still exists; after the
  // erase their addresses would be lost.
  for (const std::string& u : published[uri]) Publish(u, json::array());
  published.erase(uri);
  docs.erase(uri);
}

// The answer to a request about a place in a document (null: none).
json Answer(const std::string& method, const json& params) {
  auto it = docs.find(DocUri(params));
  if (it == docs.end()) return nullptr;
  const Document& d = it->second;
  // Stands before the position test because this request carries no position.
  if (method == "textDocument/documentSymbol") return Symbols(d);
  const json* pos = Field(params, "position");
  if (pos == nullptr) return nullptr;
  const int32_t line = Int(*pos, "line");
  const int32_t col = Int(*pos, "character");
  if (method == "textDocument/hover") return Hover(d, line, col);
  if (method == "textDocument/definition") return Definition(d, line, col);
  if (method == "textDocument/completion") return Completion(d, line, col);
  if (method == "textDocument/signatureHelp") return SignatureHelp(d, line, col);
  if (method == "textDocument/rename") return Rename(d, line, col, Str(params, "newName"));
  if (method == "textDocument/references") {
    const json* ctx = Field(params, "context");
    const json* decl = ctx != nullptr ? Field(*ctx, "includeDeclaration") : nullptr;
    // A missing or non-Boolean includeDeclaration counts as false.
    return References(d, line, col, decl != nullptr && decl->is_boolean() && decl->get<bool>());
  }
  return nullptr;
}

// Must name the same methods as Answer: one that is handled there but absent here is refused by
// Serve before Answer sees it.
bool Known(const std::string& method) {
  static const std::set<std::string> kMethods = {
      "textDocument/documentSymbol", "textDocument/hover",         "textDocument/definition",
      "textDocument/completion",     "textDocument/signatureHelp", "textDocument/rename",
      "textDocument/references"};
  return kMethods.count(method) != 0;
}

void Reply(const json& id, const json& result) {
  WriteMessage({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void ReplyError(const json& id, int code, const std::string& msg) {
  WriteMessage({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", msg}}}});
}

// One message; false once the client has said "exit".
bool Serve(const json& msg, int& status) {
  if (!msg.is_object()) {
    // No id can be taken from such a message, so the error carries a null id, and the loop goes
    // on.
    ReplyError(nullptr, -32700, "parse error");
    return true;
  }
  const std::string method = Str(msg, "method");
  const json* id = Field(msg, "id");
  const json* p = Field(msg, "params");
  // Missing params become an empty object, so the handlers find no fields and fall back to their
  // defaults.
  const json params = p != nullptr ? *p : json::object();
  if (method == "exit") {
    // The exit status is 0 only if a shutdown request came first.
    status = shutdownAsked ? 0 : 1;
    return false;
  }
  // Without an id there is nothing to answer, so unknown notifications are ignored silently.
  if (id == nullptr) {  // a notification
    if (method == "textDocument/didOpen") Opened(params);
    else if (method == "textDocument/didChange") Changed(params);
    else if (method == "textDocument/didClose") Closed(params);
    return true;
  }
  if (method == "initialize") {
    Reply(*id, {{"capabilities", Capabilities()}, {"serverInfo", {{"name", "rukc"}}}});
  } else if (method == "shutdown") {
    shutdownAsked = true;
    Reply(*id, nullptr);
  } else if (Known(method)) {
    Reply(*id, Answer(method, params));
  } else if (!method.empty()) {
    // A message with an id but no method is the client's response to a request, and gets no reply.
    ReplyError(*id, -32601, "method not supported: " + method);
  }
  return true;
}

}  // namespace

int Main(int level) {
  Level = level;
  int status = 1;  // the input ended without "exit"
  json msg;
  while (ReadMessage(msg))
    if (!Serve(msg, status)) return status;
  return status;
}

}  // namespace LSP
