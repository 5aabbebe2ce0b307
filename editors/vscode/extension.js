// The sim51 debugger in VS Code: runs `sim51 --dap` (the executable of the
// setting sim51.path) as the debug adapter for configurations of type sim51.
'use strict';

const vscode = require('vscode');

function activate(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('sim51', {
      createDebugAdapterDescriptor() {
        const settings = vscode.workspace.getConfiguration('sim51');
        const executable = settings.get('path') || 'sim51';
        const args = ['--dap', ...(settings.get('args') || [])];
        return new vscode.DebugAdapterExecutable(executable, args);
      },
    }),
    // F5 without a launch.json on a C file: its .ihx beside it.
    vscode.debug.registerDebugConfigurationProvider('sim51', {
      resolveDebugConfiguration(folder, config) {
        if (!config.type && !config.request && !config.name) {
          const editor = vscode.window.activeTextEditor;
          if (editor && editor.document.languageId === 'c') {
            config.type = 'sim51';
            config.name = 'Debug on sim51';
            config.request = 'launch';
            config.program = editor.document.fileName.replace(/\.c$/, '.ihx');
          }
        }
        if (!config.program) {
          return vscode.window.showErrorMessage('sim51: the launch configuration needs a "program" (the .ihx file).').then(() => undefined);
        }
        return config;
      },
    }),
  );
}

function deactivate() {}

module.exports = { activate, deactivate };
