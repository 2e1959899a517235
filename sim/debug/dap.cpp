// c167sim --dap: the messages and the run control of the debug adapter. Standard output carries the protocol; the engine's own answers
// (gdb's texts) go to a scratch file that fd 1 is pointed at.
#include "sim/debug/dap.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "asm/text.h"
#include "chip/sfr.h"
#include "sim/debug/dap_state.h"
#include "sim/debug/reverse.h"
#include "sim/run.h"

namespace c167sim::debug::dap {
namespace {

std::FILE* gProto = nullptr;  // the client's end of standard output
std::string gIn;              // bytes read, not yet a whole message
bool gInEnd = false;
int gSeq = 0;

bool gRunning = false, gEnded = false, gDone = false;
bool gTrapStops = true, gFailureStops = false;
bool gPausing = false;
int gEntry = 0;       // the hidden breakpoint of stopOnEntry
size_t gSent = 0;     // serial bytes sent as output events

// Steps of one piece of a run between looks at the input (a few
// milliseconds of the careful step).
const uint64_t kPiece = 100'000;

// Reads what standard input has, waiting for it; false at its end.
bool Fill() {
  char buf[65536];
  const ssize_t n = read(0, buf, sizeof buf);
  if (n <= 0) {
    gInEnd = true;
    return false;
  }
  gIn.append(buf, size_t(n));
  return true;
}

// The next whole message in gIn, if there is one: Content-Length framing.
// A header without a length is dropped.
bool Take(Json& msg) {
  for (;;) {
    const size_t head = gIn.find("\r\n\r\n");
    if (head == std::string::npos) return false;
    size_t length = std::string::npos;
    for (size_t b = 0; b < head;) {
      size_t e = gIn.find("\r\n", b);
      if (e == std::string::npos || e > head) e = head;
      const std::string line = gIn.substr(b, e - b);
      if (Upper(line.substr(0, 15)) == "CONTENT-LENGTH:") length = std::strtoul(line.c_str() + 15, nullptr, 10);
      b = e + 2;
    }
    if (length == std::string::npos) {
      gIn.erase(0, head + 4);
      continue;
    }
    if (gIn.size() < head + 4 + length) return false;
    msg = Json::parse(gIn.substr(head + 4, length), nullptr, false);
    gIn.erase(0, head + 4 + length);
    return true;
  }
}

// The next message; when wait, blocks for it. False when there is none.
bool Next(Json& msg, bool wait) {
  for (;;) {
    if (Take(msg)) return true;
    pollfd p{0, POLLIN, 0};
    if (gInEnd || (!wait && poll(&p, 1, 0) <= 0) || !Fill()) return false;
  }
}

void Send(Json m) {
  m["seq"] = ++gSeq;
  // Serial bytes need not be UTF-8: those that are not are replaced.
  const std::string body = m.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fprintf(gProto, "Content-Length: %zu\r\n\r\n%s", body.size(), body.c_str());
  std::fflush(gProto);
}

// The serial bytes the program sent since the last look.
void SerialOut() {
  if (g.m.output.size() > gSent) Output("stdout", g.m.output.substr(gSent));
  gSent = g.m.output.size();
}

}  // namespace

void Respond(const Json& request, const Json& body) {
  Send({{"type", "response"}, {"request_seq", Int(request, "seq", 0)}, {"success", true},
        {"command", Str(request, "command")}, {"body", body}});
}

void Fail(const Json& request, const std::string& message) {
  Send({{"type", "response"}, {"request_seq", Int(request, "seq", 0)}, {"success", false},
        {"command", Str(request, "command")}, {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
}

void Event(const std::string& name, const Json& body) {
  Send({{"type", "event"}, {"event", name}, {"body", body}});
}

void Output(const std::string& category, const std::string& text) {
  if (!text.empty()) Event("output", {{"category", category}, {"output", text}});
}

int64_t Int(const Json& j, const char* key, int64_t fallback) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  if (it == j.end() || !it->is_number_integer()) return fallback;
  const int64_t limit = int64_t(1) << 40;
  if (it->is_number_unsigned()) return it->get<uint64_t>() > uint64_t(limit) ? limit : it->get<int64_t>();
  return std::clamp(it->get<int64_t>(), -limit, limit);
}
bool Bool(const Json& j, const char* key, bool fallback) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
std::string Str(const Json& j, const char* key) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}
Json Obj(const Json& j, const char* key) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_object() ? *it : Json::object();
}
int64_t Reference(const Json& j, const char* key) {
  const int64_t limit = int64_t(1) << 40;
  return std::clamp<int64_t>(std::strtoll(Str(j, key).c_str(), nullptr, 0), -limit, limit);
}
Json Arr(const Json& j, const char* key) {
  const auto it = j.is_object() ? j.find(key) : j.end();
  return it != j.end() && it->is_array() ? *it : Json::array();
}

namespace {

// What the engine printed since the last Discard.
std::string Printed() {
  std::fflush(stdout);
  std::string text;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(1, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, size_t(n));
    at += n;
  }
  return text;
}

// Drops what the engine printed (while the program ran no one reads it).
void Discard() {
  std::fflush(stdout);
  if (ftruncate(1, 0) == 0) lseek(1, 0, SEEK_SET);
}

}  // namespace

std::string Captured(const std::string& command) {
  Discard();
  Command(command);
  const std::string text = Printed();
  Discard();
  return text;
}

namespace {

void Exited() {
  SerialOut();
  gRunning = false;
  gEnded = true;
  Event("exited", {{"exitCode", g.m.status}});
  Event("terminated");
}

// Resumes with a goal; the pieces run in the main loop.
void Go(const Json& req, Goal goal, uint64_t count = 1) {
  if (!gLaunched) return Fail(req, "the program is not launched");
  if (gRunning) return Fail(req, "the program is running");
  Respond(req, {{"allThreadsContinued", true}});
  if (gEnded || !g.started) return Exited();
  Forget();
  Begin(goal, count);
  gRunning = true;
}

void Stopped(Stop s) {
  SerialOut();
  gRunning = false;
  Json body = {{"threadId", 1}, {"allThreadsStopped", true}};
  if (s == Stop::Ended) {
    Output("console", Printed());
    const bool trap = g.m.status == 4;
    if (!(trap ? gTrapStops : gFailureStops && g.m.status != 0)) return Exited();
    gEnded = true;  // the state at the stop stays to be looked at
    body["reason"] = "exception";
    body["description"] = trap ? "Trap" : "Stopped";
    body["text"] = g.m.message;
  } else if (s == Stop::Breakpoint || s == Stop::Watchpoint) {
    const std::string owner = gOwner.count(g.stopNumber) ? gOwner[g.stopNumber] : "";
    body["reason"] = g.stopNumber == gEntry ? "entry"
                     : s == Stop::Watchpoint ? "data breakpoint"
                     : owner == "function"   ? "function breakpoint"
                     : owner == "instruction" ? "instruction breakpoint"
                                              : "breakpoint";
    if (g.stopNumber != gEntry) body["hitBreakpointIds"] = {g.stopNumber};
    // A condition that cannot be evaluated stops the run, as in gdb; the
    // console says why.
    if (const std::string text = Printed(); text.find("Error in testing condition") != std::string::npos)
      Output("console", text.substr(text.find("Error in testing condition")));
  } else {
    body["reason"] = "step";
  }
  Discard();
  Event("stopped", body);
}

// stepBack and reverseContinue: the history of the run replayed to the
// point found (reverse.h), told as a stop.
void Back(const Json& req, bool toBreakpoint) {
  std::string why;
  if (!gLaunched) return Fail(req, "the program is not launched");
  if (gRunning) return Fail(req, "the program is running");
  if (!HistoryUsable(why)) return Fail(req, why);
  Respond(req);
  Forget();
  const bool instruction = Str(Obj(req, "arguments"), "granularity") == "instruction" || g.d->lines.empty();
  const BackStop b = toBreakpoint ? ReverseContinue() : instruction ? ReverseNexti() : ReverseNext();
  // Back before the end, the run goes on from there (forwards it replays
  // the same history).
  g.started = true;
  gEnded = false;
  std::erase_if(g.bps, [&b](const Breakpoint& x) { return x.number == b.number && x.temporary; });
  Discard();
  Json body = {{"threadId", 1}, {"allThreadsStopped", true}, {"reason", "step"}};
  if (b.kind == 'b') body["reason"] = gOwner.count(b.number) && gOwner[b.number] == "function" ? "function breakpoint"
                                      : gOwner.count(b.number) && gOwner[b.number] == "instruction"
                                          ? "instruction breakpoint"
                                          : "breakpoint";
  else if (b.kind != 0) body["reason"] = "data breakpoint";
  if (b.kind != 0) body["hitBreakpointIds"] = {b.number};
  if (b.historyStart || !b.moved) body["description"] = "No more reverse-execution history.";
  Event("stopped", body);
}

void ConfigurationDone(const Json& req) {
  Respond(req);
  if (!gLaunched) return;
  // Stopping on entry: at the main body's first line, or at reset.
  if (gStopOnEntry) {
    const auto main = std::find_if(g.d->procs.begin(), g.d->procs.end(),
                                   [](const DebugProc& p) { return p.kind == "main"; });
    uint32_t addr = 0;
    std::string error;
    if (main == g.d->procs.end() || !Locate(main->name, addr, error)) {
      Event("stopped", {{"reason", "entry"}, {"threadId", 1}, {"allThreadsStopped", true}});
      return;
    }
    Breakpoint b;
    b.number = gEntry = g.nextNumber++;
    b.addr = addr;
    b.temporary = true;
    g.bps.push_back(b);
  }
  Begin(Goal::Continue, 0);
  gRunning = true;
}

void SetExceptionBreakpoints(const Json& req) {
  gTrapStops = gFailureStops = false;
  for (const Json& f : Arr(Obj(req, "arguments"), "filters")) {
    gTrapStops |= f == "traps";
    gFailureStops |= f == "failures";
  }
  Respond(req);
}

Json Capabilities() {
  return {
      {"supportsConfigurationDoneRequest", true},
      {"supportsFunctionBreakpoints", true},
      {"supportsConditionalBreakpoints", true},
      {"supportsHitConditionalBreakpoints", true},
      {"supportsEvaluateForHovers", true},
      {"supportsSetVariable", true},
      {"supportsDataBreakpoints", true},
      {"supportsDisassembleRequest", true},
      {"supportsReadMemoryRequest", true},
      {"supportsInstructionBreakpoints", true},
      {"supportsSteppingGranularity", true},
      {"supportsTerminateRequest", true},
      {"supportsExceptionInfoRequest", true},
      {"supportsStepBack", true},
      {"supportsValueFormattingOptions", true},
      {"exceptionBreakpointFilters",
       {{{"filter", "traps"}, {"label", "Traps"}, {"default", true},
         {"description", "Stop where the chip traps without a trap routine of the program's (the run ends after it)"}},
        {{"filter", "failures"}, {"label", "Other failed ends"}, {"default", false},
         {"description", "Stop at --max, a wait for input that never comes and a failed run-time check"}}}},
  };
}

void Stepping(const Json& req, bool into) {
  // Without source lines a step is one instruction.
  const bool instruction = Str(Obj(req, "arguments"), "granularity") == "instruction" ||
                           (gLaunched && g.d->lines.empty());
  if (into) Go(req, instruction ? Goal::Instructions : Goal::StepLine);
  else Go(req, instruction ? Goal::OverCall : Goal::NextLine);
}

// Answers the requests that need a stopped program: body or error.
bool Looked(const Json& req, const std::string& command) {
  const Json args = Obj(req, "arguments");
  Json body = Json::object();
  std::string error;
  if (gRunning && command != "dataBreakpointInfo") {
    Fail(req, "the program is running");
    return true;
  }
  if (command == "stackTrace") error = StackTraceReq(args, body);
  else if (command == "scopes") error = ScopesReq(args, body);
  else if (command == "variables") error = VariablesReq(args, body);
  else if (command == "setVariable") error = SetVariableReq(args, body);
  else if (command == "evaluate") error = EvaluateReq(args, body);
  else if (command == "disassemble") error = DisassembleReq(args, body);
  else if (command == "readMemory") error = ReadMemoryReq(args, body);
  else if (command == "dataBreakpointInfo") error = DataBreakpointInfoReq(args, body);
  else if (command == "exceptionInfo") body = {{"exceptionId", "trap"}, {"description", g.m.message}, {"breakMode", "always"}};
  else return false;
  if (!error.empty()) Fail(req, error);
  else Respond(req, body);
  return true;
}

void Handle(const Json& req) {
  if (req.is_discarded() || !req.is_object() || Str(req, "type") != "request") return;
  const std::string command = Str(req, "command");
  if (command == "initialize") {
    Respond(req, Capabilities());
  } else if (command == "launch") {
    Launch(req);
  } else if (command == "attach") {
    Fail(req, "c167sim starts the program it debugs: use launch");
  } else if (command == "setBreakpoints") {
    SetBreakpoints(req);
  } else if (command == "setFunctionBreakpoints") {
    SetFunctionBreakpoints(req);
  } else if (command == "setInstructionBreakpoints") {
    SetInstructionBreakpoints(req);
  } else if (command == "setDataBreakpoints") {
    SetDataBreakpoints(req);
  } else if (command == "setExceptionBreakpoints") {
    SetExceptionBreakpoints(req);
  } else if (command == "configurationDone") {
    ConfigurationDone(req);
  } else if (command == "threads") {
    Respond(req, {{"threads", {{{"id", 1}, {"name", "C167"}}}}});
  } else if (command == "continue") {
    Go(req, Goal::Continue, 0);
  } else if (command == "next") {
    Stepping(req, false);
  } else if (command == "stepIn") {
    Stepping(req, true);
  } else if (command == "stepOut") {
    Go(req, gLaunched && g.started && Frames().size() > 1 ? Goal::Finish : Goal::Continue);
  } else if (command == "stepBack") {
    Back(req, false);
  } else if (command == "reverseContinue") {
    Back(req, true);
  } else if (command == "pause") {
    Respond(req);
    if (gRunning) gPausing = true;
  } else if (command == "terminate") {
    Respond(req);
    gRunning = false;
    gEnded = true;
    Event("terminated");
  } else if (command == "disconnect") {
    Respond(req);
    gDone = true;
  } else if (!gLaunched && command != "dataBreakpointInfo") {
    Fail(req, "the program is not launched");
  } else if (!Looked(req, command)) {
    Fail(req, "unsupported request " + command);
  }
}

}  // namespace
}  // namespace c167sim::debug::dap

namespace c167sim::debug {

int Adapter(const Config& cfg, const std::string& self) {
  using namespace dap;
  // The protocol keeps the real standard output; fd 1 becomes a scratch
  // file for the engine's texts.
  gProto = fdopen(dup(1), "w");
  std::FILE* scratch = std::tmpfile();
  if (gProto == nullptr || scratch == nullptr || dup2(fileno(scratch), 1) < 0) {
    std::fprintf(stderr, "c167sim: cannot set up the debug adapter's output\n");
    return 1;
  }
  gCfg = cfg;
  gSelf = self;
  while (!gDone) {
    Json msg;
    if (gRunning) {
      while (!gDone && Next(msg, false)) Handle(msg);
      if (!gRunning || gDone) continue;
      if (gPausing) {
        gPausing = false;
        SerialOut();
        Discard();
        gRunning = false;
        Event("stopped", {{"reason", "pause"}, {"threadId", 1}, {"allThreadsStopped", true}});
        continue;
      }
      const Stop s = Proceed(kPiece);
      SerialOut();
      if (s != Stop::Running) Stopped(s);
      else Discard();
    } else if (Next(msg, true)) {
      Handle(msg);
    } else {
      break;  // the client has gone
    }
  }
  if (g.cfg.inputFile != nullptr) std::fclose(g.cfg.inputFile);
  std::fclose(scratch);
  return 0;
}

}  // namespace c167sim::debug
