// The page in headless Chromium against the native program: the two loops
// of bench/loops (L PORT.HEX / IRAM.HEX, G0 0E, at --speed max in both),
// the time to the page's first picture and to the board, and the size of
// the page's download, gzipped.
//
//   node bench/web/speed.js SITE NATIVE_SIM51
// (SITE: build-web/site; NATIVE_SIM51: a Release build, build/app/sim51).
// The npm packages come from tests/web (./test.sh installs them there).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');

const tests = path.join(__dirname, '..', '..', 'tests', 'web');
const { chromium } = require(path.join(tests, 'node_modules', 'playwright-core'));
const { serve } = require(path.join(tests, 'server'));

const [site, native] = process.argv.slice(2).map((p) => path.resolve(p));
const loops = path.join(__dirname, '..', 'loops');
const chromiumPath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

// Seconds of the native program's whole session, less that of a session
// that only starts and quits (the best of five each).
function nativeSeconds(dir, lines) {
  const run = (name, body) => {
    fs.writeFileSync(path.join(dir, name), `\nN\n${body}QUIT\nN\n`);
    let best = Infinity;
    for (let i = 0; i < 5; ++i) {
      const t0 = process.hrtime.bigint();
      execFileSync(native, ['--headless', '--keys', name], { cwd: dir, stdio: 'ignore' });
      best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
    }
    return best;
  };
  return run('run.keys', lines) - run('idle.keys', '');
}

const idle = (page) => page.waitForFunction(() => {
  const p = window.sim51Page;
  return p && p.keys.length === 0 && p.state.idle > p.state.keyIdle;
}, null, { timeout: 0 });

async function typeLine(page, line) {
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sim51-bench-'));
  for (const f of fs.readdirSync(loops)) if (f.endsWith('.HEX')) fs.copyFileSync(path.join(loops, f), path.join(dir, f));
  const server = await serve(site);
  const browser = await chromium.launch({ executablePath: chromiumPath });
  const page = await browser.newPage({ viewport: { width: 1300, height: 1040 } });

  await page.goto(server.url + '?arg=--speed&arg=max');
  await page.waitForFunction(() => window.sim51Page && window.sim51Page.state.firstPicture != null, null, { timeout: 0 });
  const first = await page.evaluate(() => window.sim51Page.state.firstPicture);
  await page.waitForFunction(() => window.sim51Page.state.frames >= 1, null, { timeout: 0 });
  const board = await page.evaluate(() => window.sim51Page.state.firstFrame);
  await idle(page);
  await page.setInputFiles('#open', ['PORT.HEX', 'IRAM.HEX'].map((f) => path.join(dir, f)));
  await page.keyboard.press('Space');
  await typeLine(page, 'N');
  await idle(page);

  console.log(`machine: ${os.cpus().length} cores, ${os.cpus()[0].model}; ${await browser.version()}`);
  console.log('loop   native s  browser s  browser/native speed');
  for (const loop of ['PORT', 'IRAM']) {
    const nat = nativeSeconds(dir, `L ${loop}.HEX\nG0 0E\n`);
    let best = Infinity;
    for (let i = 0; i < 5; ++i) {
      await typeLine(page, `L ${loop}.HEX`);
      await idle(page);
      const start = Date.now();
      await typeLine(page, 'G0 0E');
      await idle(page);
      best = Math.min(best, (Date.now() - start) / 1000);
    }
    console.log(`${loop.padEnd(6)} ${nat.toFixed(3).padStart(8)} ${best.toFixed(3).padStart(10)}  ${(nat / best).toFixed(2)}`);
  }
  let gz = 0, raw = 0;
  for (const f of fs.readdirSync(site)) {
    const data = fs.readFileSync(path.join(site, f));
    raw += data.length;
    gz += zlib.gzipSync(data, { level: 9 }).length;
  }
  console.log(`first picture ${first.toFixed(0)} ms after the page began to load (the lines the program prints ` +
    `first); its screen ${board.toFixed(0)} ms`);
  console.log(`download: ${(raw / 1024).toFixed(0)} KB, ${(gz / 1024).toFixed(0)} KB gzipped`);
  await browser.close();
  server.close();
  fs.rmSync(dir, { recursive: true, force: true });
})();
