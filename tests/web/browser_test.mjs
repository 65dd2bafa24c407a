// browser_test.mjs - the web page in Chromium, against the native program on the same data
// files: the same refreshes in virtual time, the title on the canvas, sound, Esc, the
// one-file page from disk, and a damaged module. Skips (77) until scripts/web has built it.
//   node browser_test.mjs WEB_DIR DATA_DIR TAVREL REFRESH_HASHES   (ctest passes them)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const SKIP = 77;
const CHROMIUM = '/usr/bin/chromium';
const here = path.dirname(new URL(import.meta.url).pathname);
const [webDir, dataDir, nativeProgram, hashProgram] = process.argv.slice(2);
const siteDir = path.join(webDir || '', 'site');
const onePage = path.join(webDir || '', 'tavrel.html');
// 1600 x 1200: every pixel of a 320 x 200 refresh is exactly 5 x 6 on the canvas.
const VIEWPORT = { width: 1600, height: 1200 };
const GARBAGE_MODULE = Buffer.from('this is not a module. '.repeat(200));
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(SKIP);
}

if (!webDir || !fs.existsSync(path.join(siteDir, 'index.html')) || !fs.existsSync(onePage)) {
  skip('the web page is not built (scripts/web --build-only builds it into build-web/)');
}
if (!fs.existsSync(CHROMIUM)) skip(`${CHROMIUM} is missing (scripts/web installs it)`);
let chromium;
try {
  ({ chromium } = createRequire(path.join(here, 'package.json'))('playwright-core'));
} catch (error) {
  skip('playwright-core is missing (scripts/web runs npm ci in tests/web)');
}

// --- the native side ---

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-web-'));

// A folder with the generated data files, some replaced.
function dataFolder(name, replacements = {}) {
  const folder = path.join(scratch, name);
  fs.mkdirSync(folder);
  for (const file of fs.readdirSync(dataDir)) {
    fs.copyFileSync(path.join(dataDir, file), path.join(folder, file));
  }
  for (const [file, bytes] of Object.entries(replacements)) {
    fs.writeFileSync(path.join(folder, file), bytes);
  }
  return folder;
}

function run(program, args, folder) {
  const result = spawnSync(program, args, { cwd: folder, encoding: 'latin1' });
  assert.equal(result.error, undefined, `${program}: ${result.error}`);
  return result;
}

// The native run's refreshes, "number graphics|text hash" a line, and its stdout and status.
function nativeShow(folder) {
  const list = path.join(folder, '..', path.basename(folder) + '-refreshes.txt');
  run(hashProgram, [list], folder);
  const shown = run(nativeProgram, ['--headless'], folder);
  return {
    refreshes: fs.readFileSync(list, 'latin1').trim().split('\n'),
    stdout: shown.stdout, status: shown.status,
  };
}

function nativeRgb(folder, number) {
  const file = path.join(scratch, `refresh-${number}.rgb`);
  run(hashProgram, [path.join(scratch, 'ignored.txt'), String(number), file], folder);
  return fs.readFileSync(file);
}

// --- the browser side ---

let server, siteAddress, browser, damagedModule = false;
const problems = [];  // console errors and warnings, uncaught exceptions

function serve() {
  return new Promise((resolve) => {
    server = http.createServer((request, response) => {
      const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      if (damagedModule && name === '/data/lumacor.gdm') {
        response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        response.end(GARBAGE_MODULE);
        return;
      }
      const file = path.join(siteDir, path.normalize(name === '/' ? '/index.html' : name));
      if (!file.startsWith(siteDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
      response.end(fs.readFileSync(file));
    });
    server.listen(0, '127.0.0.1', () => {
      siteAddress = `http://127.0.0.1:${server.address().port}/`;
      resolve();
    });
  });
}

async function openPage(address, { withoutWorklet = false } = {}) {
  const page = await browser.newPage({ viewport: VIEWPORT });
  if (withoutWorklet) {
    await page.addInitScript(() => {
      Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
    });
  }
  page.on('console', (message) => {
    // The browser's own word on the fallback that the test forces.
    if (withoutWorklet && /ScriptProcessorNode is deprecated/.test(message.text())) return;
    // ... and on the test's own reading back of the canvas.
    if (/Multiple readback operations using getImageData/.test(message.text())) return;
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`${address}: console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`${address}: uncaught: ${error.message}`));
  await page.goto(address);
  await page.waitForFunction(() => window.tavrel && window.tavrel.state !== 'loading');
  return page;
}

async function virtualRun(page) {
  await page.waitForFunction(() => ['ended', 'failed'].includes(window.tavrel.state), null,
                             { timeout: 120000 });
  return page.evaluate(() => ({ refreshes: tavrel.refreshes, stdout: tavrel.stdout,
                                status: tavrel.exitStatus }));
}

// Clicks the start notice and waits until the page presents refresh `number` or a later one;
// then reads the canvas back at one sample a 320 x 200 pixel, with the refresh it shows.
async function canvasAt(page, number) {
  await page.mouse.click(VIEWPORT.width / 2, VIEWPORT.height / 2);
  await page.waitForFunction((n) => window.tavrel.presentedNumber >= n, number,
                             { timeout: 30000 });
  return readCanvas(page);
}

function readCanvas(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const shown = window.tavrel.presentedNumber;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const across = canvas.width / 320, down = canvas.height / 200;
    const rgb = [];
    for (let y = 0; y < 200; y++) {
      for (let x = 0; x < 320; x++) {
        const row = Math.floor((y + 0.5) * down), column = Math.floor((x + 0.5) * across);
        const at = (row * canvas.width + column) * 4;
        rgb.push(pixels.data[at], pixels.data[at + 1], pixels.data[at + 2]);
      }
    }
    return { shown, rgb, width: canvas.width, height: canvas.height };
  });
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) count++;
  }
  return count;
}

let plain;  // the native show on the generated data
let titleNumber;

before(async () => {
  plain = nativeShow(dataFolder('plain'));
  titleNumber = plain.refreshes.findIndex((line) => line.includes(' graphics '));
  assert.ok(titleNumber > 0, 'the native show has a graphics refresh');
  await serve();
  const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, viewport: VIEWPORT,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('the virtual-time run shows the native refreshes, in order, bit for bit', async () => {
  const page = await openPage(siteAddress + 'index.html?frames');
  const seen = await virtualRun(page);
  assert.equal(seen.status, plain.status);
  assert.equal(seen.refreshes.length, plain.refreshes.length, 'as many refreshes');
  const first = seen.refreshes.findIndex((line, i) => line !== plain.refreshes[i]);
  assert.equal(first, -1, `refresh ${first}: page "${seen.refreshes[first]}", ` +
                          `native "${plain.refreshes[first]}"`);
  assert.equal(seen.stdout, plain.stdout);
  await page.close();
});

test('the page plays: the title on the canvas, sound, and Esc ending the show', async () => {
  const page = await openPage(siteAddress);
  const canvas = await canvasAt(page, titleNumber);
  assert.deepEqual([canvas.width, canvas.height], [VIEWPORT.width, VIEWPORT.height]);
  assert.match(plain.refreshes[canvas.shown], / graphics /, `refresh ${canvas.shown}`);
  const native = nativeRgb(dataFolder('title'), canvas.shown);
  assert.equal(differingPixels(canvas.rgb, native), 0, `refresh ${canvas.shown} on the canvas`);

  // The music has started by the end of the title; the fire follows.
  await page.waitForFunction(() => window.tavrel.audio.peak > 0.05, null, { timeout: 15000 });
  const audio = await page.evaluate(() => window.tavrel.audio);
  assert.equal(audio.state, 'running');
  assert.equal(audio.kind, 'worklet');

  await page.keyboard.down('Escape');
  await page.waitForFunction(() => window.tavrel.state === 'ended', null, { timeout: 30000 });
  await page.keyboard.up('Escape');
  const ended = await page.evaluate(() => ({ text: tavrel.textScreen(),
                                            shown: tavrel.presentedNumber }));
  assert.ok(ended.shown < plain.refreshes.length - 70, 'ended before the show would have');
  assert.match(ended.text, /Tavrel Industries/);
  assert.match(ended.text, /Copyright \(c\) 1998 Tavrel Industries/);
  assert.match(await page.textContent('#notice'), /ended.*play again/s);

  // Playing again powers on a fresh machine: the show starts over from refresh 0.
  await page.click('#notice button');
  await page.waitForFunction(() => window.tavrel.state === 'playing' &&
                                   window.tavrel.presentedNumber >= 0);
  assert.ok(await page.evaluate(() => window.tavrel.presentedNumber) < 70, 'from the start');
  await page.close();
});

test('the player: a pause holds the picture, a step is the next refresh, a jump 5 s on',
     async () => {
  const page = await openPage(siteAddress);
  await canvasAt(page, titleNumber);
  const presented = () => page.evaluate(() => window.tavrel.presentedNumber);

  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.tavrel.paused);
  const held = await presented();
  await page.waitForTimeout(500);
  assert.equal(await presented(), held, 'the picture stays while paused');

  // A step is a fresh power-on run to the next refresh: the same picture as natively.
  await page.keyboard.press('Period');
  await page.waitForFunction((n) => window.tavrel.presentedNumber === n, held + 1,
                             { timeout: 15000 });
  const stepped = await readCanvas(page);
  assert.equal(stepped.shown, held + 1);
  const native = nativeRgb(dataFolder('step'), stepped.shown);
  assert.equal(differingPixels(stepped.rgb, native), 0, `refresh ${stepped.shown} on the canvas`);

  await page.keyboard.press('Space');
  await page.waitForFunction((n) => window.tavrel.presentedNumber > n + 10, held + 1);
  const before = await presented();
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((n) => window.tavrel.presentedNumber >= n + 350, before,
                             { timeout: 15000 });
  assert.equal(await page.evaluate(() => window.tavrel.state), 'playing');
  await page.close();
});

test('tavrel.html plays from disk, with sound even where no worklet can be had', async () => {
  const folder = dataFolder('disk');
  for (const withoutWorklet of [false, true]) {
    const page = await openPage('file://' + onePage, { withoutWorklet });
    const canvas = await canvasAt(page, titleNumber);
    const native = nativeRgb(folder, canvas.shown);
    assert.equal(differingPixels(canvas.rgb, native), 0, `refresh ${canvas.shown} on the canvas`);
    await page.waitForFunction(() => window.tavrel.audio.peak > 0.05, null, { timeout: 15000 });
    const kind = await page.evaluate(() => window.tavrel.audio.kind);
    assert.equal(kind, withoutWorklet ? 'script processor' : 'worklet');
    await page.close();
  }
});

test('a damaged module gets the native message and the show goes on', async () => {
  const damaged = nativeShow(dataFolder('damaged', { 'lumacor.gdm': GARBAGE_MODULE }));
  damagedModule = true;
  try {
    const page = await openPage(siteAddress + 'index.html?frames');
    const seen = await virtualRun(page);
    assert.equal(seen.stdout, damaged.stdout);
    assert.equal(seen.status, damaged.status);
    assert.deepEqual(seen.refreshes, damaged.refreshes);
    await page.close();
  } finally {
    damagedModule = false;
  }
});

test('nothing on the pages wrote an error or a warning, or threw', () => {
  assert.deepEqual(problems, []);
});
