"""A small Debug Adapter Protocol client for the tests: starts
`c167sim --dap`, sends the requests an editor sends and collects the
events that come back."""
import json
import subprocess


class Client:
    def __init__(self, c167sim):
        self.p = subprocess.Popen([c167sim, "--dap"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.seq = 0
        self.events = []  # events received and not yet taken, in order
        self.output = ""  # the program's serial output (output events, stdout)
        self.console = ""  # the adapter's console output

    def send(self, msg):
        body = json.dumps(msg).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def read(self):
        length = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise EOFError("adapter closed its output")
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        msg = json.loads(self.p.stdout.read(length))
        if msg.get("type") == "event" and msg["event"] == "output":
            cat = msg["body"].get("category")
            if cat == "stdout":
                self.output += msg["body"]["output"]
            else:
                self.console += msg["body"]["output"]
        return msg

    def request(self, command, arguments=None, ok=True):
        """Sends a request and returns its response; with ok, it must succeed."""
        self.seq += 1
        msg = {"seq": self.seq, "type": "request", "command": command}
        if arguments is not None:
            msg["arguments"] = arguments
        self.send(msg)
        while True:
            m = self.read()
            if m.get("type") == "response" and m.get("request_seq") == self.seq:
                assert m["command"] == command, m
                if ok:
                    assert m["success"], (command, m.get("message"))
                return m
            if m.get("type") == "event":
                self.events.append(m)

    def event(self, name):
        """Waits for the next event called name and returns its body."""
        while True:
            for i, m in enumerate(self.events):
                if m["event"] == name:
                    del self.events[i]
                    return m.get("body", {})
            m = self.read()
            if m.get("type") == "event":
                self.events.append(m)

    def start(self, launch, breakpoints=None, functions=None, filters=None, instructions=None):
        """initialize, launch, the breakpoints of {path: [lines]}, of
        procedures and of instruction addresses, configurationDone."""
        caps = self.request("initialize", {"adapterID": "c167sim", "linesStartAt1": True,
                                           "columnsStartAt1": True, "pathFormat": "path"})["body"]
        self.request("launch", launch)
        self.event("initialized")
        answers = {}
        for path, lines in (breakpoints or {}).items():
            specs = [l if isinstance(l, dict) else {"line": l} for l in lines]
            answers[path] = self.request("setBreakpoints", {"source": {"path": path}, "breakpoints": specs})["body"]["breakpoints"]
        if functions is not None:
            answers["functions"] = self.request("setFunctionBreakpoints",
                                                {"breakpoints": [f if isinstance(f, dict) else {"name": f}
                                                                 for f in functions]})["body"]["breakpoints"]
        if instructions is not None:
            answers["instructions"] = self.request("setInstructionBreakpoints", {"breakpoints": [
                {"instructionReference": a} for a in instructions]})["body"]["breakpoints"]
        if filters is not None:
            self.request("setExceptionBreakpoints", {"filters": filters})
        self.request("configurationDone")
        return caps, answers

    def stopped(self):
        return self.event("stopped")

    def frames(self):
        return self.request("stackTrace", {"threadId": 1})["body"]["stackFrames"]

    def variables(self, ref, **extra):
        args = {"variablesReference": ref}
        args.update(extra)
        return {v["name"]: v for v in self.request("variables", args)["body"]["variables"]}

    def scopes(self, frame_id):
        return {s["name"]: s for s in self.request("scopes", {"frameId": frame_id})["body"]["scopes"]}

    def locals(self, frame_id=1):
        return self.variables(self.scopes(frame_id)["Locals"]["variablesReference"])

    def module(self, frame_id=1):
        return self.variables(self.scopes(frame_id)["Module"]["variablesReference"])

    def evaluate(self, text, frame_id=1, context="watch", ok=True):
        return self.request("evaluate", {"expression": text, "frameId": frame_id, "context": context}, ok=ok)

    def finish(self):
        """Disconnects and waits for the adapter to end; its exit status."""
        self.request("disconnect", {})
        self.p.stdin.close()
        return self.p.wait(timeout=30)
