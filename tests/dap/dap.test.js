// sim51 --dap driven by Microsoft's debug adapter test client (DebugClient)
// on C programs built with SDCC's --debug (programs/): breakpoints on C
// lines, functions and instructions stop where they are set, with the call
// stack the program has; next, stepIn and stepOut land on the lines C says;
// variables show what the program itself prints; a data breakpoint stops at
// every write, on the line that wrote; memory reads as the console's D dumps it; the serial bytes
// arrive as output; pause stops a loop that never ends; the TCP port; and
// bad input of every kind is answered or dropped, never followed by a crash
// or a hang. The adapter always runs headless (no DISPLAY).
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync, spawnSync } = require('node:child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const SIM51 = process.env.SIM51_BIN;
const PROGRAMS = path.join(__dirname, 'programs');
const TIMEOUT = 30000;

let built;  // the folder the programs are built in, one subfolder each

function adapterEnv() {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

const prog = (name) => path.join(built, name, `${name}.ihx`);
const src = (name) => path.join(built, name, `${name}.c`);

// The line of a program's source that holds a marker comment.
function lineOf(name, marker) {
  const lines = fs.readFileSync(path.join(PROGRAMS, `${name}.c`), 'utf8').split('\n');
  const i = lines.findIndex((l) => l.includes(`/* ${marker} */`));
  assert.ok(i >= 0, `no marker '${marker}' in ${name}.c`);
  return i + 1;
}

function lineMatching(name, re) {
  const lines = fs.readFileSync(path.join(PROGRAMS, `${name}.c`), 'utf8').split('\n');
  const i = lines.findIndex((l) => re.test(l));
  assert.ok(i >= 0, `no line like ${re} in ${name}.c`);
  return i + 1;
}

function newClient() {
  const dc = new DebugClient(SIM51, '--dap', 'sim51', { env: adapterEnv(), cwd: built });
  dc.defaultTimeout = TIMEOUT;
  return dc;
}

// Collects the output events of a category.
function collect(dc, category) {
  const got = { text: '' };
  dc.on('output', (e) => {
    if (e.body.category === category) got.text += e.body.output;
  });
  return got;
}

// Launches a program and runs it to the breakpoint on a marked line.
async function runTo(dc, name, marker, launch = {}) {
  const line = typeof marker === 'number' ? marker : lineOf(name, marker);
  const [, , stop] = await Promise.all([
    dc.waitForEvent('initialized').then(() =>
      dc.setBreakpointsRequest({ source: { path: src(name) }, breakpoints: [{ line }] })).then((r) => {
      assert.equal(r.body.breakpoints[0].verified, true, `breakpoint on ${name}.c:${line}`);
      return dc.configurationDoneRequest();
    }),
    dc.launch({ program: prog(name), ...launch }),
    dc.assertStoppedLocation('breakpoint', { path: src(name), line }),
  ]);
  return stop.body.stackFrames;
}

async function clearBreakpoints(dc, name) {
  await dc.setBreakpointsRequest({ source: { path: src(name) }, breakpoints: [] });
}

async function step(dc, request, name, marker) {
  const line = typeof marker === 'number' ? marker : lineOf(name, marker);
  const [, stop] = await Promise.all([
    dc[`${request}Request`]({ threadId: 1 }),
    dc.assertStoppedLocation('step', { path: src(name), line }),
  ]);
  return stop.body.stackFrames;
}

async function scopeVariables(dc, frameId, scopeName) {
  const scopes = await dc.scopesRequest({ frameId });
  const scope = scopes.body.scopes.find((s) => s.name === scopeName);
  assert.ok(scope, `no scope ${scopeName}: ${scopes.body.scopes.map((s) => s.name)}`);
  const vars = await dc.variablesRequest({ variablesReference: scope.variablesReference });
  return Object.fromEntries(vars.body.variables.map((v) => [v.name, v]));
}

// The leading number of a value as the adapter shows it ("14", "3 '\x03'").
const numberOf = (text) => Number.parseInt(text, /^0x/i.test(text) ? 16 : 10);

async function expectFailure(promise, pattern) {
  await assert.rejects(promise, (e) => {
    assert.match(e.message, pattern);
    return true;
  });
}

// The bytes a headless console session's D command shows, by address.
function consoleDump(name, lines) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-dap-console-'));
  try {
    fs.writeFileSync(path.join(dir, 'keys.txt'), ['', 'N', ...lines, 'QUIT', 'N', ''].join('\n'));
    const r = spawnSync(SIM51, ['--headless', '--standard', '--keys', 'keys.txt'], { cwd: dir, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const dumps = [];
    let current = null;
    for (const line of r.stdout.split('\n')) {
      if (/^>D/.test(line)) {
        current = new Map();
        dumps.push(current);
        continue;
      }
      const m = /^([0-9A-F]{4}):\s+((?:[0-9A-F]{2} +)+)/.exec(line);
      if (current && m) {
        let a = Number.parseInt(m[1], 16);
        for (const b of m[2].trim().split(/ +/)) current.set(a++, Number.parseInt(b, 16));
      }
    }
    return dumps;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Internal RAM (256 bytes) as SDCC's simulator s51 dumps it when a program
// first reaches an address; null without s51.
function s51Iram(name, addr) {
  if (spawnSync('sh', ['-c', 'command -v s51']).status !== 0) return null;
  const r = spawnSync('s51', ['-t', '8052', prog(name)], {
    input: `break 0x${addr.toString(16)}\nrun\ndi 0 0xff\nquit\n`, encoding: 'utf8', timeout: TIMEOUT,
  });
  const bytes = [];
  const text = r.stdout.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '');  // its colours
  for (const m of text.matchAll(/(?:^|\s)0x([0-9a-f]{2})((?: [0-9a-f]{2}){1,8}) /gm)) {
    let a = Number.parseInt(m[1], 16);
    for (const b of m[2].trim().split(' ')) bytes[a++] = Number.parseInt(b, 16);
  }
  assert.equal(bytes.length, 256, text);
  return bytes;
}

// sim51 --dap as a bare process: the frames it writes and what it logs.
function rawAdapter() {
  const p = spawn(SIM51, ['--dap'], { env: adapterEnv(), cwd: built });
  const state = { out: Buffer.alloc(0), err: '', messages: [], waiters: [] };
  p.stdout.on('data', (d) => {
    state.out = Buffer.concat([state.out, d]);
    for (;;) {
      const end = state.out.indexOf('\r\n\r\n');
      if (end < 0) break;
      const header = state.out.subarray(0, end).toString();
      const m = /^Content-Length: (\d+)$/.exec(header);
      assert.ok(m, `not a frame header on standard output: ${JSON.stringify(header)}`);
      const n = Number(m[1]);
      if (state.out.length < end + 4 + n) break;
      state.messages.push(JSON.parse(state.out.subarray(end + 4, end + 4 + n).toString()));
      state.out = state.out.subarray(end + 4 + n);
      state.waiters = state.waiters.filter((w) => !w());
    }
  });
  p.stderr.on('data', (d) => { state.err += d; });
  const exited = new Promise((resolve) => p.on('exit', (code, signal) => resolve({ code, signal })));
  const frame = (obj) => {
    const body = Buffer.from(JSON.stringify(obj));
    return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
  };
  // The response to the request of sequence number seq.
  const response = (seq) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no response to request ${seq}; stderr: ${state.err}`)), TIMEOUT);
    const look = () => {
      const r = state.messages.find((m) => m.type === 'response' && m.request_seq === seq);
      if (r) {
        clearTimeout(timer);
        resolve(r);
      }
      return !!r;
    };
    if (!look()) state.waiters.push(look);
  });
  return { p, state, exited, frame, response };
}

describe('sim51 --dap', function () {
  before(function () {
    built = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-dap-'));
    execFileSync('sh', [path.join(PROGRAMS, 'build.sh'), built, 'steps', 'spin', 'calls', 'recurse', 'types', 'writes',
      'logger', 'calc'],
      { stdio: ['ignore', 'ignore', 'inherit'] });
  });
  after(function () {
    if (built) fs.rmSync(built, { recursive: true, force: true });
  });

  let dc;
  beforeEach(async function () {
    dc = newClient();
    await dc.start();
  });
  afterEach(async function () {
    await dc.stop();
  });

  describe('breakpoints', function () {
    it('stops on a C line with the call stack the program has', async function () {
      const frames = await runTo(dc, 'calls', 'leaf stop');
      assert.deepEqual(frames.slice(0, 4).map((f) => f.name), ['leaf', 'middle', 'outer', 'main']);
      assert.equal(frames[1].line, lineMatching('calls', /r = leaf\(x \+ 1\);/));
      assert.equal(frames[2].line, lineMatching('calls', /r = middle\(x \+ 1\);/));
      assert.equal(frames[3].line, lineMatching('calls', /v = outer\(10\);/));
      for (const f of frames.slice(0, 4)) assert.equal(f.source.path, src('calls'));
    });

    it('stops in every level of a recursion, each with its own arguments', async function () {
      const frames = await runTo(dc, 'recurse', 'bottom');
      const names = frames.map((f) => f.name);
      assert.deepEqual(names, ['fact', 'fact', 'fact', 'fact', 'fact', 'main']);
      const ns = [];
      for (const f of frames.slice(0, 5)) {
        const r = await dc.evaluateRequest({ expression: 'n', frameId: f.id });
        ns.push(numberOf(r.body.result));
      }
      assert.deepEqual(ns, [1, 2, 3, 4, 5]);
    });

    it('stops at a function, an instruction and on a line of the assembly listing', async function () {
      await runTo(dc, 'steps', 'main square');
      await clearBreakpoints(dc, 'steps');
      const fb = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'record' }, { name: 'nosuch' }] });
      assert.equal(fb.body.breakpoints[0].verified, true);
      assert.equal(fb.body.breakpoints[1].verified, false);
      assert.match(fb.body.breakpoints[1].message, /nosuch/);
      const [, stop] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      assert.equal(stop.body.reason, 'function breakpoint');
      const st = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(st.body.stackFrames[0].name, 'record');
      assert.equal(st.body.stackFrames[0].instructionPointerReference, fb.body.breakpoints[0].instructionReference);
      await dc.setFunctionBreakpointsRequest({ breakpoints: [] });

      // square's first instruction by its address, as SDCC's listing has it.
      const rst = fs.readFileSync(path.join(built, 'steps', 'steps.rst'), 'utf8');
      const m = /^\s+([0-9A-F]{6})\s+(?:\d+\s+)?_square:/m.exec(rst);
      assert.ok(m, 'no _square in steps.rst');
      const square = Number.parseInt(m[1], 16);
      const ib = await dc.customRequest('setInstructionBreakpoints', {
        breakpoints: [{ instructionReference: `0x${square.toString(16)}` }, { instructionReference: '0x10000' }],
      });
      assert.equal(ib.body.breakpoints[0].verified, true);
      assert.equal(ib.body.breakpoints[1].verified, false);
      const [, stop2] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      assert.equal(stop2.body.reason, 'instruction breakpoint');
      const st2 = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(Number.parseInt(st2.body.stackFrames[0].instructionPointerReference, 16), square);
      assert.equal(st2.body.stackFrames[0].name, 'square');
      await dc.customRequest('setInstructionBreakpoints', { breakpoints: [] });

      // In SDCC's library (no C lines, no listing): the frame by its symbol
      // and address, and its caller on its line.
      const map = fs.readFileSync(path.join(built, 'steps', 'steps.map'), 'utf8');
      const mul = /C:\s+0000([0-9A-F]{4})\s+__mulint\b/.exec(map);
      assert.ok(mul, 'no __mulint in steps.map');
      await dc.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: `0x${mul[1]}` }] });
      await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      const lib = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames;
      assert.equal(lib[0].source, undefined);
      assert.equal(lib[0].name, `_mulint (0x${mul[1]})`);  // the C name of __mulint
      assert.equal(lib[1].name, 'square');
      assert.equal(lib[1].line, lineOf('steps', 'square first'));
      await dc.customRequest('setInstructionBreakpoints', { breakpoints: [] });

      // A line of the listing: the .rst line of record's label.
      const rstLines = rst.split('\n');
      const label = rstLines.findIndex((l) => /\s_record:/.test(l)) + 1;
      assert.ok(label > 0);
      const rstPath = path.join(built, 'steps', 'steps.rst');
      const ab = await dc.setBreakpointsRequest({ source: { path: rstPath }, breakpoints: [{ line: label + 1 }] });
      assert.equal(ab.body.breakpoints[0].verified, true, JSON.stringify(ab.body));
      const [, stop3] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      assert.equal(stop3.body.reason, 'breakpoint');
      const st3 = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(st3.body.stackFrames[0].name, 'record');
    });

    it('has no limit on breakpoints: each stops in the order the program runs', async function () {
      const marks = ['main square', 'square first', 'main record', 'record count', 'main show'];
      const lines = marks.map((m) => lineOf('steps', m));
      const [, , first] = await Promise.all([
        dc.waitForEvent('initialized').then(() =>
          dc.setBreakpointsRequest({ source: { path: src('steps') }, breakpoints: lines.map((line) => ({ line })) }))
          .then(() => dc.configurationDoneRequest()),
        dc.launch({ program: prog('steps') }),
        dc.waitForEvent('stopped'),
      ]);
      assert.equal(first.body.reason, 'breakpoint');
      const seen = [];
      for (;;) {
        const st = await dc.stackTraceRequest({ threadId: 1 });
        seen.push(marks[lines.indexOf(st.body.stackFrames[0].line)]);
        if (seen.length === 13) break;
        await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      }
      const loop = ['main square', 'square first', 'main record', 'record count'];
      assert.deepEqual(seen, [...loop, ...loop, ...loop, 'main show']);
    });

    it('takes breakpoints set before the launch, and verifies them once the program is loaded', async function () {
      await dc.initializeRequest();
      const line = lineOf('steps', 'record count');
      const early = [
        (await dc.setBreakpointsRequest({ source: { path: src('steps') }, breakpoints: [{ line }] })).body.breakpoints[0],
        (await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'record' }] })).body.breakpoints[0],
      ];
      for (const b of early) {
        assert.equal(b.verified, false);
        assert.match(b.message, /not loaded/);
      }
      const changed = [];
      const both = new Promise((resolve) => dc.on('breakpoint', (e) => {
        changed.push(e.body);
        if (changed.length === early.length) resolve();
      }));
      await Promise.all([both, dc.launchRequest({ program: prog('steps') })]);
      assert.deepEqual(changed.map((c) => [c.reason, c.breakpoint.id, c.breakpoint.verified]),
        early.map((b) => ['changed', b.id, true]));
      // record's first instruction, then the line in it.
      const [, stop] = await Promise.all([dc.configurationDoneRequest(), dc.waitForEvent('stopped')]);
      assert.equal(stop.body.reason, 'function breakpoint');
      const st = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(st.body.stackFrames[0].name, 'record');
      await Promise.all([dc.continueRequest({ threadId: 1 }), dc.assertStoppedLocation('breakpoint', { path: src('steps'), line })]);
    });

    it('moves a breakpoint on a line without code to the next line that has', async function () {
      await dc.launch({ program: prog('steps'), stopOnEntry: true });
      const blank = lineMatching('steps', /^static int square/) + 1;  // the brace before the first statement
      const r = await dc.setBreakpointsRequest({
        source: { path: src('steps') },
        breakpoints: [{ line: blank }, { line: 5000 }],
      });
      const [moved, none] = r.body.breakpoints;
      assert.equal(moved.verified, true);
      assert.ok(moved.line >= blank && moved.line <= lineOf('steps', 'square first'), JSON.stringify(moved));
      assert.equal(none.verified, false);
      assert.match(none.message, /no code|line/);
    });
  });

  describe('stepping', function () {
    it('steps into, out of and over calls by C lines', async function () {
      await runTo(dc, 'steps', 'main square');
      await clearBreakpoints(dc, 'steps');
      let frames = await step(dc, 'stepIn', 'steps', 'square first');
      assert.equal(frames[0].name, 'square');
      assert.equal(frames[1].name, 'main');
      frames = await step(dc, 'stepOut', 'steps', 'main square');
      assert.equal(frames[0].name, 'main');
      frames = await step(dc, 'next', 'steps', 'main record');
      assert.equal(numberOf((await scopeVariables(dc, frames[0].id, 'Locals')).i.value), 1);
      // record's code begins with its argument's move, on the line of its
      // name in SDCC's line table.
      frames = await step(dc, 'stepIn', 'steps', lineMatching('steps', /^static void record/));
      assert.equal(frames[0].name, 'record');
      await step(dc, 'next', 'steps', lineOf('steps', 'record count') - 1);
      frames = await step(dc, 'next', 'steps', 'record count');
      // Before the first count, after the first square.
      const globals = await scopeVariables(dc, frames[0].id, 'Globals');
      assert.equal(numberOf(globals.counter.value), 0);
      assert.equal(numberOf(globals.total.value), 1);
      frames = await step(dc, 'stepOut', 'steps', 'main record');
      assert.equal(frames.length, 1);
      // Over the loop's increment and test back to the loop's first line.
      const forLine = lineMatching('steps', /for \(i = 1; i <= 3; i\+\+\)/);
      await step(dc, 'next', 'steps', forLine);
      await step(dc, 'next', 'steps', 'main square');
    });

    it('steps over a recursive call to the next line of the same call', async function () {
      const call = lineMatching('recurse', /below = fact\(n - 1\);/);
      let frames = await runTo(dc, 'recurse', call);
      assert.equal(frames.length, 2);
      await clearBreakpoints(dc, 'recurse');
      frames = await step(dc, 'next', 'recurse', lineMatching('recurse', /return n \* below;/));
      assert.deepEqual(frames.map((f) => f.name), ['fact', 'main']);
      const n = await dc.evaluateRequest({ expression: 'n', frameId: frames[0].id });
      assert.equal(numberOf(n.body.result), 5);
      // Out of the outermost call, back in main on the line that called it.
      frames = await step(dc, 'stepOut', 'recurse', lineMatching('recurse', /show_u\("fact5", fact\(5\)\);/));
      assert.deepEqual(frames.map((f) => f.name), ['main']);
    });

    it('steps out of the innermost call of a recursion into the call above it', async function () {
      // power(-3, 5) on the stack (--stack-auto, the large model): the
      // fifth stop is the call with exp 1.
      const recurse = lineOf('calc', 'recurse');
      let frames = await runTo(dc, 'calc', 'recurse');
      for (let k = 0; k < 4; ++k) {
        [, { body: { stackFrames: frames } }] = await Promise.all([
          dc.continueRequest({ threadId: 1 }),
          dc.assertStoppedLocation('breakpoint', { path: src('calc'), line: recurse }),
        ]);
      }
      assert.deepEqual(frames.map((f) => f.name), ['power', 'power', 'power', 'power', 'power', 'main']);
      await clearBreakpoints(dc, 'calc');
      await step(dc, 'next', 'calc', recurse + 1);
      frames = await step(dc, 'stepOut', 'calc', 'recurse');
      assert.deepEqual(frames.map((f) => f.name), ['power', 'power', 'power', 'power', 'main']);
      const exps = [];
      for (const f of frames.slice(0, 4)) exps.push(numberOf((await dc.evaluateRequest({ expression: 'exp', frameId: f.id })).body.result));
      assert.deepEqual(exps, [2, 3, 4, 5]);
      // base, in R6-R7, is on the stack until the pops after the call: its
      // value comes from there, not from what the callee left in R6-R7.
      assert.equal(numberOf((await dc.evaluateRequest({ expression: 'base', frameId: frames[0].id })).body.result), -3);
      frames = await step(dc, 'next', 'calc', recurse + 1);
      assert.equal(numberOf((await dc.evaluateRequest({ expression: 'base', frameId: frames[0].id })).body.result), -3);
    });

    it('steps over a loop within one line (while (!TI);) to the line after it', async function () {
      // putchar of tests/sdcc/serial.h, included by the program.
      const header = path.join(__dirname, '..', 'sdcc', 'serial.h');
      const text = fs.readFileSync(header, 'utf8').split('\n');
      const at = (re) => text.findIndex((l) => re.test(l)) + 1;
      const out = collect(dc, 'stdout');
      await Promise.all([
        dc.waitForEvent('initialized').then(() =>
          dc.setBreakpointsRequest({ source: { path: header }, breakpoints: [{ line: at(/SBUF = c;/) }] }))
          .then(() => dc.configurationDoneRequest()),
        dc.launch({ program: prog('steps') }),
        dc.assertStoppedLocation('breakpoint', { path: header, line: at(/SBUF = c;/) }),
      ]);
      await dc.setBreakpointsRequest({ source: { path: header }, breakpoints: [] });
      // SBUF written: the byte is on its way (the first of "total=").
      const [, wait] = await Promise.all([dc.nextRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      assert.equal(wait.body.reason, 'step');
      assert.equal(out.text, 't');
      const loop = (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames[0];
      assert.ok([at(/while \(!TI\)/), at(/TI = 0;/)].includes(loop.line), `stopped on line ${loop.line}`);
      // The wait for TI, a jump to itself, runs through to the line after it.
      await Promise.all([dc.nextRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      const st = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(st.body.stackFrames[0].source.path, header);
      assert.equal(st.body.stackFrames[0].line, at(/return c;/));
      assert.equal((await dc.evaluateRequest({ expression: 'TI' })).body.result, '0');
    });

    it('steps one instruction with the instruction granularity', async function () {
      const frames = await runTo(dc, 'steps', 'main square');
      const pc = Number.parseInt(frames[0].instructionPointerReference, 16);
      const dis = await dc.disassembleRequest({ memoryReference: frames[0].instructionPointerReference, instructionCount: 2 });
      const next = Number.parseInt(dis.body.instructions[1].address, 16);
      assert.ok(next > pc);
      await Promise.all([dc.nextRequest({ threadId: 1, granularity: 'instruction' }), dc.waitForEvent('stopped')]);
      const st = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(Number.parseInt(st.body.stackFrames[0].instructionPointerReference, 16), next);
    });

    it('stops where a data breakpoint\'s variable is written', async function () {
      await runTo(dc, 'steps', 'main square');
      await clearBreakpoints(dc, 'steps');
      const info = await dc.dataBreakpointInfoRequest({ name: 'counter' });
      assert.ok(info.body.dataId, JSON.stringify(info.body));
      assert.deepEqual(info.body.accessTypes, ['write']);
      const set = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId, accessType: 'write' }] });
      assert.equal(set.body.breakpoints[0].verified, true);
      const [, stop] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      assert.equal(stop.body.reason, 'data breakpoint');
      assert.deepEqual(stop.body.hitBreakpointIds, [set.body.breakpoints[0].id]);
      // The instruction that wrote is on the line that writes it.
      assert.ok(stop.body.description.includes(`steps.c:${lineOf('steps', 'record count')}`), stop.body.description);
      const st = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(st.body.stackFrames[0].name, 'record');
      const v = await dc.evaluateRequest({ expression: 'counter', frameId: st.body.stackFrames[0].id });
      assert.equal(numberOf(v.body.result), 1);
      // The next write is the next call's.
      await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
      const v2 = await dc.evaluateRequest({ expression: 'counter' });
      assert.equal(numberOf(v2.body.result), 2);
      // A register variable or a byte can be watched too; a constant cannot.
      const byte = await dc.dataBreakpointInfoRequest({ name: 'xdata[0x10]' });
      assert.match(byte.body.dataId, /^xdata:/);
      const code = await dc.dataBreakpointInfoRequest({ name: 'code[0x10]' });
      assert.equal(code.body.dataId, null);
    });
  });

  describe('data breakpoints', function () {
    it('stop at every write of a watched byte, of the value it holds too, in each space, of a bit alone, and at pushes', async function () {
      await runTo(dc, 'writes', 'start');
      await clearBreakpoints(dc, 'writes');
      // The stack slot above SP: the call of put pushes its return address
      // there (low byte), and so does timer 0's hardware call later.
      const sp = numberOf((await dc.evaluateRequest({ expression: 'SP' })).body.result);
      const names = ['same', 'xbyte', 'ibyte', 'flag', `idata[0x${(sp + 1).toString(16)}]`];
      const infos = [];
      for (const name of names) {
        const info = await dc.dataBreakpointInfoRequest({ name });
        assert.ok(info.body.dataId, `${name}: ${JSON.stringify(info.body)}`);
        assert.deepEqual(info.body.accessTypes, ['write']);
        infos.push(info.body);
      }
      assert.match(infos[1].dataId, /^xdata:/);
      assert.match(infos[2].dataId, /^idata:(0x)?90$/i);  // the upper RAM, not P1
      const set = await dc.setDataBreakpointsRequest({
        breakpoints: infos.map((i) => ({ dataId: i.dataId, accessType: 'write' })),
      });
      const id = Object.fromEntries(names.map((n, i) => [n, set.body.breakpoints[i].id]));
      const slot = names[4];
      const stopped = async () => {
        const [, stop] = await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
        assert.equal(stop.body.reason, 'data breakpoint');
        return [stop.body, (await dc.stackTraceRequest({ threadId: 1 })).body.stackFrames];
      };
      // Each write stops, the second store of 5 into same as well; the stack's
      // top frame is on the line that wrote, and the value is the one written.
      // A call's push stops in the function called, its caller on the call.
      // other, the bit beside flag in its byte, is set without a stop.
      const writes = [
        ['first write', 'same', 'main', 5],
        ['second write', 'same', 'main', 5],
        ['call', slot, 'put'],
        ['pointer write', 'xbyte', 'put', 7],
        ['idata write', 'ibyte', 'main', 9],
        ['bit write', 'flag', 'main', 1],
      ];
      for (const [marker, name, fn, value] of writes) {
        const [stop, frames] = await stopped();
        assert.deepEqual(stop.hitBreakpointIds, [id[name]], marker);
        assert.ok(stop.description.includes(`writes.c:${lineOf('writes', marker)}`), stop.description);
        assert.equal(frames[0].name, fn, marker);
        if (name === slot) {
          assert.equal(frames[0].line, lineOf('writes', 'pointer write'));  // put's first line
          assert.equal(frames[1].name, 'main');
          assert.equal(frames[1].line, lineOf('writes', marker));
          continue;
        }
        assert.equal(frames[0].line, lineOf('writes', marker), marker);
        const v = await dc.evaluateRequest({ expression: name, frameId: frames[0].id });
        assert.equal(numberOf(v.body.result), value, marker);
      }

      // Timer 0's hardware call pushes the return address at SP+1 (low
      // byte) and SP+2: the stop is at the vector, main interrupted under it.
      const [stop, frames] = await stopped();
      assert.deepEqual(stop.hitBreakpointIds, [id[slot]]);
      assert.match(stop.description, /call of the interrupt at 000B/);
      assert.equal(Number.parseInt(frames[0].instructionPointerReference, 16), 0x000B);
      const main = frames.find((f) => f.name === 'main');
      assert.ok(main, JSON.stringify(frames.map((f) => f.name)));
      assert.equal(main.line, lineOf('writes', 'after the interrupt'));  // the instruction interrupted
      const ret = Number.parseInt(main.instructionPointerReference, 16);
      const pushed = await dc.customRequest('readMemory', { memoryReference: infos[4].dataId, count: 2 });
      assert.deepEqual([...Buffer.from(pushed.body.data, 'base64')], [ret & 0xFF, ret >> 8]);
      // Nothing writes a watched byte again: the program runs to its end.
      await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('exited')]);
    });
  });

  describe('what the program holds', function () {
    it('shows in its variables what the program prints, and sends the serial bytes as output', async function () {
      const out = collect(dc, 'stdout');
      const frames = await runTo(dc, 'steps', 'main end');
      // 1 + 4 + 9, three calls of record.
      assert.equal(out.text, 'total=14 counter=3 \n');
      const globals = await scopeVariables(dc, frames[0].id, 'Globals');
      assert.equal(numberOf(globals.total.value), 14);
      assert.equal(globals.total.type, 'int');
      assert.equal(numberOf(globals.counter.value), 3);
      assert.equal(globals.counter.type, 'unsigned char');
      // buf: elements of an array in external RAM, each its i + 0x40.
      assert.ok(globals.buf.variablesReference > 0);
      const elems = await dc.variablesRequest({ variablesReference: globals.buf.variablesReference });
      assert.deepEqual(elems.body.variables.map((v) => numberOf(v.value)), [0, 0x41, 0x42, 0x43]);
      // Set from the editor, in memory: an int in data, an element in xdata.
      const scopes = await dc.scopesRequest({ frameId: frames[0].id });
      const ref = scopes.body.scopes.find((s) => s.name === 'Globals').variablesReference;
      const set = await dc.setVariableRequest({ variablesReference: ref, name: 'total', value: '-300' });
      assert.equal(numberOf(set.body.value), -300);
      const bytes = await dc.customRequest('readMemory', { memoryReference: globals.total.memoryReference, count: 2 });
      assert.deepEqual([...Buffer.from(bytes.body.data, 'base64')], [0xD4, 0xFE]);  // -300, low byte first
      await dc.setVariableRequest({ variablesReference: globals.buf.variablesReference, name: '[2]', value: '7' });
      assert.equal(numberOf((await dc.evaluateRequest({ expression: 'buf[2]', frameId: frames[0].id })).body.result), 7);
    });

    it('shows in locals and globals of every type and space what the program prints', async function () {
      const out = collect(dc, 'stdout');
      const frames = await runTo(dc, 'types', 'stop here');
      assert.equal(frames[0].name, 'probe');
      // "name=value " pairs, two lines: the globals, then probe's locals.
      const printed = [...out.text.matchAll(/(\S+)=(-?[0-9a-f]+) /g)].map((m) => [m[1], m[2]]);
      assert.ok(printed.length > 30, out.text);
      const hexes = new Set(['gsh.u.l']);
      // A float scaled and pointers printed as numbers; probe's a lives in
      // R7, which is given to others after its last use (the .cdb says
      // nothing of where a register's life ends), and sum has no place the
      // .cdb tells (it is shown as optimised away).
      const skipped = /^(gf1000|xptr|dptr|iptr|cptr|pptr|a|sum)$/;
      const asC = (name) => name.replace(/^(gi|big)(\d+)$/, '$1[$2]').replace(/^gx(\d)(\d)$/, 'gx[$1][$2]')
        .replace(/\.at(\d)\./, '.at[$1].').replace(/\.b(\d)$/, '.b[$1]');
      let compared = 0;
      for (const [name, value] of printed) {
        if (skipped.test(name)) continue;
        const want = Number.parseInt(value, hexes.has(name) ? 16 : 10);
        const r = await dc.evaluateRequest({ expression: asC(name), frameId: frames[0].id, context: 'watch' });
        assert.equal(numberOf(r.body.result), want, `${asC(name)}: ${r.body.result}`);
        ++compared;
      }
      assert.ok(compared >= 25, `${compared} compared`);
      // The same values in the scopes, with their C types.
      const locals = await scopeVariables(dc, frames[0].id, 'Locals');
      assert.equal(numberOf(locals.wide.value), Number(printed.find(([n]) => n === 'wide')[1]));
      assert.equal(locals.wide.type, 'long');
      assert.match(locals.sum.value, /optimised away/);
      const globals = await scopeVariables(dc, frames[0].id, 'Globals');
      assert.equal(globals.gx.type, 'int [2][3]');
      assert.equal(numberOf(globals.guc.value), 200);
    });

    it('shows what a serial logger prints: spilt locals, tables in code, structures in xdata, edge values', async function () {
      // logger.c reads '<H123>' through its serial interrupt into a ring
      // buffer and records the body's bytes.
      const input = path.join(built, 'logger', 'input.txt');
      fs.writeFileSync(input, '<H123>');
      const out = collect(dc, 'stdout');
      // A bit local, in bit memory by its label in the listing.
      let frames = await runTo(dc, 'logger', 'weigh', { serialInput: input });
      assert.equal(out.text, 'neg=1 half10=-15 \n');
      assert.equal((await scopeVariables(dc, frames[0].id, 'Locals')).neg.value, '1');
      // SDCC 4.2 leaves record()'s locals out of the .cdb: said so.
      const record = lineOf('logger', 'record return');
      await dc.setBreakpointsRequest({ source: { path: src('logger') }, breakpoints: [{ line: record }] });
      [, { body: { stackFrames: frames } }] = await Promise.all([
        dc.continueRequest({ threadId: 1 }),
        dc.assertStoppedLocation('breakpoint', { path: src('logger'), line: record }),
      ]);
      const count = dc.evaluateRequest({ expression: 'l->count', frameId: frames[0].id });
      if (/^S:Llogger\.record\$l\$/m.test(fs.readFileSync(path.join(built, 'logger', 'logger.cdb'), 'utf8'))) {
        assert.equal(numberOf((await count).body.result), 1);  // after the first count++
      } else {
        await expectFailure(count, /l is a local of record that the \.cdb has no record of/);
      }
      const report = lineOf('logger', 'report');
      await dc.setBreakpointsRequest({ source: { path: src('logger') }, breakpoints: [{ line: report }] });
      [, { body: { stackFrames: frames } }] = await Promise.all([
        dc.continueRequest({ threadId: 1 }),
        dc.assertStoppedLocation('breakpoint', { path: src('logger'), line: report }),
      ]);
      const printed = [...out.text.matchAll(/(\S+)=(-?[0-9a-f]+) /g)].map((m) => [m[1], m[2]]);
      const asC = {
        count: 'book.count', 'r0.id': 'book.r[0].id', 'r0.value': 'book.r[0].value', 'r2.value': 'book.r[2].value',
        'r2.raw1': 'book.r[2].raw[1]', 'last.id': 'last->id', 'last.value': 'last->value', grid23: 'grid[2][3]',
        seen: 'seen_header',
      };
      let compared = 0;
      for (const [name, value] of printed) {
        if (/^(avg100|half10|neg)$/.test(name)) continue;  // a float, and weigh()'s
        const r = await dc.evaluateRequest({ expression: asC[name] || name, frameId: frames[0].id, context: 'watch' });
        assert.equal(numberOf(r.body.result), Number.parseInt(value, name === 'crc' ? 16 : 10), `${name}: ${r.body.result}`);
        ++compared;
      }
      assert.equal(compared, 18, out.text);
      // last lives where SDCC spilt it (the listing says), not optimised away.
      const locals = await scopeVariables(dc, frames[0].id, 'Locals');
      assert.equal(locals.last.type, 'struct reading *');
      assert.match(locals.last.value, /^0x[0-9a-f]{4} \(xdata\)$/);
      const globals = await scopeVariables(dc, frames[0].id, 'Globals');
      assert.equal(globals.names.type, 'unsigned char __code *[3]');
      assert.equal(globals.sc_min.type, 'signed char');
      // A byte table that starts with 0 shows every byte the source gives it.
      assert.equal(globals.crc_table.value, '"\\x00\\x1d:\'"');
      const table = await dc.customRequest('readMemory', { memoryReference: globals.crc_table.memoryReference, count: 4 });
      assert.deepEqual([...Buffer.from(table.body.data, 'base64')], [0x00, 0x1d, 0x3a, 0x27]);
      // An index that is a variable (n is 3).
      const at = (e) => dc.evaluateRequest({ expression: e, frameId: frames[0].id });
      assert.equal(numberOf((await at('crc_table[n]')).body.result), 0x27);
      assert.equal(numberOf((await at('grid[book.r[0].id][n]')).body.result), 13);  // i * 10 + j
      await expectFailure(at('grid[n][0]'), /grid has 3 elements/);
      // Set, and printed so by the program.
      const ref = (await dc.scopesRequest({ frameId: frames[0].id })).body.scopes.find((s) => s.name === 'Globals').variablesReference;
      await dc.setVariableRequest({ variablesReference: ref, name: 'i_neg', value: '1000' });
      await dc.setVariableRequest({ variablesReference: ref, name: 'uc_max', value: '0x80' });
      await clearBreakpoints(dc, 'logger');
      await Promise.all([dc.continueRequest({ threadId: 1 }), dc.waitForEvent('exited')]);
      assert.match(out.text, /\ni_neg=1001 uc_max=128 \n$/);
    });

    it('shows an interrupt routine\'s registers of its own bank, and its callers and memory as s51 has them', async function () {
      // The serial routine uses bank 1: R7 is internal RAM 0x0F.
      const input = path.join(built, 'logger', 'input.txt');
      fs.writeFileSync(input, '<H123>');
      let frames = await runTo(dc, 'logger', 'isr store', { serialInput: input });
      assert.equal(frames[0].name, 'serial_isr');
      assert.equal(frames[frames.length - 1].name, 'main');
      const ev = async (e) => (await dc.evaluateRequest({ expression: e, frameId: frames[0].id })).body.result;
      const bank = await dc.customRequest('readMemory', { memoryReference: 'data', offset: 8, count: 8 });
      const r7 = Buffer.from(bank.body.data, 'base64')[7];
      assert.equal(numberOf(await ev('R7')), r7);
      assert.equal(numberOf(await ev('next')), r7);
      assert.equal(numberOf(await ev('PSW')) & 0x18, 0x08);
      await dc.stop();
      // Without input, the first timer tick interrupts get(), called by
      // main: internal RAM and the frames' addresses as s51 has them there.
      dc = newClient();
      await dc.start();
      frames = await runTo(dc, 'logger', 'tick');
      assert.deepEqual(frames.map((f) => f.name), ['tick_isr', 'get', 'main']);
      const pc = Number.parseInt(frames[0].instructionPointerReference, 16);
      const iram = await dc.customRequest('readMemory', { memoryReference: 'idata', count: 256 });
      const mine = [...Buffer.from(iram.body.data, 'base64')];
      const theirs = s51Iram('logger', pc);
      if (theirs) assert.deepEqual(mine, theirs);
      // The interrupted and the calling frame at their return addresses,
      // from the stack under tick_isr's four pushes.
      const sp = numberOf(await dc.evaluateRequest({ expression: 'SP' }).then((r) => r.body.result));
      const ret = (hi) => mine[hi] << 8 | mine[hi - 1];
      assert.equal(Number.parseInt(frames[1].instructionPointerReference, 16), ret(sp - 4));
      assert.equal(Number.parseInt(frames[2].instructionPointerReference, 16), ret(sp - 6));
    });

    it('reads memory as the console\'s D dumps it', async function () {
      const frames = await runTo(dc, 'steps', 'main end');
      const pc = Number.parseInt(frames[0].instructionPointerReference, 16);
      const [xdata, data] = consoleDump('steps', [`L ${prog('steps')}`, `H1 ${pc.toString(16).toUpperCase()}`, 'G', 'D 0 F', 'DI 0 7F']);
      const read = async (ref, count) => {
        const r = await dc.customRequest('readMemory', { memoryReference: ref, count });
        return [...Buffer.from(r.body.data, 'base64')];
      };
      const x = await read('xdata', 16);
      assert.deepEqual(x, [...Array(16).keys()].map((a) => xdata.get(a)));
      const d = await read('data', 128);
      assert.deepEqual(d, [...Array(128).keys()].map((a) => data.get(a)));
      // The buffer's bytes where evaluate says it lives.
      const buf = await dc.evaluateRequest({ expression: 'buf', frameId: frames[0].id });
      assert.match(buf.body.memoryReference, /^xdata:/);
      const b = await read(buf.body.memoryReference, 4);
      assert.deepEqual(b, [0, 0x41, 0x42, 0x43]);
      // Past the end of an area nothing is read.
      const past = await dc.customRequest('readMemory', { memoryReference: 'idata', offset: 0xF0, count: 0x20 });
      assert.equal(Buffer.from(past.body.data, 'base64').length, 0x10);
      assert.equal(past.body.unreadableBytes, 0x10);
    });

    it('shows and sets registers and SFRs, writes memory and disassembles with symbols', async function () {
      const out = collect(dc, 'console');
      await Promise.all([
        dc.configurationSequence(),
        dc.launch({ program: prog('steps'), stopOnEntry: true }),
        dc.assertStoppedLocation('entry', {}),
      ]);
      assert.match(out.text, /Load Complete/);
      const st = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(st.body.stackFrames[0].instructionPointerReference, '0x0000');
      // No C line at the reset address (and no symbol of the map): the frame
      // is shown by its address, on its line of the listing.
      const entry = st.body.stackFrames[0];
      assert.match(entry.name, /0x0000/);
      assert.equal(entry.source.name, 'steps.rst');
      const rstText = fs.readFileSync(path.join(built, 'steps', 'steps.rst'), 'utf8').split('\n');
      assert.match(rstText[entry.line - 1], /^\s+000000\b/);
      const regs = await scopeVariables(dc, st.body.stackFrames[0].id, 'Registers');
      for (const name of ['A', 'B', 'R0', 'R7', 'PSW', 'SP', 'DPTR', 'PC']) assert.ok(regs[name], name);
      assert.equal(regs.SP.value, '0x07');  // the reset value
      assert.equal(regs.PC.value, '0x0000');
      const sfrs = await scopeVariables(dc, st.body.stackFrames[0].id, 'Special Function Registers');
      assert.equal(sfrs.P1.value, '0xFF');  // ports read FF after a reset
      const p1 = await dc.evaluateRequest({ expression: 'P1' });
      assert.match(p1.body.result, /255|0xFF/i);

      const scopes = await dc.scopesRequest({ frameId: st.body.stackFrames[0].id });
      const regRef = scopes.body.scopes.find((s) => s.name === 'Registers').variablesReference;
      const set = await dc.setVariableRequest({ variablesReference: regRef, name: 'R7', value: '0x5A' });
      assert.equal(set.body.value, '0x5A');
      const r7 = await dc.customRequest('readMemory', { memoryReference: 'idata:0x07', count: 1 });
      assert.deepEqual([...Buffer.from(r7.body.data, 'base64')], [0x5A]);
      const dptr = await dc.setVariableRequest({ variablesReference: regRef, name: 'DPTR', value: '0x1234' });
      assert.equal(dptr.body.value, '0x1234');
      const dph = await dc.evaluateRequest({ expression: 'DPH' });
      assert.match(dph.body.result, /0x12|18/);
      // PC set from the editor: the stack follows, the scope still answers.
      await dc.setVariableRequest({ variablesReference: regRef, name: 'PC', value: '0x0003' });
      const moved = await dc.stackTraceRequest({ threadId: 1 });
      assert.equal(moved.body.stackFrames[0].instructionPointerReference, '0x0003');
      const again = await dc.variablesRequest({ variablesReference: regRef });
      assert.equal(again.body.variables.find((v) => v.name === 'PC').value, '0x0003');
      await dc.setVariableRequest({ variablesReference: regRef, name: 'PC', value: '0' });
      await expectFailure(dc.setVariableRequest({ variablesReference: regRef, name: 'A', value: '300' }), /fit/);
      await expectFailure(dc.setVariableRequest({ variablesReference: regRef, name: 'A', value: 'lots' }), /number/);

      const w = await dc.customRequest('writeMemory', { memoryReference: 'xdata:0x200', data: Buffer.from([1, 2, 3]).toString('base64') });
      assert.equal(w.body.bytesWritten, 3);
      const back = await dc.customRequest('readMemory', { memoryReference: 'xdata', offset: 0x1FF, count: 5 });
      assert.deepEqual([...Buffer.from(back.body.data, 'base64')], [0, 1, 2, 3, 0]);

      // The first instructions as SDCC's listing has them: LJMP to the
      // start-up code, named.
      const dis = await dc.disassembleRequest({ memoryReference: '0x0000', instructionCount: 3, resolveSymbols: true });
      const first = dis.body.instructions[0];
      assert.equal(first.address, '0x0000');
      const rst = fs.readFileSync(path.join(built, 'steps', 'steps.rst'), 'utf8');
      const m = /^\s+000000 ([0-9A-F]{2}) ([0-9A-F]{2}) ([0-9A-F]{2})\s.*\sljmp\s+(\S+)/m.exec(rst);
      assert.ok(m, 'no ljmp at 0000 in steps.rst');
      assert.equal(first.instructionBytes, `${m[1]} ${m[2]} ${m[3]}`);
      assert.match(first.instruction, /^LJMP/);
      assert.ok(first.instruction.includes(m[4]), `${first.instruction} names ${m[4]}`);
      // Backwards from main: the instructions end where main begins.
      const main = /^\s+([0-9A-F]{6})\s+(?:\d+\s+)?_main:/m.exec(rst);
      const mainRef = `0x${main[1].slice(2)}`;
      const before = await dc.disassembleRequest({ memoryReference: mainRef, instructionOffset: -3, instructionCount: 4 });
      assert.equal(before.body.instructions.length, 4);
      assert.equal(Number.parseInt(before.body.instructions[3].address, 16), Number.parseInt(mainRef, 16));
      assert.equal(before.body.instructions[3].symbol, '_main');
      // Before the start of program memory: placeholders, so that the
      // reference keeps its place; always as many as asked for.
      const edge = await dc.disassembleRequest({ memoryReference: '0x0003', instructionOffset: -5, instructionCount: 8 });
      const got = edge.body.instructions;
      assert.equal(got.length, 8);
      assert.equal(got[5].address, '0x0003');
      assert.equal(got[4].address, '0x0000');
      assert.match(got[4].instruction, /^LJMP/);
      for (const ins of got.slice(0, 4)) assert.equal(ins.presentationHint, 'invalid');
      const short = await dc.disassembleRequest({ memoryReference: mainRef, instructionOffset: -10, instructionCount: 4 });
      assert.equal(short.body.instructions.length, 4);
      assert.ok(Number.parseInt(short.body.instructions[3].address, 16) < Number.parseInt(mainRef, 16));
    });
  });

  describe('run control', function () {
    it('pauses a loop that never ends, and goes on', async function () {
      await Promise.all([dc.configurationSequence(), dc.launch({ program: prog('spin') })]);
      const spin = [lineOf('spin', 'spin'), lineMatching('spin', /for \(;;\)/)];
      for (let k = 0; k < 2; k++) {
        const [, stop] = await Promise.all([dc.pauseRequest({ threadId: 1 }), dc.waitForEvent('stopped')]);
        assert.equal(stop.body.reason, 'pause');
        const st = await dc.stackTraceRequest({ threadId: 1 });
        assert.equal(st.body.stackFrames[0].name, 'main');
        assert.ok(spin.includes(st.body.stackFrames[0].line), JSON.stringify(st.body.stackFrames[0]));
        await dc.continueRequest({ threadId: 1 });
      }
      // Ended while it runs: terminated, and it runs no more.
      let stops = 0;
      dc.on('stopped', () => ++stops);
      await Promise.all([dc.terminateRequest({}), dc.waitForEvent('terminated')]);
      const pc = (await dc.evaluateRequest({ expression: 'PC' })).body.result;
      await dc.continueRequest({ threadId: 1 });
      assert.equal((await dc.evaluateRequest({ expression: 'PC' })).body.result, pc);
      assert.equal(stops, 0);
    });

    it('stops at the run\'s limit', async function () {
      const [, , stop] = await Promise.all([
        dc.configurationSequence(),
        dc.launch({ program: prog('spin'), limit: 1000 }),
        dc.waitForEvent('stopped'),
      ]);
      assert.equal(stop.body.reason, 'limit');
      assert.match(stop.body.description, /1000/);
    });

    it('ends with exited and terminated when main returns, and restarts', async function () {
      const out = collect(dc, 'stdout');
      const [, , exited] = await Promise.all([
        dc.configurationSequence(),
        dc.launch({ program: prog('steps') }),
        dc.waitForEvent('exited'),
        dc.waitForEvent('terminated'),
      ]);
      assert.equal(exited.body.exitCode, 0);
      assert.equal(out.text, 'total=14 counter=3 \n');
      // Restarted, the program runs again from the reset and prints the same.
      await dc.setBreakpointsRequest({ source: { path: src('steps') }, breakpoints: [{ line: lineOf('steps', 'main end') }] });
      out.text = '';
      const [, stop] = await Promise.all([dc.restartRequest({}), dc.waitForEvent('stopped')]);
      assert.equal(stop.body.reason, 'breakpoint');
      assert.equal(out.text, 'total=14 counter=3 \n');
      // With the launch's arguments changed: now it stops on entry.
      const [, entry] = await Promise.all([
        dc.restartRequest({ arguments: { program: prog('steps'), stopOnEntry: true } }),
        dc.waitForEvent('stopped'),
      ]);
      assert.equal(entry.body.reason, 'entry');
      assert.equal((await dc.evaluateRequest({ expression: 'PC' })).body.result, '0x0000');
      await expectFailure(dc.restartRequest({ arguments: { program: 7 } }), /must be a string/);
    });

    it('feeds the serial input file to the program', async function () {
      // getline echoes what it receives (tests/sdcc/getline.c with its input).
      const dir = path.join(built, 'getline');
      fs.mkdirSync(dir, { recursive: true });
      const sdcc = path.join(__dirname, '..', 'sdcc');
      fs.copyFileSync(path.join(sdcc, 'getline.c'), path.join(dir, 'getline.c'));
      execFileSync('sdcc', ['-mmcs51', '--debug', `-I${sdcc}`, 'getline.c'], { cwd: dir, stdio: 'ignore' });
      const input = path.join(sdcc, 'getline.in');
      const expected = spawnSync(SIM51, ['--headless', '--standard', '--limit', '20000000', '--serial-in', input,
        '--serial-log', 'log.txt', '--keys', '-'], { cwd: dir, input: '\nN\nL getline.ihx\nG\nQUIT\nN\n', encoding: 'utf8' });
      const log = fs.readFileSync(path.join(dir, 'log.txt'), 'latin1');
      assert.ok(log.length > 0, expected.stderr);
      const out = collect(dc, 'stdout');
      // It ends in a loop of its own with interrupts off: exited.
      await Promise.all([
        dc.configurationSequence(),
        dc.launch({ program: path.join(dir, 'getline.ihx'), serialInput: input }),
        dc.waitForEvent('exited'),
      ]);
      assert.equal(out.text, log);
    });
  });

  describe('bad input', function () {
    it('answers bad requests with success false and a message', async function () {
      await expectFailure(dc.customRequest('frobnicate', {}), /unknown request 'frobnicate'/);
      await dc.initializeRequest();
      await expectFailure(dc.launchRequest({ program: path.join(built, 'nosuch.ihx') }), /cannot find the HEX file .*nosuch\.ihx/);
      await expectFailure(dc.launchRequest({ program: src('steps') }), /No Intel HEX record/);
      await expectFailure(dc.launchRequest({ program: prog('steps'), cwd: path.join(built, 'nosuch') }), /cannot change to the folder/);
      await expectFailure(dc.launchRequest({}), /"program" is missing/);
      await expectFailure(dc.launchRequest({ program: 5 }), /must be a string/);
      await expectFailure(dc.launchRequest({ program: prog('steps'), clock: -1 }), /clock/);
      await expectFailure(dc.stackTraceRequest({ threadId: 1 }), /no program/);
      await dc.launchRequest({ program: prog('steps'), stopOnEntry: true });
      await expectFailure(dc.launchRequest({ program: prog('steps') }), /launched already/);
      await expectFailure(dc.setBreakpointsRequest({ breakpoints: [{ line: 3 }] }), /source/);
      await expectFailure(dc.setBreakpointsRequest({ source: { path: src('steps') }, breakpoints: [{ column: 3 }] }), /line/);
      await expectFailure(dc.variablesRequest({ variablesReference: 999 }), /no variables/);
      await expectFailure(dc.customRequest('readMemory', { memoryReference: 'flash', count: 4 }), /no memory 'flash'/);
      await expectFailure(dc.customRequest('readMemory', { memoryReference: 'code' }), /count/);
      await expectFailure(dc.customRequest('writeMemory', { memoryReference: 'code', data: '!!' }), /base64/);
      await expectFailure(dc.customRequest('writeMemory', { memoryReference: 'sfr:0xFF', data: 'AAAA' }), /do not fit/);
      await expectFailure(dc.evaluateRequest({ expression: 'nosuchname' }), /nosuchname/);
      await expectFailure(dc.disassembleRequest({ memoryReference: 'xdata', instructionCount: 1 }), /no instruction/);
      const ds = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: 'nonsense' }, { dataId: 'xdata:0x10', accessType: 'read' }] });
      assert.deepEqual(ds.body.breakpoints.map((b) => b.verified), [false, false]);
    });

    it('drops malformed frames with a reason on standard error and goes on', async function () {
      const a = rawAdapter();
      const garbage = [
        'Content-Type: text\r\n\r\n',                     // no length
        'Content-Length: many\r\n\r\n',                   // not a number
        'Content-Length: 5\r\n\r\n{bad}',                 // not JSON
        'Content-Length: 2\r\n\r\n[]',                    // not an object
        'Content-Length: 99999999999\r\n\r\n',            // too long (then skipped as it comes)
      ];
      a.p.stdin.write(garbage.slice(0, 4).join(''));
      a.p.stdin.write(a.frame({ seq: 1, type: 'request', command: 'initialize', arguments: { adapterID: 'sim51' } }));
      const init = await a.response(1);
      assert.equal(init.success, true);
      a.p.stdin.write(a.frame({ seq: 2, type: 'event', event: 'nothing' }));
      a.p.stdin.write(a.frame({ seq: 3, type: 'request' }));
      a.p.stdin.write(a.frame({ seq: 4, type: 'request', command: 'threads', arguments: [1] }));
      a.p.stdin.write(a.frame({ seq: 5, type: 'request', command: 'threads' }));
      assert.equal((await a.response(3)).success, false);
      assert.equal((await a.response(4)).success, false);
      assert.equal((await a.response(5)).success, true);
      a.p.stdin.write(garbage[4]);
      a.p.stdin.write('junk between frames');
      a.p.stdin.end('Content-Length: 40\r\n\r\n{"seq": 6, "type": "request", "comm');  // cut short
      const { code, signal } = await a.exited;
      assert.equal(signal, null);
      assert.equal(code, 0);
      assert.equal(a.state.out.length, 0, 'standard output carries only whole frames');
      for (const why of ['without Content-Length', 'not a number', 'not JSON', 'not a JSON object', 'is not a request'])
        assert.ok(a.state.err.includes(why), `stderr says '${why}': ${a.state.err}`);
      assert.match(a.state.err, /ended inside a message/);
      assert.equal(a.state.messages.filter((m) => m.type === 'response').length, 4);
    });

    it('prints nothing but frames on standard output while a program runs', async function () {
      const a = rawAdapter();
      let seq = 0;
      const send = (command, args) => {
        a.p.stdin.write(a.frame({ seq: ++seq, type: 'request', command, arguments: args }));
        return a.response(seq);
      };
      await send('initialize', { adapterID: 'sim51' });
      assert.equal((await send('launch', { program: prog('steps') })).success, true);
      await send('configurationDone', {});
      await new Promise((resolve) => {
        const look = () => {
          if (a.state.messages.some((m) => m.event === 'terminated')) resolve();
          return a.state.messages.some((m) => m.event === 'terminated');
        };
        if (!look()) a.state.waiters.push(look);
      });
      await send('disconnect', {});
      a.p.stdin.end();
      const { code } = await a.exited;
      assert.equal(code, 0);
      const output = a.state.messages.filter((m) => m.event === 'output' && m.body.category === 'stdout');
      assert.equal(output.map((m) => m.body.output).join(''), 'total=14 counter=3 \n');
    });
  });

  describe('the VS Code extension', function () {
    // extension.js against a stand-in of VS Code's API: what it registers and
    // the adapter it starts.
    function loadExtension(settings, editorFile) {
      const Module = require('node:module');
      const registered = {};
      const vscode = {
        debug: {
          registerDebugAdapterDescriptorFactory: (type, f) => { registered.factory = { type, f }; return {}; },
          registerDebugConfigurationProvider: (type, p) => { registered.provider = { type, p }; return {}; },
        },
        workspace: { getConfiguration: (section) => ({ get: (key) => (section === 'sim51' ? settings[key] : undefined) }) },
        window: {
          activeTextEditor: editorFile ? { document: { languageId: 'c', fileName: editorFile } } : undefined,
          showErrorMessage: async () => undefined,
        },
        DebugAdapterExecutable: class { constructor(command, args) { this.command = command; this.args = args; } },
      };
      const load = Module._load;
      const file = require.resolve('../../editors/vscode/extension.js');
      delete require.cache[file];
      Module._load = function (request, ...rest) {
        return request === 'vscode' ? vscode : load.call(this, request, ...rest);
      };
      try {
        require(file).activate({ subscriptions: [] });
      } finally {
        Module._load = load;
      }
      return registered;
    }

    it('runs sim51 --dap from the setting sim51.path, and debugs the open C file\'s HEX file', async function () {
      const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'editors', 'vscode', 'package.json'), 'utf8'));
      assert.equal(manifest.contributes.debuggers[0].type, 'sim51');
      const attrs = Object.keys(manifest.contributes.debuggers[0].configurationAttributes.launch.properties);
      for (const a of ['program', 'symbols', 'standard', 'clock', 'serialInput', 'stopOnEntry', 'cwd']) assert.ok(attrs.includes(a), a);

      let ext = loadExtension({ path: '', args: [] });
      assert.equal(ext.factory.type, 'sim51');
      let exe = ext.factory.f.createDebugAdapterDescriptor({});
      assert.equal(exe.command, 'sim51');
      assert.deepEqual(exe.args, ['--dap']);
      ext = loadExtension({ path: SIM51, args: ['--headless'] }, src('steps'));
      exe = ext.factory.f.createDebugAdapterDescriptor({});
      assert.equal(exe.command, SIM51);
      assert.deepEqual(exe.args, ['--dap', '--headless']);
      const config = await ext.provider.p.resolveDebugConfiguration(undefined, {});
      assert.equal(config.type, 'sim51');
      assert.equal(config.program, prog('steps'));
      assert.equal(await ext.provider.p.resolveDebugConfiguration(undefined, { type: 'sim51', request: 'launch', name: 'x' }), undefined);
    });
  });

  describe('the TCP port', function () {
    it('serves one client on 127.0.0.1', async function () {
      await dc.stop();
      const port = await new Promise((resolve) => {
        const s = net.createServer();
        s.listen(0, '127.0.0.1', () => {
          const p = s.address().port;
          s.close(() => resolve(p));
        });
      });
      const p = spawn(SIM51, ['--dap-port', String(port)], { env: adapterEnv(), cwd: built, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      p.stdout.on('data', (d) => { stdout += d; });
      await new Promise((resolve, reject) => {
        let err = '';
        p.stderr.on('data', (d) => {
          err += d;
          if (err.includes('waiting for a debugger')) resolve();
        });
        p.on('exit', () => reject(new Error(`sim51 --dap-port ended: ${err}`)));
      });
      dc = new DebugClient(SIM51, '--dap', 'sim51');
      await dc.start(port);
      await runTo(dc, 'steps', 'main square');
      const exited = new Promise((resolve) => p.on('exit', resolve));
      await dc.disconnectRequest({});
      dc.stopAdapter();
      assert.equal(await exited, 0);
      assert.equal(stdout, '');
      dc = newClient();
      await dc.start();
    });
  });
});
