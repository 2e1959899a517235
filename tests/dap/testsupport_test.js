// c167sim --dap driven by the VS Code project's own test client
// (@vscode/debugadapter-testsupport): the requests and events as the
// editor sends and awaits them. Expected values come from what the
// programs compute.
//
// usage: node testsupport_test.js NODE_MODULES C167SIM SOURCE_ROOT
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const [modules, sim, root] = process.argv.slice(2).map((p) => path.resolve(p));
const { DebugClient } = require(path.join(modules, '@vscode/debugadapter-testsupport'));

const NL = '\r\n';

// The number of the line of a library file that is text.
function lineOf(file, text) {
  return fs.readFileSync(path.join(root, 'lib', file), 'utf8').split(/\r?\n/).indexOf(text) + 1;
}

// A client of a fresh adapter, the module copied into a folder of its own.
async function session(folder, module) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dap-'));
  fs.copyFileSync(path.join(root, folder, module + '.mod'), path.join(dir, module + '.mod'));
  const dc = new DebugClient(sim, '--dap', 'c167sim');
  dc.defaultTimeout = 20000;
  await dc.start();
  return { dc, dir, program: path.join(dir, module + '.mod') };
}

async function done(s) {
  await s.dc.stop();
  fs.rmSync(s.dir, { recursive: true, force: true });
}

const tests = {
  // Sort at -op0: InsertionSort's WHILE for i = 2 (t = a[2] = 2 * 37 MOD 64 + 1).
  async 'a breakpoint in a frame procedure, its locals, the run to the end'() {
    const s = await session('bench/kernels', 'Sort');
    const output = s.dc.assertOutput('stdout', '38 11 1' + NL + '1 2 64 misplaced 0' + NL);
    await s.dc.hitBreakpoint({ program: s.program, compilerArgs: ['-op0'] }, { path: s.program, line: 18 });
    const frames = (await s.dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
    assert.deepStrictEqual(frames.map((f) => [f.name, f.line]), [['InsertionSort', 18], ['mainstart', 29]]);
    const scopes = (await s.dc.scopesRequest({ frameId: frames[0].id })).body.scopes;
    const locals = (await s.dc.variablesRequest({ variablesReference: scopes[0].variablesReference })).body.variables;
    assert.deepStrictEqual(locals.map((v) => [v.name, v.value]), [['n', '64'], ['i', '2'], ['j', '2'], ['t', '11']]);
    await s.dc.setBreakpointsRequest({ source: { path: s.program }, breakpoints: [] });
    await Promise.all([s.dc.continueRequest({ threadId: 1 }), output, s.dc.waitForEvent('terminated')]);
    await done(s);
  },

  // Blink at -op3: DelayMs of the library's delay.inc, called for step 1.
  async 'a breakpoint in an INSERT file of the library'() {
    const s = await session('examples', 'Blink');
    const delay = path.join(root, 'lib', 'delay.inc');
    const line = lineOf('delay.inc', '  FOR i := 1 TO ms DO');
    await s.dc.hitBreakpoint({ program: s.program, compilerArgs: ['-op3'] }, { path: delay, line });
    const frames = (await s.dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
    assert.deepStrictEqual(frames.map((f) => [f.name, f.source.name, f.line]),
      [['DelayMs', 'delay.inc', line], ['mainstart', 'Blink.mod', 24]]);
    const ms = await s.dc.evaluateRequest({ expression: 'ms', frameId: frames[0].id, context: 'hover' });
    assert.strictEqual(ms.body.result, '20');
    await done(s);
  },

  // The extension's first launch configuration, as VS Code writes it into
  // launch.json, with ${file} the module open in the editor: Strike(2).
  async 'the extension\'s launch configuration'() {
    const s = await session('examples', 'Primes');
    const manifest = JSON.parse(fs.readFileSync(path.join(root, 'editors/vscode/package.json'), 'utf8'));
    const debuggers = manifest.contributes.debuggers;
    assert.deepStrictEqual(debuggers.map((d) => d.type), ['c167sim']);
    const config = JSON.parse(JSON.stringify(debuggers[0].initialConfigurations[0]).replace('${file}', s.program));
    assert.deepStrictEqual(Object.keys(config).filter((k) => !['type', 'request', 'name'].includes(k))
      .filter((k) => !(k in debuggers[0].configurationAttributes.launch.properties)), []);
    await s.dc.hitBreakpoint(config, { path: s.program, line: 15 });
    const p = await s.dc.evaluateRequest({ expression: 'p', frameId: 1, context: 'watch' });
    assert.strictEqual(p.body.result, '2');
    await done(s);
  },

  // Format: the second pass's v := v * 3, one line back its WriteLn, and
  // back to the first pass's stop (v = 1).
  async 'step back and reverse continue'() {
    const s = await session('bench/kernels', 'Format');
    await s.dc.hitBreakpoint({ program: s.program }, { path: s.program, line: 12 });
    await Promise.all([s.dc.continueRequest({ threadId: 1 }), s.dc.assertStoppedLocation('breakpoint', { line: 12 })]);
    await Promise.all([s.dc.stepBackRequest({ threadId: 1 }), s.dc.assertStoppedLocation('step', { line: 11 })]);
    await Promise.all([s.dc.reverseContinueRequest({ threadId: 1 }), s.dc.assertStoppedLocation('breakpoint', { line: 12 })]);
    const v = await s.dc.evaluateRequest({ expression: 'v', frameId: 1, context: 'watch' });
    assert.strictEqual(v.body.result, '1');
    await done(s);
  },

  // Primes: the entry is the main body's first line; its FOR stands on
  // one line, so the next line is 23.
  async 'stop on entry, then next'() {
    const s = await session('examples', 'Primes');
    await Promise.all([
      s.dc.configurationSequence(),
      s.dc.launch({ program: s.program, stopOnEntry: true }),
      s.dc.assertStoppedLocation('entry', { path: s.program, line: 22 }),
    ]);
    await Promise.all([s.dc.nextRequest({ threadId: 1 }), s.dc.assertStoppedLocation('step', { line: 23 })]);
    await done(s);
  },
};

(async () => {
  let failed = 0;
  for (const [name, test] of Object.entries(tests)) {
    try {
      await test();
      console.log('ok   ' + name);
    } catch (e) {
      failed += 1;
      console.log('FAIL ' + name + ': ' + (e && e.stack ? e.stack : e));
    }
  }
  process.exit(failed ? 1 : 0);
})();
