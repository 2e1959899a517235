"""Neovim (headless, no configuration of the user) opens a module with an
error, starts rukc --lsp with its own language client, and writes the
diagnostics that client received to a file, which this test reads: once
started by hand, once by the editor package (editors/nvim: its file type
detection and its plugin start the server). Without nvim the test fails
loudly unless RUKC_NVIM_OPTIONAL=1: .ci/run installs Neovim, so CI always
has it."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "editors", "nvim")

# RUKC (the command) is defined in front of this; with vim.g.rukc_path set
# the package's plugin has started the server already.
LUA = r"""
local out = vim.fn.expand('%:p') .. '.diag.json'
local function finish(t)
  local f = io.open(out, 'w')
  f:write(vim.fn.json_encode(t))
  f:close()
  vim.cmd('qall!')
end
if not vim.g.rukc_path then
  -- (vim.lsp.start came with Neovim 0.8; Debian 12 has 0.7: the older pair.)
  local started, err = pcall(function()
    local id = vim.lsp.start_client({ name = 'rukc', cmd = RUKC, root_dir = vim.fn.getcwd() })
    vim.lsp.buf_attach_client(0, id)
  end)
  if not started then finish({ error = tostring(err) }) end
end
local ok = vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
local list = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  table.insert(list, { lnum = d.lnum, col = d.col, end_col = d.end_col, severity = d.severity,
                       message = d.message, source = d.source })
end
finish({ waited = ok, filetype = vim.bo.filetype, diagnostics = list })
"""

# The undefined name on line 4 (3 counted from 0), column 8 (7).
WANT = [{"lnum": 3, "col": 7, "end_col": 8, "severity": 1, "message": "undef: y", "source": "rukc"}]


def run(nvim, rukc, d, package):
    mod = os.path.join(d, "M.mod")
    with open(mod, "w") as f:
        f.write("MODULE M;\nVAR x: INTEGER;\nBEGIN\n  x := y\nEND M.\n")
    script = os.path.join(d, "start.lua")
    with open(script, "w") as f:
        f.write("local RUKC = { %s, '--lsp' }\n" % json.dumps(rukc) + LUA)
    if package:
        setup = ["+set rtp^=" + os.path.abspath(PACKAGE), "+let g:rukc_path = " + json.dumps(rukc),
                 "+filetype on", "+runtime! ftdetect/rukc.vim", "+runtime! plugin/rukc.lua", "+edit " + mod]
        args = setup + ["+luafile " + script]
    else:
        args = ["+luafile " + script, mod]
    env = dict(os.environ, HOME=d, XDG_CONFIG_HOME=d, XDG_DATA_HOME=d, XDG_STATE_HOME=d)
    subprocess.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n"] + args,
                   cwd=d, env=env, timeout=30, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(mod + ".diag.json") as f:
        got = json.load(f)
    os.remove(mod + ".diag.json")
    if got.get("diagnostics") != WANT or (package and got.get("filetype") != "rukc"):
        print("Neovim (%s) received %r, expected %r" % ("package" if package else "by hand", got, WANT),
              file=sys.stderr)
        return False
    # No file was written beside the module: the compile ran in memory.
    left = sorted(n for n in os.listdir(d) if n.startswith("M."))
    if left != ["M.mod"]:
        print("files written: %r" % left, file=sys.stderr)
        return False
    print("Neovim (%s) received: %s" % ("package" if package else "by hand", got["diagnostics"][0]["message"]))
    return True


def main():
    rukc = sys.argv[1]
    nvim = shutil.which("nvim")
    if nvim is None:
        print("*** nvim NOT FOUND: the Neovim test did not run (apt-get install neovim) ***", file=sys.stderr)
        return 0 if os.environ.get("RUKC_NVIM_OPTIONAL") == "1" else 1
    d = tempfile.mkdtemp(prefix="rukc_nvim_")
    try:
        ok = run(nvim, rukc, d, package=False)
        ok = run(nvim, rukc, d, package=True) and ok
        return 0 if ok else 1
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    sys.exit(main())
