// What the tests in the browser need from outside: the page's folder, the
// native program, Chromium on PATH and the npm packages. A missing one
// skips the test (exit status 77), or fails it under SIM51_REQUIRE_TOOLS=1,
// naming it.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

function missing(what) {
  const required = process.env.SIM51_REQUIRE_TOOLS === '1';
  console.error(`${required ? 'FAILED' : 'SKIPPED'}: missing ${what}`);
  process.exit(required ? 1 : 77);
}

function onPath(tool) {
  try {
    return execFileSync('sh', ['-c', `command -v '${tool}'`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

// { site, sim51, chromium, playwright, PNG }
function requireTools() {
  const site = process.env.SIM51_WEB_SITE || '';
  if (!site || !fs.existsSync(path.join(site, 'sim51.wasm'))) missing(`the page's folder (emscripten build) ${site}`);
  const sim51 = process.env.SIM51_BIN || '';
  if (!sim51 || !fs.existsSync(sim51)) missing(`the native sim51 ${sim51}`);
  const chromium = onPath('chromium');
  if (!chromium) missing('chromium');
  let playwright, PNG;
  try {
    playwright = require('playwright-core');
    PNG = require('pngjs').PNG;
  } catch {
    missing('npm packages playwright-core and pngjs (tests/web: npm install)');
  }
  return { site: path.resolve(site), sim51, chromium, playwright, PNG };
}

module.exports = { requireTools };
