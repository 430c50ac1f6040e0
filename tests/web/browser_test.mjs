// The page in a real browser (the system's Chromium, headless), against the
// Linux program as the oracle: for each run of tests/record_runs.sh, and a
// few more, the page with its clock fixed must show the Linux program's
// console bytes, end with its exit code and offer its files, byte for byte.
//
// Usage: node tests/web/browser_test.mjs PAGE PROGRAM INTERPOSER
//   PAGE        the web build's folder (build-web)
//   PROGRAM     the Linux program of the dev build (build/diskmaps)
//   INTERPOSER  its clock interposer (build/testing/libdiskmaps_interposer.so)
import assert from 'node:assert/strict';
import {readFileSync, readdirSync, rmSync, mkdtempSync, existsSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {after, before, describe, it} from 'node:test';
import {fileURLToPath} from 'node:url';

import {
  AnswerLines, Decode1252, LaunchBrowser, OpenPage, RunInPage,
  RunLinuxProgram, ServeFolder,
} from './page_driver.mjs';

const [pageFolder, program, interposer] = process.argv.slice(2).map((path) => resolve(path));
if (!interposer) {
  console.error('usage: browser_test.mjs PAGE PROGRAM INTERPOSER');
  process.exit(2);
}

const kSource = dirname(dirname(dirname(fileURLToPath(import.meta.url))));

// The runs of record_runs.sh: name, UTC millisecond of the day, answers.
function RecordedRuns() {
  const script = readFileSync(join(kSource, 'tests/record_runs.sh'), 'latin1');
  const list = /readonly kRuns=\(\n([\s\S]*?)\n\)/.exec(script)[1];
  return [...list.matchAll(/"([^|"]+)\|(\d+)\|([^"]*)"/g)].map(
      ([, name, millisecond, answers]) => ({name, millisecond: Number(millisecond), answers}));
}

// A report names the module and the code address of its build: the page's
// module is diskmaps.wasm, the Linux program diskmaps.
const kReportPlace = /dans le module (diskmaps|diskmaps\.wasm) \xE0 ([0-9A-F]{8})\./g;
function WithoutReportPlace(text) {
  return text.replace(kReportPlace, 'dans le module MODULE \xE0 ADDRESS.');
}

function CompareWithLinux(shown, linux) {
  assert.equal(shown.exitCode, linux.exitCode, 'exit code');
  const pageConsole = shown.consoleBytes.toString('latin1');
  for (const [, module] of pageConsole.matchAll(kReportPlace)) {
    assert.equal(module, 'diskmaps.wasm');
  }
  assert.equal(WithoutReportPlace(pageConsole),
               WithoutReportPlace(linux.consoleBytes.toString('latin1')),
               'console bytes');
  assert.equal(WithoutReportPlace(shown.pane),
               WithoutReportPlace(Decode1252(linux.consoleBytes)),
               'the pane shows the console bytes decoded');
  assert.deepEqual(shown.files.map((file) => file.name),
                   linux.files.map((file) => file.name), 'file names');
  assert.deepEqual(shown.links, linux.files.map((file) => file.name),
                   'downloads offered');
  for (let i = 0; i < linux.files.length; ++i) {
    assert.ok(shown.files[i].bytes.equals(linux.files[i].bytes),
              `bytes of ${linux.files[i].name}`);
  }
}

let served;
let chromium;
before(async () => {
  served = await ServeFolder(pageFolder);
  chromium = await LaunchBrowser();
});
after(async () => {
  await chromium?.close();
  served?.server.close();
});

async function RunBoth(millisecond, answers) {
  const {page, errors} = await OpenPage(chromium.browser, served.url, millisecond);
  try {
    const shown = await RunInPage(page, AnswerLines(answers));
    assert.deepEqual(errors, [], 'errors of the page');
    return {shown, linux: RunLinuxProgram(program, interposer, millisecond, answers), page};
  } finally {
    await page.close();
  }
}

describe('the page writes the Linux program\'s bytes', () => {
  const runs = [
    ...RecordedRuns(),
    // The answer 1e400 for r0 min: the overflow report, no file.
    {name: 'overflow_1e400', millisecond: 9000, answers: '0\\n3\\n1e400\\n1\\nf\\n'},
    // A name with a letter of code page 1252 beyond ASCII.
    {name: 'accented_name', millisecond: 10000, answers: '1\\n2\\n0.1\\n0.9\\nr\xE9sultat\\n'},
    // Lines longer than the channel's buffer, read in more than one request.
    {name: 'long_lines', millisecond: 11000,
     answers: `${' '.repeat(150)}1\\n2\\n0.1\\n0.9\\n${'n'.repeat(140)}\\n`},
  ];
  for (const run of runs) {
    it(run.name, async () => {
      const {shown, linux} = await RunBoth(run.millisecond, run.answers);
      CompareWithLinux(shown, linux);
    });
  }
});

describe('the page\'s own behaviour', () => {
  it('shows the reports of the failures', async () => {
    const {shown} = await RunBoth(6000, '2\\nhuit\\n');
    assert.match(shown.pane, /^Exception EInOutError dans le module diskmaps\.wasm à [0-9A-F]{8}\.\nSaisie numérique incorrecte\.\r\n$/m);
    assert.match(shown.status, /code de sortie 1\./);
    const overflow = await RunBoth(9000, '0\\n3\\n1e400\\n1\\nf\\n');
    assert.match(overflow.shown.pane, /Exception EOverflow dans le module diskmaps\.wasm à [0-9A-F]{8}\.\nDébordement en virgule flottante\.\r\n$/);
  });

  // A trap of the engine reaches the page as an error that the module
  // leaves uncaught; thrown here by the page itself while the program waits
  // for an answer, without a code offset of the module.
  const traps = [
    {message: 'memory access out of bounds',
     report: 'EExternalException dans le module diskmaps.wasm \xE0 00000000.\nException externe 2.'},
    {message: 'divide by zero',
     report: 'EDivByZero dans le module diskmaps.wasm \xE0 00000000.\nDivision par z\xE9ro.'},
    {message: 'something else',
     report: 'EExternalException dans le module diskmaps.wasm \xE0 00000000.\nException externe 0.'},
    // After the module has waited for an answer, a trap rejects the promise
    // that resumed it.
    {message: 'integer overflow', rejected: true,
     report: 'EIntOverflow dans le module diskmaps.wasm \xE0 00000000.\nD\xE9bordement d\'entier.'},
  ];
  for (const trap of traps) {
    it(`reports a trap of the engine: ${trap.message}`, async () => {
      const {page} = await OpenPage(chromium.browser, served.url, 1000);
      try {
        // A script of the page's own origin, whose errors are not muted.
        const error = `new WebAssembly.RuntimeError(${JSON.stringify(trap.message)})`;
        await page.addScriptTag({
          content: trap.rejected ? `Promise.reject(${error});`
                                 : `setTimeout(() => { throw ${error}; });`,
        });
        const shown = await RunInPage(page, []);
        assert.equal(shown.exitCode, 1);
        assert.ok(shown.pane.endsWith(`Exception ${trap.report}\r\n`), shown.pane);
        assert.match(await page.$eval('#engine', (p) => p.textContent),
                     new RegExp(trap.message));
      } finally {
        await page.close();
      }
    });
  }

  it('fits the screen of a phone', async () => {
    const {page} = await OpenPage(chromium.browser, served.url, 6000);
    try {
      await page.setViewport({width: 360, height: 740, isMobile: true, hasTouch: true});
      await RunInPage(page, ['2', 'huit']);
      const layout = await page.evaluate(() => ({
        width: document.documentElement.scrollWidth,
        pane: document.getElementById('terminal').getBoundingClientRect().right,
        button: document.getElementById('restart').getBoundingClientRect().right,
        font: parseFloat(getComputedStyle(document.getElementById('terminal')).fontSize),
      }));
      assert.ok(layout.width <= 360, JSON.stringify(layout));
      assert.ok(layout.pane <= 360 && layout.button <= 360, JSON.stringify(layout));
      assert.ok(layout.font >= 12, JSON.stringify(layout));
    } finally {
      await page.close();
    }
  });

  it('loads nothing but its own static files', async () => {
    const {page, requests} = await OpenPage(chromium.browser, served.url, 5000);
    try {
      await RunInPage(page, ['4']);
      const names = requests.map((request) => new URL(request).pathname).sort();
      assert.deepEqual(names, ['/', '/diskmaps.js', '/diskmaps.wasm', '/page.css', '/page.js']);
      assert.ok(requests.every((request) => request.startsWith(served.url)), requests.join(' '));
    } finally {
      await page.close();
    }
  });

  it('writes +Inf lines for an infinite r0 max', async () => {
    const {shown} = await RunBoth(2000, '0\\n3\\n-1\\n1e5120\\ninfinite\\n');
    const lines = shown.files[0].bytes.toString('latin1').split('\r\n');
    assert.ok(lines.includes(' '.repeat(19) + '+Inf'));
  });

  it('ends the input with Ctrl+D in the empty field, as a terminal does', async () => {
    const {page} = await OpenPage(chromium.browser, served.url, 1234);
    try {
      await page.focus('#answer');
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyD');
      await page.keyboard.up('Control');
      const shown = await RunInPage(page, []);
      CompareWithLinux(shown, RunLinuxProgram(program, interposer, 1234, ''));
    } finally {
      await page.close();
    }
  });

  it('offers the file as a download of its exact bytes and name, and starts again', async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'diskmaps-downloads-'));
    const answers = '2\\n8\\n15\\n0.1\\n0.9\\nessai\\n';
    const {page} = await OpenPage(chromium.browser, served.url, 45296789);
    try {
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior',
                         {behavior: 'allow', downloadPath: downloads});
      await RunInPage(page, AnswerLines(answers));
      // With the keyboard alone: the restart button has the focus; the
      // link comes before it.
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'essai.txt');
      await page.keyboard.press('Enter');
      const path = join(downloads, 'essai.txt');
      for (let i = 0; i < 100 && !existsSync(path); ++i) {
        await new Promise((done) => setTimeout(done, 100));
      }
      const linux = RunLinuxProgram(program, interposer, 45296789, answers);
      assert.deepEqual(readdirSync(downloads), ['essai.txt']);
      assert.ok(readFileSync(path).equals(linux.files[0].bytes));
      // Start again: a new run, with a fresh console.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.diskmapsPage.exitCode === null &&
                                     !document.getElementById('answer').disabled);
      const again = await RunInPage(page, ['4']);
      CompareWithLinux(again, RunLinuxProgram(program, interposer, 45296789, '4\\n'));
    } finally {
      await page.close();
      rmSync(downloads, {recursive: true, force: true});
    }
  });
});
