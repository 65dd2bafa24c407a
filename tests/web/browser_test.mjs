// browser_test.mjs - the web page in Chromium, against the native program on the same data
// files: the same refreshes in virtual time, the title on the canvas, sound, Esc, the
// one-file page from disk, a damaged or missing data file, the end that stays on the
// credits, the page's own keys and screenshots, sound that stops and comes back, and
// power-ons that give back what they took. Skips (77) until scripts/web has built it.
//   node browser_test.mjs WEB_DIR DATA_DIR TAVREL REFRESH_HASHES   (ctest passes them)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { dataFolder as dataFolderIn, nativeShow as nativeShowOf, run, scratch, serveSite, skip,
         webArguments } from './harness.mjs';

const CHROMIUM = '/usr/bin/chromium';
const here = path.dirname(new URL(import.meta.url).pathname);
const { dataDir, nativeProgram, hashProgram, siteDir, onePage } =
  webArguments(process.argv.slice(2));
// 1600 x 1200: every pixel of a 320 x 200 refresh is exactly 5 x 6 on the canvas.
const VIEWPORT = { width: 1600, height: 1200 };
const GARBAGE_MODULE = Buffer.from('this is not a module. '.repeat(200));
// Where the tests leave pictures of the page for the README: build/screenshots/.
const screenshotFolder = path.join(path.dirname(hashProgram || '.'), '..', 'screenshots');

if (!fs.existsSync(CHROMIUM)) skip(`${CHROMIUM} is missing (scripts/web installs it)`);
let chromium;
try {
  ({ chromium } = createRequire(path.join(here, 'package.json'))('playwright-core'));
} catch (error) {
  skip('playwright-core is missing (scripts/web runs npm ci in tests/web)');
}

// --- the native side ---

const dataFolder = (name, replacements) => dataFolderIn(dataDir, name, replacements);
const nativeShow = (folder) => nativeShowOf(nativeProgram, hashProgram, folder);

function nativeRgb(folder, number) {
  const file = path.join(scratch, `refresh-${number}.rgb`);
  run(hashProgram, [path.join(scratch, 'ignored.txt'), String(number), file], folder);
  return fs.readFileSync(file);
}

// --- the browser side ---

let site, siteAddress, browser;
const problems = [];  // console errors and warnings, uncaught exceptions

async function openPage(address, { withoutWorklet = false, initScript = null,
                                  missingFile = false } = {}) {
  const page = await browser.newPage({ viewport: VIEWPORT });
  // The picture's canvas is WebGL's (or 2D where there is none): read through a 2D copy.
  await page.addInitScript(() => {
    window.tavrelCanvasPixels = (canvas) => {
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext('2d');
      context.drawImage(canvas, 0, 0);
      return context.getImageData(0, 0, canvas.width, canvas.height);
    };
  });
  if (initScript) await page.addInitScript(initScript);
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
    if (/GPU stall due to ReadPixels/.test(message.text())) return;
    // ... and on a data file the test keeps from the page.
    if (missingFile && /status of 404/.test(message.text())) return;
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
    const pixels = tavrelCanvasPixels(canvas);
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

// The native refresh drawn with a look at the viewport's size, as --record draws it.
function nativeLook(folder, number, look) {
  const rgb = path.join(scratch, `refresh-${number}.rgb`);
  run(hashProgram, [path.join(scratch, 'ignored.txt'), String(number), rgb], folder);
  const drawn = path.join(scratch, `refresh-${number}-${look}.rgb`);
  run(path.join(path.dirname(hashProgram), 'look_render'),
      [rgb, look, String(VIEWPORT.width), String(VIEWPORT.height), drawn], folder);
  return { refresh: fs.readFileSync(rgb), drawn: fs.readFileSync(drawn) };
}

// Every pixel of the canvas, red, green and blue, once the page shows refresh `number` or
// a later one, paused there.
async function wholeCanvasAt(page, number) {
  await page.mouse.click(VIEWPORT.width / 2, VIEWPORT.height / 2);
  await page.waitForFunction((n) => window.tavrel.presentedNumber >= n, number,
                             { timeout: 30000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.tavrel.paused);
  // Two animation frames: the paused picture is on the canvas.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(
    () => requestAnimationFrame(done))));
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = tavrelCanvasPixels(canvas).data;
    const rgb = new Uint8Array(canvas.width * canvas.height * 3);
    for (let i = 0, o = 0; i < pixels.length; i += 4, o += 3) {
      rgb[o] = pixels[i]; rgb[o + 1] = pixels[i + 1]; rgb[o + 2] = pixels[i + 2];
    }
    return { shown: window.tavrel.presentedNumber, look: window.tavrel.look(),
             rgb: Array.from(rgb) };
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
  site = await serveSite(siteDir);
  siteAddress = site.address;
  const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, viewport: VIEWPORT,
    // WebGL 2 on SwiftShader, asked for by name (the automatic fallback warns that it goes).
    args: ['--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader',
           '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (site) site.close();
});

test('the looks through WebGL 2: sharp is the refresh blown up 5 x 6 exactly, vga is the window\'s',
     async () => {
  for (const look of ['sharp', 'vga']) {
    const page = await openPage(siteAddress + '?look=' + look);
    const canvas = await wholeCanvasAt(page, titleNumber + 10);
    await page.close();
    assert.equal(canvas.look, look);
    assert.match(plain.refreshes[canvas.shown], / graphics /, `refresh ${canvas.shown}`);
    const native = nativeLook(dataFolder('look-' + look), canvas.shown, look);
    if (look === 'sharp') {
      let differing = 0;
      for (let y = 0; y < VIEWPORT.height; y++) {
        for (let x = 0; x < VIEWPORT.width; x++) {
          const from = (Math.floor(y / 6) * 320 + Math.floor(x / 5)) * 3;
          const at = (y * VIEWPORT.width + x) * 3;
          for (let c = 0; c < 3; c++) {
            if (canvas.rgb[at + c] !== native.refresh[from + c]) { differing++; break; }
          }
        }
      }
      assert.equal(differing, 0, `refresh ${canvas.shown} blown up 5 x 6`);
    }
    // The same shader in WebGL (SwiftShader) and in OpenGL ES (Mesa): the same picture but
    // for rounding.
    let squared = 0;
    for (let i = 0; i < canvas.rgb.length; i++) {
      squared += (canvas.rgb[i] - native.drawn[i]) ** 2;
    }
    const psnr = 10 * Math.log10(255 * 255 / Math.max(squared / canvas.rgb.length, 1e-9));
    assert.ok(psnr >= 35, `${look}: ${psnr.toFixed(1)} dB against the native drawing`);
  }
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
  site.replaced['lumacor.gdm'] = GARBAGE_MODULE;
  try {
    const page = await openPage(siteAddress + 'index.html?frames');
    const seen = await virtualRun(page);
    assert.equal(seen.stdout, damaged.stdout);
    assert.equal(seen.status, damaged.status);
    assert.deepEqual(seen.refreshes, damaged.refreshes);
    await page.close();
  } finally {
    delete site.replaced['lumacor.gdm'];
  }
});

test('the end stays on the credits, paused, and the player\'s keys still work there',
     async () => {
  const page = await openPage(siteAddress);
  await canvasAt(page, titleNumber);
  const reports = () => page.evaluate(() => tavrel.stdout.split('Loading Module').length - 1);
  // Esc held ends the show at its next checkpoint.
  const ending = async () => {
    await page.keyboard.down('Escape');
    await page.waitForFunction(() => window.tavrel.state === 'ended', null, { timeout: 30000 });
    await page.keyboard.up('Escape');
    const end = await page.evaluate(() => ({ shown: tavrel.presentedNumber,
                                             paused: tavrel.paused, text: tavrel.textScreen() }));
    assert.ok(end.paused, 'paused on the last picture');
    assert.match(end.text, /Copyright \(c\) 1998 Tavrel Industries/);
    return end;
  };
  await ending();

  // Home plays again from power-on, with the start-up report afresh.
  await page.keyboard.press('Home');
  await page.waitForFunction(() => window.tavrel.state === 'playing' &&
                                   window.tavrel.presentedNumber >= 0, null, { timeout: 30000 });
  const again = await page.evaluate(() => ({ shown: tavrel.presentedNumber, paused: tavrel.paused }));
  assert.ok(again.shown < 70 && !again.paused, `play again: ${JSON.stringify(again)}`);
  assert.equal(await reports(), 1);

  // Left goes 5 s back from the credits, paused as the player is at the end; the seek
  // prints nothing.
  await page.waitForFunction((n) => window.tavrel.presentedNumber >= n, titleNumber);
  const end = await ending();
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((n) => window.tavrel.state === 'playing' &&
                                    window.tavrel.presentedNumber >= 0 &&
                                    window.tavrel.presentedNumber < n, end.shown,
                             { timeout: 30000 });
  const back = await page.evaluate(() => ({ shown: tavrel.presentedNumber, paused: tavrel.paused }));
  assert.ok(Math.abs(Math.max(0, end.shown - 350) - back.shown) <= 1,
            `${end.shown} -> ${back.shown}`);
  assert.ok(back.paused);
  assert.equal(await reports(), 1, 'the report once, not again at the seek');
  await page.close();
});

test('a data file the server does not have is named in the end notice with the intro\'s words',
     async () => {
  site.replaced['lumacor.gdm'] = null;
  try {
    const page = await openPage(siteAddress, { missingFile: true });
    await page.mouse.click(VIEWPORT.width / 2, VIEWPORT.height / 2);
    await page.waitForFunction(() => window.tavrel.state === 'ended', null, { timeout: 30000 });
    const notice = await page.textContent('#notice');
    assert.match(notice, /Can't find the file LUMACOR\.GDM/);
    assert.match(notice, /Could not fetch data\/lumacor\.gdm from the server \(HTTP 404/);
    assert.match(notice, /play again/);
    assert.deepEqual(await page.evaluate(() => tavrel.unfetched.map((file) => file.name)),
                     ['lumacor.gdm']);
    await page.close();
  } finally {
    delete site.replaced['lumacor.gdm'];
  }
});

// A browser with no sound device: the context stays suspended and resume() never settles
// (Firefox on a machine without one); the calls are counted.
function noSoundDevice() {
  window.resumeCalls = 0;
  Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' });
  AudioContext.prototype.resume = () => {
    window.resumeCalls++;
    return new Promise(() => {});
  };
}

test('with no sound device the show plays on the page\'s clock; a click on the sign asks again',
     async () => {
  const page = await openPage(siteAddress, { initScript: noSoundDevice });
  const canvas = await canvasAt(page, titleNumber);
  assert.equal(differingPixels(canvas.rgb, nativeRgb(dataFolder('silent'), canvas.shown)), 0);
  await page.waitForFunction(() => window.tavrel.audio.noSound);
  assert.equal(await page.evaluate(() => tavrel.audio.clock), 'page');
  const asked = await page.evaluate(() => window.resumeCalls);
  await page.click('#no-sound');
  assert.equal(await page.evaluate(() => window.resumeCalls), asked + 1);
  // The sign goes while the sound is given its time again, and comes back.
  await page.waitForFunction(() => window.tavrel.audio.noSound);
  await page.close();
});

// Every AudioContext the page makes, for the test to suspend and resume.
function keepContexts() {
  window.testContexts = [];
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...settings) {
      super(...settings);
      window.testContexts.push(this);
    }
  };
}

test('sound that stops mid-show leaves the picture going, says so, and is taken up again',
     async () => {
  const page = await openPage(siteAddress, { initScript: keepContexts });
  await canvasAt(page, titleNumber);
  await page.waitForFunction(() => window.tavrel.audio.peak > 0.05, null, { timeout: 15000 });
  await page.evaluate(() => window.testContexts[0].suspend());
  await page.waitForFunction(() => window.tavrel.audio.noSound);
  assert.equal(await page.evaluate(() => tavrel.audio.clock), 'page');
  const stopped = await page.evaluate(() => tavrel.presentedNumber);
  await page.waitForFunction((n) => window.tavrel.presentedNumber >= n + 70, stopped,
                             { timeout: 15000 });
  assert.equal(await page.evaluate(() => document.getElementById('no-sound').hidden), false);
  await page.evaluate(() => window.testContexts[0].resume());
  await page.waitForFunction(() => !window.tavrel.audio.noSound, null, { timeout: 15000 });
  assert.equal(await page.evaluate(() => tavrel.audio.clock), 'sound');
  const resumed = await page.evaluate(() => tavrel.presentedNumber);
  await page.waitForFunction((n) => window.tavrel.presentedNumber >= n + 70, resumed,
                             { timeout: 15000 });
  await page.close();
});

test('the page\'s own keys: help, mute and volume act at once and never reach the machine',
     async () => {
  const page = await openPage(siteAddress);
  await canvasAt(page, titleNumber);
  const osdLit = () => page.evaluate(() => {
    const canvas = document.getElementById('osd');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) lit++;
    return lit;
  });
  await page.keyboard.press('?');
  await page.waitForFunction(() => window.tavrel.osd.helpShown);
  const withHelp = await osdLit();
  await page.keyboard.press('F1');
  await page.waitForFunction(() => !window.tavrel.osd.helpShown);
  assert.ok(withHelp > await osdLit() + 10000, 'the help is drawn, then gone');

  await page.keyboard.press('m');
  assert.deepEqual(await page.evaluate(() => [tavrel.osd.muted, tavrel.audio.gain]), [true, 0]);
  for (const key of ['-', '-', 'm']) await page.keyboard.press(key);
  assert.deepEqual(await page.evaluate(() => [tavrel.osd, tavrel.audio.gain]),
                   [{ helpShown: false, volumePercent: 80, muted: true }, 0]);
  for (const key of ['+', '=', '=']) await page.keyboard.press(key);
  assert.deepEqual(await page.evaluate(() => [tavrel.osd.volumePercent, tavrel.osd.muted,
                                              tavrel.audio.gain]), [100, false, 1]);
  // None of them went to the machine; a letter does, going down and up.
  assert.equal(await page.evaluate(() => tavrel.keysToMachine), 0);
  await page.keyboard.press('a');
  assert.equal(await page.evaluate(() => tavrel.keysToMachine), 2);
  await page.close();
});

test('the control bar: reached by keyboard, named for screen readers, its timeline dragged',
     async () => {
  const page = await openPage(siteAddress);
  await canvasAt(page, titleNumber);
  const labels = await page.$$eval('#controls button, #controls input',
                                   (parts) => parts.map((part) => part.getAttribute('aria-label')));
  assert.deepEqual(labels, ['pause', 'position in the show', 'mute', 'volume', 'keys',
                            'look: sharp or vga', 'screenshot', 'fullscreen']);

  // Tab brings the bar and moves through it; Space on its first button pauses.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
               'pause');
  assert.equal(await page.isVisible('#controls'), true);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.tavrel.paused);
  const held = await page.evaluate(() => tavrel.presentedNumber);

  // What a user sees, paused with the bar, left for the README at a size it can show.
  await page.setViewportSize({ width: 800, height: 600 });
  await page.waitForFunction(() => document.getElementById('screen').width === 800);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
    requestAnimationFrame(resolve))));
  fs.mkdirSync(screenshotFolder, { recursive: true });
  await page.screenshot({ path: path.join(screenshotFolder, 'page-paused.png') });
  await page.setViewportSize(VIEWPORT);
  await page.keyboard.press('Tab');
  await page.keyboard.press('ArrowRight');  // on the timeline: one refresh on, still paused
  await page.waitForFunction((n) => window.tavrel.presentedNumber === n + 1, held,
                             { timeout: 15000 });
  assert.equal(await page.evaluate(() => tavrel.paused), true);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');  // play
  await page.waitForFunction(() => !window.tavrel.paused);

  // Dragging the thumb from a quarter to three quarters, then letting go: the show plays on
  // from there.
  await page.mouse.move(VIEWPORT.width / 2, VIEWPORT.height / 3);
  const box = await page.locator('[data-part="timeline"]').boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width * 0.25, y);
  await page.mouse.down();
  for (const part of [0.4, 0.55, 0.75]) await page.mouse.move(box.x + box.width * part, y);
  await page.waitForFunction(() => window.tavrel.presentedNumber >= 1100, null,
                             { timeout: 30000 });
  await page.mouse.up();
  await page.waitForFunction(() => window.tavrel.state === 'playing' && !window.tavrel.paused &&
                                   window.tavrel.presentedNumber >= 1100, null,
                             { timeout: 30000 });
  const shown = await page.evaluate(() => tavrel.presentedNumber);
  assert.ok(shown <= 1250, `refresh ${shown} after the drag`);
  await page.close();
});

test('screenshots download as tavrel-0001.png upward, the picture at 1600 x 1200', async () => {
  const page = await openPage(siteAddress);
  await canvasAt(page, titleNumber);
  const shots = [];
  for (const take of [() => page.keyboard.press('F12'),
                      async () => {
                        await page.mouse.move(10, 10);
                        await page.click('[data-part="screenshot"]');
                      }]) {
    const [download] = await Promise.all([page.waitForEvent('download'), take()]);
    const file = path.join(scratch, download.suggestedFilename());
    await download.saveAs(file);
    const png = fs.readFileSync(file);
    shots.push([download.suggestedFilename(), png.readUInt32BE(16), png.readUInt32BE(20)]);
  }
  assert.deepEqual(shots, [['tavrel-0001.png', 1600, 1200], ['tavrel-0002.png', 1600, 1200]]);
  await page.close();
});

test('power-ons give back what they took: 50 of them leave listeners, memory and players flat',
     async () => {
  const page = await openPage(siteAddress);
  await canvasAt(page, titleNumber);
  const cdp = await browser.newCDPSession(page);
  await cdp.send('Performance.enable');
  const measure = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    // What the collector freed is counted once its finalizers have run.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name) => metrics.find((entry) => entry.name === name).value;
    return { listeners: metric('JSEventListeners'), heap: metric('JSHeapUsedSize'),
             ...(await page.evaluate(() => ({ programs: tavrel.programsAlive,
                                              players: tavrel.audio.players }))) };
  };
  const powerOn = async (round) => {
    await page.keyboard.press('Home');
    await page.waitForFunction((n) => window.tavrel.powerOns >= n &&
                                      window.tavrel.presentedNumber >= 0, round + 1,
                               { timeout: 30000 });
  };
  for (let round = 1; round <= 5; round++) await powerOn(round);
  const early = await measure();
  for (let round = 6; round <= 50; round++) await powerOn(round);
  const late = await measure();
  console.log(`after 5 power-ons: ${JSON.stringify(early)}; after 50: ${JSON.stringify(late)}`);
  assert.equal(late.listeners, early.listeners, 'event listeners');
  assert.ok(late.heap - early.heap < 1024 * 1024, `JS heap grew ${late.heap - early.heap} bytes`);
  assert.ok(late.programs <= 3, `${late.programs} program instances alive`);
  assert.ok(late.players <= 3, `${late.players} sound players alive`);
  await page.close();
});

test('nothing on the pages wrote an error or a warning, or threw', () => {
  assert.deepEqual(problems, []);
});
