// What the browser tests and the benchmark share: the page served from the
// web build's folder, the system's Chromium driven by puppeteer-core, a run
// of the page with its clock fixed, and a run of the Linux program with the
// same clock (its clock interposer) as the oracle.
import {spawnSync} from 'node:child_process';
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, readdirSync, rmSync, mkdirSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join} from 'node:path';

import puppeteer from 'puppeteer-core';

// Some day, as the interposer's: the runs depend on the time of day alone.
const kSomeDay = 20000;
const kMillisecondsPerDay = 86400000;

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves `folder` as static files on a free port of the loopback.
export async function ServeFolder(folder) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const name = path === '/' ? 'index.html' : path.slice(1);
    if (name.includes('/') || name.includes('..')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(folder, name));
      response.writeHead(200, {'Content-Type': kTypes[extname(name)] ?? 'application/octet-stream'});
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, url: `http://127.0.0.1:${server.address().port}/`};
}

// The system's Chromium, headless, in a profile of its own.
export async function LaunchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'diskmaps-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
      '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The answers of a run as record_runs.sh writes them (printf escapes).
export function AnswerLines(answers) {
  const text = answers.replace(/\\r/g, '\r').replace(/\\n/g, '\n');
  const lines = text.split('\n');
  lines.pop();  // after the last line end
  return lines;
}

// Opens the page with its clock fixed at `millisecond` of some day. The
// page is ready when the program waits for its first answer.
export async function OpenPage(browser, url, millisecond) {
  const page = await browser.newPage();
  const now = kSomeDay * kMillisecondsPerDay + millisecond;
  await page.evaluateOnNewDocument((fixed) => {
    Date.now = () => fixed;
  }, now);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(
      () => document.getElementById('answer') !== null &&
          !document.getElementById('answer').disabled);
  return {page, errors, requests};
}

// Types the answers in the answer field, each sent with Enter, and waits
// for the end of the run. Returns what the page shows and offers.
export async function RunInPage(page, lines, {timeout = 120000} = {}) {
  for (const line of lines) {
    // The answer field takes one line; a CR typed in it stays in the line.
    if (await page.evaluate(() => window.diskmapsPage.exitCode !== null)) break;
    await page.type('#answer', line.replace(/\r$/, ''));
    if (line.endsWith('\r')) {
      await page.evaluate(() => {
        const field = document.getElementById('answer');
        field.value += '\r';
      });
    }
    await page.keyboard.press('Enter');
  }
  await page.waitForFunction(() => window.diskmapsPage.exitCode !== null,
                             {timeout, polling: 50});
  return page.evaluate(async () => {
    const record = window.diskmapsPage;
    const files = [];
    for (const {name, blob} of record.files) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      files.push({name, base64: btoa(binary)});
    }
    const pane = [...document.querySelectorAll('#terminal .out')]
                     .map((span) => span.textContent).join('');
    const links = [...document.querySelectorAll('#downloads a')]
                      .map((link) => link.download);
    return {
      exitCode: record.exitCode,
      consoleBytes: record.consoleBytes,
      pane,
      links,
      files,
      status: document.getElementById('status').textContent,
      seconds: (record.endTime - record.lastAnswerTime) / 1000,
    };
  }).then((result) => ({
    ...result,
    consoleBytes: Buffer.from(result.consoleBytes),
    files: result.files.map(({name, base64}) => ({name, bytes: Buffer.from(base64, 'base64')})),
  }));
}

// Runs the Linux program with the clock interposer at `millisecond`, the
// answers on its standard input, in a folder of its own. Returns its
// console bytes, exit code, files and wall time.
export function RunLinuxProgram(program, interposer, millisecond, answers) {
  const folder = mkdtempSync(join(tmpdir(), 'diskmaps-linux-'));
  const input = answers.replace(/\\r/g, '\r').replace(/\\n/g, '\n');
  const start = process.hrtime.bigint();
  const result = spawnSync(program, [], {
    cwd: folder,
    input: Buffer.from(input, 'latin1'),
    env: {
      LD_PRELOAD: interposer,
      DISKMAPS_TEST_UTC_MILLISECOND: String(millisecond),
    },
    maxBuffer: 1 << 26,
  });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  // The names as the program wrote them: code page 1252 bytes.
  const files = readdirSync(folder, {encoding: 'buffer'})
                    .map((name) => ({
                      name: Decode1252(name),
                      bytes: readFileSync(Buffer.concat([Buffer.from(`${folder}/`), name])),
                    }))
                    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  rmSync(folder, {recursive: true, force: true});
  return {exitCode: result.status, consoleBytes: result.stdout, files, seconds};
}

// Code page 1252 as the page decodes it.
const kHigh = [
  0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
  0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178,
];
export function Decode1252(bytes) {
  let text = '';
  for (const byte of bytes) {
    text += String.fromCharCode(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte);
  }
  return text;
}

export function MakeFolder(path) {
  mkdirSync(path, {recursive: true});
  return path;
}
