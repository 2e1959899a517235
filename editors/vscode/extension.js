// Starts `rukc --lsp` as the language server of .mod files.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration('rukc').get('path') || 'rukc';
  const server = { command, args: ['--lsp'] };
  client = new LanguageClient('rukc', 'rukc', server, {
    documentSelector: [{ scheme: 'file', language: 'rukc' }],
  });
  client.start();
  context.subscriptions.push({ dispose: () => client && client.stop() });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
