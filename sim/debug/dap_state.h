// The debug adapter's parts (internal to sim/debug): the messages, and the
// views of a stopped program that dap_views.cpp answers.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/debug/state.h"

namespace c167sim::debug::dap {

using Json = nlohmann::json;

// The program launched and the options it runs with (dap_launch.cpp).
extern Program gProg;
extern DebugInfo gDbg;
extern Config gCfg;        // the command line's options
extern std::string gSelf;  // argv[0]
extern bool gLaunched, gStopOnEntry;
// Breakpoint number: what set it ("source PATH", "function", "instruction", "data").
extern std::map<int, std::string> gOwner;

// Messages (dap.cpp): a response to request, an event, an output event.
void Respond(const Json& request, const Json& body = Json::object());
void Fail(const Json& request, const std::string& message);
void Event(const std::string& name, const Json& body = Json::object());
void Output(const std::string& category, const std::string& text);
// A member of a message of the kind asked for, or fallback (an empty
// string, object or array): a client's mistake is no exception. Numbers
// are kept within +-2^40, so that sums of them cannot overflow.
int64_t Int(const Json& j, const char* key, int64_t fallback);
bool Bool(const Json& j, const char* key, bool fallback);
std::string Str(const Json& j, const char* key);
Json Obj(const Json& j, const char* key);
Json Arr(const Json& j, const char* key);
// A memory or instruction reference ("0x00E000"), within +-2^40.
int64_t Reference(const Json& j, const char* key);

// Requests that set up the session (dap_launch.cpp, dap_breakpoints.cpp).
void Launch(const Json& req);
void SetBreakpoints(const Json& req);
void SetFunctionBreakpoints(const Json& req);
void SetInstructionBreakpoints(const Json& req);
void SetDataBreakpoints(const Json& req);
// What the engine printed while command ran (its answers go to standard
// output, which the adapter keeps for itself).
std::string Captured(const std::string& command);

// Views (dap_views.cpp); each fills body, or gives an error text.
// Forget drops the variable references of the last stop.
void Forget();
std::string StackTraceReq(const Json& args, Json& body);
std::string ScopesReq(const Json& args, Json& body);
std::string VariablesReq(const Json& args, Json& body);
std::string SetVariableReq(const Json& args, Json& body);
std::string EvaluateReq(const Json& args, Json& body);
std::string DisassembleReq(const Json& args, Json& body);
std::string ReadMemoryReq(const Json& args, Json& body);
// A data breakpoint's place: dataId names it for SetDataBreakpoint.
std::string DataBreakpointInfoReq(const Json& args, Json& body);
// A watchpoint of kind ('w', 'r', 'a') on the place dataId names.
std::string WatchData(const std::string& dataId, char kind, Breakpoint& b);
// The source of a debug file as the protocol names it: its name and path.
Json SourceOf(int file);
// The assembly line of the instruction at addr (for code without a line of
// the debug information): its source and line; false where none is.
bool AsmLine(uint32_t addr, Json& source, int& line);

}  // namespace c167sim::debug::dap
