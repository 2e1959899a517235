"""Neovim (headless, no configuration of the user) opens a module with an
error, starts rukc --lsp with its own language client, and writes the
diagnostics that client received to a file, which this test reads.
Without nvim the test fails loudly unless RUKC_NVIM_OPTIONAL=1: .ci/run
installs Neovim, so CI always has it."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

LUA = r"""
local out = vim.fn.argv(0) .. '.diag.json'
-- (vim.lsp.start came with Neovim 0.8; Debian 12 has 0.7: the older pair.)
local ok, err = pcall(function()
  local id = vim.lsp.start_client({ name = 'rukc', cmd = { RUKC }, root_dir = vim.fn.getcwd() })
  vim.lsp.buf_attach_client(0, id)
end)
if not ok then
  local f = io.open(out, 'w')
  f:write(vim.fn.json_encode({ error = tostring(err) }))
  f:close()
  vim.cmd('qall!')
end
ok = vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
local list = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  table.insert(list, { lnum = d.lnum, col = d.col, end_col = d.end_col, severity = d.severity,
                       message = d.message, source = d.source })
end
local f = io.open(out, 'w')
f:write(vim.fn.json_encode({ waited = ok, diagnostics = list }))
f:close()
vim.cmd('qall!')
"""


def main():
    rukc = sys.argv[1]
    nvim = shutil.which("nvim")
    if nvim is None:
        print("*** nvim NOT FOUND: the Neovim test did not run (apt-get install neovim) ***", file=sys.stderr)
        return 0 if os.environ.get("RUKC_NVIM_OPTIONAL") == "1" else 1
    d = tempfile.mkdtemp(prefix="rukc_nvim_")
    try:
        mod = os.path.join(d, "M.mod")
        with open(mod, "w") as f:
            f.write("MODULE M;\nVAR x: INTEGER;\nBEGIN\n  x := y\nEND M.\n")
        script = os.path.join(d, "start.lua")
        with open(script, "w") as f:
            f.write("local RUKC = { %s, '--lsp' }\n" % json.dumps(rukc)
                    + LUA.replace("cmd = { RUKC }", "cmd = RUKC"))
        env = dict(os.environ, HOME=d, XDG_CONFIG_HOME=d, XDG_DATA_HOME=d, XDG_STATE_HOME=d)
        subprocess.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n",
                        "+set filetype=oberon", "+luafile " + script, mod],
                       cwd=d, env=env, timeout=30, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(mod + ".diag.json") as f:
            got = json.load(f)
        # The undefined name on line 4 (3 counted from 0), column 8 (7).
        want = [{"lnum": 3, "col": 7, "end_col": 8, "severity": 1, "message": "undef: y", "source": "rukc"}]
        if got["diagnostics"] != want:
            print("Neovim received %r, expected %r" % (got, want), file=sys.stderr)
            return 1
        # No file was written beside the module: the compile ran in memory.
        left = sorted(os.listdir(d))
        if [n for n in left if n.startswith("M.") and n not in ("M.mod", "M.mod.diag.json")]:
            print("files written: %r" % left, file=sys.stderr)
            return 1
        print("Neovim received: %s" % got["diagnostics"][0]["message"])
        return 0
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    sys.exit(main())
