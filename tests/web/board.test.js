// The page in headless Chromium against the native program: one session
// typed on the page's keys (and its file input) and the same session as a
// keystroke script for `sim51 --headless`, whose screenshots are the
// expected pictures; the file the page offers for download against the one
// the native program wrote; the files kept across a reload, and forgotten
// when the page is asked to; a file dropped on the page; the page's speed
// keys; and a printer command, which the browser cannot start, answered as
// the native program answers a printer it cannot open.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { requireTools } = require('./tools');
const { serve } = require('./server');

const tools = requireTools();
const EXAMPLES = path.join(__dirname, '..', '..', 'examples');
const UPLOAD = path.join(__dirname, 'UP.HEX');  // MOV P1,#55 / SJMP $

// The session. line: typed and Enter; key: one key at a prompt; run: keys
// for the program that the line before started; upload: a file opened on
// the page (the native program finds it in its directory); shot: the
// picture at this point, once the program waits for a key again.
const SESSION = [
  { shot: 'start' },
  { key: ' ', shot: 'question' },
  { line: 'Y', shot: 'environment' },
  { line: 'A 0' }, { line: 'SJMP 0' }, { line: '' },
  { line: 'G0', starts: true },
  { run: ['F1', '3', 'F3', 'F4', 'Escape'], shot: 'run' },
  { upload: UPLOAD },
  { line: 'L UP.HEX' },
  { line: 'G0', starts: true },
  { run: ['Escape'], shot: 'uploaded' },
  { line: 'DOS', shot: 'dos' },
  { line: 'SAVE ENVIORNMENT' }, { line: 'MY.INI', shot: 'saved' },
  // What the program saved it loads again (the file's mode lets it).
  { line: 'LOAD ENVIORNMENT' }, { line: 'MY.INI', shot: 'loaded' },
];

const SCRIPT_KEYS = { F1: '{F1}', F3: '{F3}', F4: '{F4}', Escape: '{ESC}' };

function keysFile(session) {
  const out = [];
  for (const s of session) {
    if ('line' in s) out.push(s.line);
    if ('key' in s) out.push(s.key + '\\');
    if (s.run) out.push('{RUN}' + s.run.map((k) => SCRIPT_KEYS[k] || k).join(''));
    if (s.shot) out.push(`{SHOT ${s.shot}.png}\\`);
  }
  return out.join('\n') + '\n';
}

// A session of the native program in `dir` (with the examples and the
// uploaded file there): its pictures (RGBA) by name and its standard error.
// `status`: its exit status (3: a run reached the --limit).
function nativeSession(dir, session, args = [], status = 0) {
  for (const f of fs.readdirSync(EXAMPLES)) {
    if (/\.HEX$|^TAVEK\.INI$/.test(f)) fs.copyFileSync(path.join(EXAMPLES, f), path.join(dir, f));
  }
  fs.copyFileSync(UPLOAD, path.join(dir, path.basename(UPLOAD)));
  fs.writeFileSync(path.join(dir, 'session.keys'), keysFile(session));
  const run = spawnSync(tools.sim51, [...args, '--keys', 'session.keys'], { cwd: dir, encoding: 'utf8' });
  assert.equal(run.status, status, `native sim51: ${run.stderr}`);
  const shots = {};
  for (const s of session) {
    if (s.shot) shots[s.shot] = tools.PNG.sync.read(fs.readFileSync(path.join(dir, s.shot + '.png'))).data;
  }
  return { shots, stderr: run.stderr };
}

// Types a session on the page; at each shot the canvas must show the
// native program's picture.
async function typeSession(page, session, native, dir) {
  for (const s of session) {
    if (s.upload) {
      await page.setInputFiles('#open', s.upload);
      await page.waitForFunction((n) => [...document.querySelectorAll('#list a')].some((a) => a.dataset.file === n),
        path.basename(s.upload));
    }
    const polls = (await pageState(page)).polls;
    if ('key' in s) await page.keyboard.press(s.key === ' ' ? 'Space' : s.key);
    if ('line' in s) {
      if (s.line) await page.keyboard.type(s.line);
      await page.keyboard.press('Enter');
    }
    if (s.starts) {
      // The run is under way once it polls for keys.
      await page.waitForFunction((n) => window.sim51Page.state.polls > n, polls);
      continue;
    }
    for (const k of s.run || []) await page.keyboard.press(k);
    await waitIdle(page);
    if (s.shot) assertSamePicture(await canvasPixels(page), native.shots[s.shot], s.shot, dir);
  }
}

// The page's state: see page.js.
const waitIdle = (page) =>
  page.waitForFunction(() => {
    const p = window.sim51Page;
    return p && p.keys.length === 0 && p.state.idle > p.state.keyIdle;
  });
const pageState = (page) => page.evaluate(() => {
  const { snapshot, ...rest } = window.sim51Page.state;
  return rest;
});

// The canvas as it was when the program last waited for a key, as RGBA.
async function canvasPixels(page) {
  const b64 = await page.evaluate(() => {
    const d = window.sim51Page.state.snapshot.data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

let pictureKept = false;  // a picture that differs is kept for a look

function assertSamePicture(got, want, name, outDir) {
  assert.equal(got.length, 640 * 480 * 4, `${name}: the canvas is not 640x480`);
  let diff = 0, first = -1;
  for (let i = 0; i < got.length; i += 4) {
    if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
      if (first < 0) first = i / 4;
      ++diff;
    }
  }
  if (diff) {
    pictureKept = true;
    const png = new tools.PNG({ width: 640, height: 480 });
    got.copy(png.data);
    fs.writeFileSync(path.join(outDir, `web-${name}.png`), tools.PNG.sync.write(png));
  }
  assert.equal(diff, 0, `${name}: ${diff} pixels differ from the native screenshot, the first at ` +
    `(${first % 640}, ${Math.floor(first / 640)}); the page's picture is in ${outDir}`);
}

async function download(page, name) {
  const [dl] = await Promise.all([page.waitForEvent('download'), page.click(`#list a[data-file="${name}"]`)]);
  assert.equal(dl.suggestedFilename(), name);
  return fs.readFileSync(await dl.path());
}

const listed = (page) => page.$$eval('#list a', (as) => as.map((a) => a.dataset.file));

test('the page against the native program', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-web-'));
  const native = nativeSession(dir, SESSION);
  native.ini = fs.readFileSync(path.join(dir, 'MY.INI'));
  const server = await serve(tools.site);
  const browser = await tools.playwright.chromium.launch({ executablePath: tools.chromium });
  t.after(async () => {
    await browser.close();
    server.close();
    if (!pictureKept) fs.rmSync(dir, { recursive: true, force: true });
  });
  const page = await browser.newPage({ viewport: { width: 1300, height: 1040 } });
  const printed = [];
  const errors = [];
  page.on('console', (m) => printed.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url);

  await t.test('a session typed on the page draws what the native program draws', async () => {
    await page.waitForFunction(() => window.sim51Page && window.sim51Page.state.idle >= 1);
    await typeSession(page, SESSION, native, dir);
    assert.ok(printed.some((l) => l.includes('No terminal to run a shell in; back to sim51.')),
      'DOS is answered as the native program answers it without a terminal');
    assert.deepEqual(errors, []);
  });

  await t.test('the saved environment downloads byte for byte as the native program writes it', async () => {
    assert.deepEqual(await download(page, 'MY.INI'), native.ini);
  });

  await t.test('what the user saved and opened is there after a reload', async () => {
    // Stored once the program waited for a key after the save.
    const idle = (await pageState(page)).idle;
    await page.waitForFunction((n) => window.sim51Page.state.stored >= n, idle);
    await page.reload();
    await page.waitForFunction(() => window.sim51Page && window.sim51Page.state.idle >= 1);
    const files = await listed(page);
    assert.ok(files.includes('MY.INI') && files.includes('UP.HEX'), `after the reload: ${files}`);
    assert.deepEqual(await download(page, 'MY.INI'), native.ini);
  });

  await t.test('a file dropped on the page is in the current directory', async () => {
    const bytes = fs.readFileSync(UPLOAD);
    await page.evaluate((text) => {
      const dt = new DataTransfer();
      dt.items.add(new File([text], 'DROP.HEX'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, bytes.toString('latin1'));
    await page.waitForFunction(() => [...document.querySelectorAll('#list a')].some((a) => a.dataset.file === 'DROP.HEX'));
    assert.deepEqual(await download(page, 'DROP.HEX'), bytes);
  });

  await t.test('the speed keys of the page change the pace of a run', async () => {
    const title = (text) => page.waitForFunction((s) => document.title.includes(s), text);
    await page.keyboard.press('Space');
    for (const line of ['N', 'A 0', 'SJMP 0', '']) {
      await page.keyboard.type(line);
      await page.keyboard.press('Enter');
    }
    await waitIdle(page);
    const polls = (await pageState(page)).polls;
    await page.keyboard.type('G0');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => window.sim51Page.state.polls > n, polls);
    await title('12 MHz, 1x');
    await page.click('#keys button[data-key="F8"]');
    await title('12 MHz, 2x');
    await page.click('#keys button[data-key="F9"]');
    await title('12 MHz, max');
    await page.click('#keys button[data-key="F7"]');
    await title('12 MHz, 100x');
    await page.click('#keys button[data-key="Escape"]');
    await waitIdle(page);
  });

  await t.test('the page forgets the kept files when asked to', async () => {
    page.once('dialog', (d) => d.accept());
    await Promise.all([page.waitForEvent('load'), page.click('#clear')]);
    await page.waitForFunction(() => window.sim51Page && window.sim51Page.state.idle >= 1);
    const files = await listed(page);
    assert.ok(!files.includes('MY.INI') && !files.includes('UP.HEX') && files.includes('CHASER.HEX'), `${files}`);
  });

  // Each run ends at the run limit, so that it stops at the same instruction
  // on the page and in the native program.
  const exampleRuns = (names) => [{ key: ' ' }, { line: 'N' },
    ...names.flatMap((n) => [{ line: `L ${n}` }, { line: 'G0', shot: `run-${n}` }])];
  for (const [what, args, names] of [
    ['the examples', [], fs.readdirSync(EXAMPLES).filter((f) => /\.HEX$/.test(f) && f !== 'CLOCKC.HEX').sort()],
    ['the clock example with --standard', ['--standard'], ['CLOCKC.HEX']],
  ]) {
    await t.test(`${what} run on the page as in the native program`, async () => {
      const runArgs = [...args, '--speed', 'max', '--limit', '500000'];
      const session = exampleRuns(names);
      const nativeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-web-examples-'));
      const runs = nativeSession(nativeDir, session, runArgs, 3);
      const p = await browser.newPage();
      await p.goto(server.url + '?' + runArgs.map((a) => 'arg=' + encodeURIComponent(a)).join('&'));
      await p.waitForFunction(() => window.sim51Page && window.sim51Page.state.idle >= 1);
      await typeSession(p, session, runs, dir);
      await p.close();
      fs.rmSync(nativeDir, { recursive: true, force: true });
    });
  }

  await t.test('DOWNLOAD says that nothing was sent and records the writes the native program records', async () => {
    const session = [{ key: ' ' }, { line: 'N' }, { line: 'DOWNLOAD' }, { line: '0' }, { line: '4' }, { line: 'QUIT' }, { line: 'N' }];
    const nativeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-web-download-'));
    nativeSession(nativeDir, session, ['--parport-log', 'PORT.LOG']);
    const want = fs.readFileSync(path.join(nativeDir, 'PORT.LOG'));
    assert.match(want.toString(), /^37A /m);
    const p = await browser.newPage();
    const lines = [];
    p.on('console', (m) => lines.push(m.text()));
    await p.goto(server.url + '?arg=--parport-log&arg=PORT.LOG');
    await p.waitForFunction(() => window.sim51Page && window.sim51Page.state.idle >= 1);
    await typeSession(p, session.slice(0, 5), {}, dir);
    assert.ok(lines.some((l) => l.includes('Nothing sent: a web browser has no parallel port.')), lines.join('\n'));
    assert.ok(!lines.some((l) => l.includes('DownLoad Complete')), lines.join('\n'));
    for (const s of session.slice(5)) {
      await p.keyboard.type(s.line);
      await p.keyboard.press('Enter');
    }
    await p.waitForFunction(() => [...document.querySelectorAll('#list a')].some((a) => a.dataset.file === 'PORT.LOG'));
    assert.deepEqual(await download(p, 'PORT.LOG'), want);
    await p.close();
    fs.rmSync(nativeDir, { recursive: true, force: true });
  });

  await t.test('a printer command is refused as the native program refuses a printer it cannot open', async () => {
    const session = [{ key: ' ' }, { line: 'N' }, { line: 'U 0 3 PRN', shot: 'printer' }];
    const nativeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-web-printer-'));
    const missing = nativeSession(nativeDir, session, ['--printer', path.join(nativeDir, 'no-such-folder', 'PRN.TXT')]);
    assert.match(missing.stderr, /^sim51: cannot open the printer /m);
    const p = await browser.newPage();
    const errs = [];
    p.on('console', (m) => errs.push(m.text()));
    await p.goto(server.url + '?arg=--printer&arg=' + encodeURIComponent('|lpr'));
    await p.waitForFunction(() => window.sim51Page && window.sim51Page.state.idle >= 1);
    await typeSession(p, session, missing, dir);
    assert.ok(errs.some((l) => l.startsWith('sim51: cannot open the printer |lpr: ')), errs.join('\n'));
    assert.match(await p.textContent('#status'), /cannot open the printer \|lpr/);
    await p.close();
    fs.rmSync(nativeDir, { recursive: true, force: true });
  });
});
