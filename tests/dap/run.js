// Runs the debug adapter's tests (dap.test.js) with mocha, once what they
// need is there: the native sim51, SDCC and the npm packages (npm install in
// tests/dap). A missing one skips the run (exit status 77), or fails it
// under SIM51_REQUIRE_TOOLS=1, naming it.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

function missing(what) {
  const required = process.env.SIM51_REQUIRE_TOOLS === '1';
  console.error(`${required ? 'FAILED' : 'SKIPPED'}: missing ${what}`);
  process.exit(required ? 1 : 77);
}

const sim51 = process.env.SIM51_BIN || '';
if (!sim51 || !fs.existsSync(sim51)) missing(`the native sim51 ${sim51}`);
try {
  execFileSync('sh', ['-c', 'command -v sdcc'], { stdio: 'ignore' });
} catch {
  missing('sdcc');
}
let Mocha;
try {
  Mocha = require('mocha');
  require('@vscode/debugadapter-testsupport');
} catch {
  missing('npm packages mocha and @vscode/debugadapter-testsupport (tests/dap: npm install)');
}

const mocha = new Mocha({ timeout: 60000, reporter: 'spec' });
mocha.addFile(path.join(__dirname, 'dap.test.js'));
mocha.run((failures) => process.exit(failures ? 1 : 0));
