// Starts `rukc --lsp` as the language server of .mod files, and
// `c167sim --dap` as the debug adapter of the debugger type "c167sim".
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// The adapter is the simulator itself, speaking the protocol on its
// standard input and output; the launch configuration goes to it as the
// launch request.
const adapters = {
  createDebugAdapterDescriptor() {
    const command = vscode.workspace.getConfiguration('rukc').get('simulatorPath') || 'c167sim';
    return new vscode.DebugAdapterExecutable(command, ['--dap']);
  },
};

function activate(context) {
  const command = vscode.workspace.getConfiguration('rukc').get('path') || 'rukc';
  const level = vscode.workspace.getConfiguration('rukc').get('languageLevel') || 0;
  const server = { command, args: level === 1 ? ['--lsp', '-lx1'] : ['--lsp'] };
  client = new LanguageClient('rukc', 'rukc', server, {
    documentSelector: [{ scheme: 'file', language: 'rukc' }],
  });
  client.start();
  context.subscriptions.push({ dispose: () => client && client.stop() });
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('c167sim', adapters));
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
