"""A small language-server client for the tests: starts `rukc --lsp`,
sends the messages an editor sends and collects what comes back."""
import json
import os
import subprocess
import time


def uri(path):
    return "file://" + os.path.abspath(path)


class Client:
    def __init__(self, rukc, options=()):
        self.p = subprocess.Popen([rukc, "--lsp", *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0
        self.notes = []  # notifications received, in order

    def send(self, msg):
        body = json.dumps(msg).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def read(self):
        length = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise EOFError("server closed its output")
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(self.p.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            m = self.read()
            if m.get("id") == self.next_id and "method" not in m:
                return m
            self.notes.append(m)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnostics(self, doc_uri):
        """Waits for the next diagnostics published for doc_uri."""
        while True:
            for i, m in enumerate(self.notes):
                if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == doc_uri:
                    del self.notes[i]
                    return m["params"]["diagnostics"]
            self.notes.append(self.read())

    def start(self, root):
        r = self.request("initialize", {"processId": os.getpid(), "rootUri": uri(root), "capabilities": {}})
        self.notify("initialized", {})
        return r["result"]

    def open(self, path, text):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(path), "languageId": "oberon", "version": 1, "text": text}})
        return self.diagnostics(uri(path))

    def change(self, path, text, version=2):
        self.notify("textDocument/didChange", {"textDocument": {"uri": uri(path), "version": version},
                                               "contentChanges": [{"text": text}]})
        return self.diagnostics(uri(path))

    def at(self, method, path, line, col, **extra):
        params = {"textDocument": {"uri": uri(path)}, "position": {"line": line, "character": col}}
        params.update(extra)
        return self.request(method, params)["result"]

    def stop(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.p.stdin.close()
        return self.p.wait(timeout=10)
