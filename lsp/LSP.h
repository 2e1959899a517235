// LSP: the language server (rukc --lsp). Speaks the Language Server
// Protocol on standard input and output: diagnostics as the text changes,
// hover, definition, references, document symbols, completion, signature
// help and rename, from a compile of the unsaved text in a child process.
#pragma once

namespace LSP {

// Serves until the client sends "exit" or the input ends; the exit status.
// level: the language level every module is compiled at (1: rukc --lsp -lx1).
int Main(int level = 0);

}  // namespace LSP
