"""rukc --lsp driven as an editor drives it: the messages of the Language
Server Protocol for each request, on modules with and without errors and
with INSERT files. Run by ctest with the path of rukc as the argument."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import client  # noqa: E402

RUKC = os.environ.get("RUKC", "rukc")
GENMOD = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "genmod.py")

# Line numbers (from 0, as the protocol counts) are in the comments.
MODULE = """MODULE M;
SFR P2; Led = DP2;
CONST N = 5; Mask = $F0;
TYPE Pair = RECORD lo, hi: INTEGER END;
  Row = ARRAY 3 OF INTEGER;
VAR g, h: INTEGER; r: Pair; t: Row;
PROCEDURE P(x: INTEGER; VAR y: INTEGER);
VAR a, b: INTEGER;
BEGIN a := 7; b := x; y := a + b
END P;
PROCEDURE* Q(u: INTEGER);
VAR c: INTEGER;
BEGIN c := u; g := c
END Q;
BEGIN g := N; P(g, h); Q(3); r.hi := 1; t[2] := Mask
END M.
"""
#       0         1         2         3
#       0123456789012345678901234567890123456789


def pos_of(text, needle, nth=0):
    """The protocol position (line, character) of the nth occurrence."""
    i = -1
    for _ in range(nth + 1):
        i = text.index(needle, i + 1)
    line = text.count("\n", 0, i)
    return line, i - (text.rfind("\n", 0, i) + 1)


class Session(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rukc_lsp_")
        self.c = client.Client(RUKC)
        self.caps = self.c.start(self.dir)

    def tearDown(self):
        if self.c.p.poll() is None:
            self.c.p.kill()
            self.c.p.wait()
        self.c.p.stdin.close()
        self.c.p.stdout.close()
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def hover(self, text, needle, nth=0):
        line, col = pos_of(text, needle, nth)
        r = self.c.at("textDocument/hover", self.path("M.mod"), line, col)
        self.assertIsNotNone(r, needle)
        return r["contents"]["value"]


class Lifecycle(Session):
    def test_capabilities_and_orderly_exit(self):
        caps = self.caps["capabilities"]
        for k in ["hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider",
                  "renameProvider"]:
            self.assertTrue(caps[k], k)
        self.assertEqual(caps["completionProvider"]["triggerCharacters"], ["."])
        self.assertEqual(caps["textDocumentSync"]["change"], 1)
        self.assertEqual(self.c.stop(), 0)

    def test_bad_messages_are_answered_and_the_server_goes_on(self):
        body = b"{not json"
        self.c.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.c.p.stdin.flush()
        self.assertEqual(self.c.read()["error"]["code"], -32700)
        r = self.c.request("workspace/symbol", {"query": ""})
        self.assertEqual(r["error"]["code"], -32601)
        # A request about a document never opened has no answer, but one.
        r = self.c.at("textDocument/hover", self.path("X.mod"), 0, 0)
        self.assertIsNone(r)
        self.assertEqual(self.c.stop(), 0)

    def test_exit_without_shutdown_is_status_1(self):
        self.c.notify("exit", None)
        self.assertEqual(self.c.p.wait(timeout=10), 1)


class Diagnostics(Session):
    def test_clean_module_has_none_and_no_file_is_written(self):
        self.write("M.mod", "this text on disk is not compiled")
        self.write("M.log", "an old log")
        self.assertEqual(self.c.open(self.path("M.mod"), MODULE), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["M.log", "M.mod"])
        with open(self.path("M.log")) as f:
            self.assertEqual(f.read(), "an old log")

    def test_errors_with_their_ranges_follow_the_unsaved_text(self):
        path = self.path("M.mod")
        self.assertEqual(self.c.open(path, MODULE), [])
        bad = MODULE.replace("b := x;", "b := zz;")
        d = self.c.change(path, bad)
        line, col = pos_of(bad, "zz")
        self.assertEqual(d, [{"range": {"start": {"line": line, "character": col},
                                        "end": {"line": line, "character": col + 2}},
                              "severity": 1, "source": "rukc", "message": "undef: zz"}])
        # The text fixed again: the list is empty again.
        self.assertEqual(self.c.change(path, MODULE, 3), [])
        self.assertEqual(os.listdir(self.dir), [])

    def test_every_error_line_and_a_warning(self):
        text = "MODULE M;\nCONST c = 0 - 1;\nVAR x: INTEGER;\nBEGIN\n  x := q;\n  x := TRUE\nEND M.\n"
        d = self.c.open(self.path("M.mod"), text)
        got = [(x["range"]["start"]["line"], x["range"]["start"]["character"], x["severity"],
                x["message"]) for x in d]
        # The warning at the constant's last operand; the assignment's error at
        # its operand, the last symbol read of it, as -ed1 places them.
        self.assertEqual(got, [(1, 14, 2, "underflow"), (4, 7, 1, "undef: q"),
                               (5, 7, 1, "incompatible assignement")])

    def test_closing_clears_and_a_missing_insert_file_is_reported(self):
        path = self.path("M.mod")
        text = "MODULE M;\nINSERT Gone.inc;\nBEGIN\nEND M.\n"
        d = self.c.open(path, text)
        self.assertEqual([(x["range"]["start"], x["message"]) for x in d],
                         [({"line": 1, "character": 0}, "File not found: Gone.inc")])
        self.c.notify("textDocument/didClose", {"textDocument": {"uri": client.uri(path)}})
        self.assertEqual(self.c.diagnostics(client.uri(path)), [])
        # Closed: no answers about it any more.
        self.assertIsNone(self.c.at("textDocument/hover", path, 0, 0))

    def test_hints_follow_the_message(self):
        text = "MODULE M;\nVAR a: INTEGER; t: ARRAY 3 OF INTEGER;\nBEGIN\n  IF a <> 1 THEN t[0] := 2 END\nEND M.\n"
        d = self.c.open(self.path("M.mod"), text)
        self.assertEqual([(x["severity"], x["message"]) for x in d],
                         [(1, "ident?\ninequality is written #: a # 1"),
                          (2, "index 0 outside 1..3: the elements are numbered from 1")])
        d = self.c.change(self.path("M.mod"), text.replace("<>", "#"))
        self.assertEqual([(x["range"]["start"], x["severity"], x["message"]) for x in d],
                         [({"line": 3, "character": 19}, 2,
                           "index 0 outside 1..3: the elements are numbered from 1")])

    def test_text_cut_short_and_empty_text(self):
        path = self.path("M.mod")
        d = self.c.open(path, "MODULE M;\nVAR x: INTEGER;")
        self.assertEqual([(x["range"]["start"], x["message"]) for x in d],
                         [({"line": 1, "character": 15}, "unexpected EOF")])
        d = self.c.change(path, "")
        self.assertEqual([x["message"] for x in d], ["unexpected EOF"])
        # The server lives on, with fresh state for the next compile.
        self.assertEqual(self.c.change(path, MODULE, 3), [])
        self.assertIn("0E000h", self.hover(MODULE, "g :="))

    def test_insert_files_are_read_from_disk(self):
        self.write("Defs.inc", "CONST Limit = 10;\n  Bad = nowhere;\n")
        text = "MODULE M;\nINSERT Defs.inc;\nVAR x: INTEGER;\nBEGIN x := Limit\nEND M.\n"
        d = self.c.open(self.path("M.mod"), text)
        self.assertEqual(d, [])
        inc = self.c.diagnostics(client.uri(self.path("Defs.inc")))
        self.assertEqual([(x["range"]["start"], x["message"]) for x in inc],
                         [({"line": 1, "character": 8}, "undef: nowhere")])
        # The INSERT file fixed on disk: the next change clears its list.
        self.write("Defs.inc", "CONST Limit = 10;\n")
        self.assertEqual(self.c.change(self.path("M.mod"), text), [])
        self.assertEqual(self.c.diagnostics(client.uri(self.path("Defs.inc"))), [])
        # A name from the INSERT file is defined there.
        line, col = pos_of(text, "Limit")
        loc = self.c.at("textDocument/definition", self.path("M.mod"), line, col)
        self.assertEqual(loc, {"uri": client.uri(self.path("Defs.inc")),
                               "range": {"start": {"line": 0, "character": 6},
                                         "end": {"line": 0, "character": 11}}})
        self.assertIn("CONST Limit = 10", self.hover(text, "Limit"))

    def test_a_2000_line_module_is_answered_quickly(self):
        big = self.path("Big.mod")
        subprocess.run([sys.executable, GENMOD, "--lines", "2000", "--idents", "300", big], check=True)
        with open(big) as f:
            text = f.read()
        self.assertGreaterEqual(text.count("\n"), 2000)
        # (The generated module indexes arrays from 0 on purpose: editor
        # warnings, no errors.)
        self.assertEqual([d for d in self.c.open(big, text) if d["severity"] == 1], [])
        times = []
        for v in range(7):
            t0 = time.monotonic()
            self.c.change(big, text, v + 2)
            times.append((time.monotonic() - t0) * 1000)
        # The aim is 50 ms; the bound leaves room for a loaded machine and
        # the sanitizer build.
        print("2000-line module: median %.1f ms" % statistics.median(times), file=sys.stderr)
        self.assertLess(statistics.median(times), 500)


class Names(Session):
    def setUp(self):
        super().setUp()
        self.assertEqual(self.c.open(self.path("M.mod"), MODULE), [])

    def test_hover_tells_kind_type_size_and_place(self):
        m = MODULE
        # Module variables from the RAM start ($E000) on, a word each, the
        # record after them, the array after it.
        self.assertIn("VAR g: INTEGER (2 bytes), module variable at 0E000h", self.hover(m, "g :="))
        self.assertIn("VAR h: INTEGER (2 bytes), module variable at 0E002h", self.hover(m, "h)"))
        self.assertIn("VAR r: Pair (4 bytes), module variable at 0E004h", self.hover(m, "r.hi"))
        self.assertIn("VAR t: Row (6 bytes), module variable at 0E008h", self.hover(m, "t[2]"))
        # A frame procedure: parameters first, from R0 on, then its variables.
        self.assertIn("parameter of P, frame offset 0", self.hover(m, "x;"))
        self.assertIn("VAR y: INTEGER (the address of a word), parameter of P, frame offset 2",
                      self.hover(m, "y :="))
        self.assertIn("local variable of P, frame offset 6", self.hover(m, "b :="))
        # A register procedure: its bank from R15 down.
        self.assertIn("parameter of Q, register R15", self.hover(m, "u;"))
        self.assertIn("local variable of Q, register R14", self.hover(m, "c :="))
        self.assertIn("CONST N = 5", self.hover(m, "N;"))
        self.assertIn("CONST Mask = 240", self.hover(m, "Mask", 1))
        self.assertIn("field hi: INTEGER (2 bytes), at offset 2", self.hover(m, "hi :="))
        self.assertIn("TYPE Row = ARRAY 3 OF INTEGER (6 bytes)", self.hover(m, "Row", 1))
        self.assertIn("SFR P2, at 0FFC0h", self.hover(m, "P2"))
        self.assertIn("SFR Led = DP2, at 0FFC2h", self.hover(m, "Led"))
        self.assertIn("PROCEDURE P(x: INTEGER; VAR y: INTEGER)", self.hover(m, "P(g"))
        self.assertIsNone(self.c.at("textDocument/hover", self.path("M.mod"), 0, 0))

    def test_definition_and_references(self):
        m = MODULE
        line, col = pos_of(m, "g := c")
        self.assertEqual(self.c.at("textDocument/definition", self.path("M.mod"), line, col)["range"],
                         {"start": {"line": 5, "character": 4}, "end": {"line": 5, "character": 5}})
        refs = self.c.at("textDocument/references", self.path("M.mod"), line, col,
                         context={"includeDeclaration": True})
        starts = sorted((r["range"]["start"]["line"], r["range"]["start"]["character"]) for r in refs)
        self.assertEqual(starts, [(5, 4), pos_of(m, "g := c"), pos_of(m, "g := N"), pos_of(m, "g, h)")])
        refs = self.c.at("textDocument/references", self.path("M.mod"), line, col,
                         context={"includeDeclaration": False})
        self.assertEqual(len(refs), 3)

    def test_rename_changes_every_use_and_refuses_what_cannot_be(self):
        m = MODULE
        line, col = pos_of(m, "a :=")
        r = self.c.at("textDocument/rename", self.path("M.mod"), line, col, newName="first")
        edits = r["changes"][client.uri(self.path("M.mod"))]
        self.assertEqual(sorted((e["range"]["start"]["line"], e["range"]["start"]["character"]) for e in edits),
                         [pos_of(m, "a, b"), pos_of(m, "a :="), pos_of(m, "a + b")])
        self.assertTrue(all(e["newText"] == "first" and
                            e["range"]["end"]["character"] == e["range"]["start"]["character"] + 1
                            for e in edits))
        # A predeclared name and a name that is no identifier are not renamed.
        line, col = pos_of(m, "INTEGER")
        self.assertIsNone(self.c.at("textDocument/rename", self.path("M.mod"), line, col, newName="Int"))
        line, col = pos_of(m, "a :=")
        self.assertIsNone(self.c.at("textDocument/rename", self.path("M.mod"), line, col, newName="1x"))

    def test_document_symbols_nest_in_their_procedures(self):
        r = self.c.request("textDocument/documentSymbol",
                           {"textDocument": {"uri": client.uri(self.path("M.mod"))}})["result"]
        top = [(s["name"], s["kind"]) for s in r]
        self.assertEqual(top, [("P2", 7), ("Led", 7), ("N", 14), ("Mask", 14), ("Pair", 23), ("Row", 23),
                               ("g", 13), ("h", 13), ("r", 13), ("t", 13), ("P", 12), ("Q", 12)])
        p = r[10]
        self.assertEqual([s["name"] for s in p["children"]], ["x", "y", "a", "b"])
        # P's range runs from its name to the name after its END.
        self.assertEqual(p["range"]["start"], {"line": 6, "character": 10})
        self.assertEqual(p["range"]["end"], {"line": 9, "character": 5})

    def test_completion_in_scope_fields_keywords_and_sfrs(self):
        m = MODULE
        def labels(line, col):
            return {i["label"] for i in self.c.at("textDocument/completion", self.path("M.mod"), line, col)}
        inside = labels(*pos_of(m, "y := a"))
        self.assertTrue({"a", "b", "x", "y", "g", "N", "P", "Q", "INTEGER", "WriteLn", "WHILE",
                         "S0TBUF", "P2", "Led"} <= inside, inside)
        # The words of language level 1 only with rukc --lsp -lx1.
        self.assertFalse({"CASE", "CHAR", "INC", "RETURN"} & inside, inside)
        outside = labels(*pos_of(m, "g := N"))
        self.assertNotIn("a", outside)
        self.assertNotIn("u", outside)
        self.assertIn("g", outside)
        # After a "." the fields of the record, through an index too.
        text = m.replace("r.hi := 1", "r.") + ""
        self.c.change(self.path("M.mod"), text)
        line, col = pos_of(text, "r.")
        self.assertEqual(labels(line, col + 2), {"lo", "hi"})
        text2 = MODULE.replace("TYPE Pair", "TYPE Pair").replace("t: Row;", "t: Row; ps: ARRAY 4 OF Pair;")
        text2 = text2.replace("r.hi := 1", "ps[g + 1].lo := 1")
        self.c.change(self.path("M.mod"), text2, 3)
        line, col = pos_of(text2, ".lo")
        self.assertEqual(labels(line, col + 1), {"lo", "hi"})

    def test_signature_help_for_calls(self):
        text = MODULE.replace("P(g, h);", "P(g, ")
        self.c.change(self.path("M.mod"), text)
        line, col = pos_of(text, "P(g, ")
        r = self.c.at("textDocument/signatureHelp", self.path("M.mod"), line, col + 5)
        self.assertEqual(r["signatures"][0]["label"], "PROCEDURE P(x: INTEGER; VAR y: INTEGER)")
        self.assertEqual([p["label"] for p in r["signatures"][0]["parameters"]], ["x: INTEGER", "VAR y: INTEGER"])
        self.assertEqual(r["activeParameter"], 1)
        r = self.c.at("textDocument/signatureHelp", self.path("M.mod"), line, col + 2)
        self.assertEqual(r["activeParameter"], 0)
        # Outside a call there is none.
        self.assertIsNone(self.c.at("textDocument/signatureHelp", self.path("M.mod"), 0, 3))



# A module of language level 1: CHAR, a function, CASE, SET.
LEVEL1 = """MODULE M;
VAR c: CHAR; s: SET; n: INTEGER;
PROCEDURE Up(x: CHAR): CHAR;
RETURN CHR(ORD(x) - 32)
END Up;
BEGIN c := Up("a"); INCL(s, 3);
  CASE c OF "A": n := 1 ELSE n := 2 END
END M.
"""


class Level1(Session):
    """rukc --lsp -lx1 compiles every module at language level 1."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rukc_lsp_")
        self.c = client.Client(RUKC, ["-lx1"])
        self.caps = self.c.start(self.dir)

    def test_level1_module_is_clean_and_its_words_are_offered(self):
        self.assertEqual(self.c.open(self.path("M.mod"), LEVEL1), [])
        self.assertIn("VAR c: CHAR (2 bytes)", self.hover(LEVEL1, "c :="))
        self.assertIn("VAR s: SET (2 bytes)", self.hover(LEVEL1, "s, 3"))
        line, col = pos_of(LEVEL1, "n := 1")
        labels = {i["label"] for i in self.c.at("textDocument/completion", self.path("M.mod"), line, col)}
        self.assertTrue({"CASE", "RETURN", "IN", "CHAR", "SET", "INC", "ORD", "CHR", "ASSERT", "Up",
                         "WHILE", "INTEGER"} <= labels, labels)


class Level0(Session):
    def test_level1_words_are_errors_without_the_option(self):
        diags = self.c.open(self.path("M.mod"), LEVEL1)
        self.assertTrue(diags)
        self.assertEqual(diags[0]["range"]["start"]["line"], 1)
        self.assertIn("undef", diags[0]["message"])

if __name__ == "__main__":
    if len(sys.argv) > 1:
        RUKC = sys.argv.pop(1)
    unittest.main()
