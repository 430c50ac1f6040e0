// The largest job (degree and number of maps 65535) in the page, against
// the Linux program in the same run of this benchmark: the page's time from
// its last answer to the end of the run, the Linux program's whole run, and
// their ratio, whose aim is at most 3. Wall times on a shared machine are
// figures to read, not a check: the benchmark prints them and never fails on
// them. Also the size of the page's download, compressed, which must stay
// under 1 MB; that size does not depend on the machine, so the benchmark
// exits 1 when it is not met.
//
// Usage: node bench/web/largest_job.mjs PAGE PROGRAM INTERPOSER
//   (the folders and files of tests/web/browser_test.mjs)
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {gzipSync} from 'node:zlib';

import {
  AnswerLines, LaunchBrowser, OpenPage, RunInPage, RunLinuxProgram, ServeFolder,
} from '../../tests/web/page_driver.mjs';

const [pageFolder, program, interposer] = process.argv.slice(2).map((path) => resolve(path));
if (!interposer) {
  console.error('usage: largest_job.mjs PAGE PROGRAM INTERPOSER');
  process.exit(2);
}

const kMillisecond = 45296789;
const kAnswers = '3\\n65535\\n65535\\n0.1\\n0.9\\nlargest\\n';
const kRepetitions = 5;
const kMaxRatio = 3;
const kMaxDownloadBytes = 1 << 20;
const kPageFiles = ['index.html', 'page.js', 'page.css', 'diskmaps.js', 'diskmaps.wasm'];

let downloadBytes = 0;
for (const name of kPageFiles) {
  downloadBytes += gzipSync(readFileSync(join(pageFolder, name)), {level: 9}).length;
}

const linuxSeconds = [];
for (let i = 0; i < kRepetitions; ++i) {
  linuxSeconds.push(RunLinuxProgram(program, interposer, kMillisecond, kAnswers).seconds);
}

const pageSeconds = [];
const served = await ServeFolder(pageFolder);
const chromium = await LaunchBrowser();
try {
  const {page} = await OpenPage(chromium.browser, served.url, kMillisecond);
  for (let i = 0; i < kRepetitions; ++i) {
    if (i > 0) {
      await page.click('#restart');
      await page.waitForFunction(() => window.diskmapsPage.exitCode === null &&
                                     !document.getElementById('answer').disabled);
    }
    pageSeconds.push((await RunInPage(page, AnswerLines(kAnswers))).seconds);
  }
} finally {
  await chromium.close();
  served.server.close();
}

const linux = Math.min(...linuxSeconds);
const inPage = Math.min(...pageSeconds);
const ratio = inPage / linux;
console.log(`largest job, Linux program: ${(linux * 1000).toFixed(1)} ms ` +
            `(best of ${kRepetitions}: ${linuxSeconds.map((s) => (s * 1000).toFixed(1)).join(' ')})`);
console.log(`largest job, in the page:   ${(inPage * 1000).toFixed(1)} ms ` +
            `(best of ${kRepetitions}: ${pageSeconds.map((s) => (s * 1000).toFixed(1)).join(' ')})`);
console.log(`ratio: ${ratio.toFixed(2)} (aim: at most ${kMaxRatio}; ` +
            `${ratio > kMaxRatio ? 'above it' : 'met'})`);
console.log(`the page's download, gzip -9: ${downloadBytes} bytes (under ${kMaxDownloadBytes})`);
if (downloadBytes >= kMaxDownloadBytes) process.exit(1);
