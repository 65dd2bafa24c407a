// engines_test.mjs - the page in one browser engine (chromium, firefox or webkit), driven
// the way each is driven in practice: Chromium through playwright-core, Firefox through
// puppeteer-core over WebDriver BiDi, WebKit (MiniBrowser under Xvfb) over plain WebDriver.
// In each: the virtual-time run equals the native refresh list; after a click the picture
// starts at once whether or not there is sound; Space shows the pause sign; a click at three
// quarters of the timeline shows that part of the show; the show ends on its credits and
// plays again. Skips (77) when the page is not built or the browser is missing.
//   node engines_test.mjs ENGINE WEB_DIR DATA_DIR TAVREL REFRESH_HASHES   (ctest passes them)
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { createRequire } from 'node:module';
import { dataFolder, nativeShow, scratch, serveSite, skip, webArguments } from './harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, 'package.json'));
const engineName = process.argv[2];
const web = webArguments(process.argv.slice(3));
const VIEWPORT = { width: 1024, height: 768 };
const CHROMIUM = '/usr/bin/chromium';
const FIREFOX = '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const POLL_MS = 50;

// A browser with no sound device, as Firefox on this machine: the context stays suspended
// and resume() never settles. Chromium has a fake device, so the test gives it this one.
function withoutSoundDevice() {
  Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' });
  AudioContext.prototype.resume = () => new Promise(() => {});
}

function need(file, how) {
  if (!fs.existsSync(file)) skip(`${file} is missing (${how})`);
}

function loadModule(name) {
  try {
    return require(name);
  } catch (error) {
    return skip(`${name} is missing (scripts/web runs npm ci in tests/web)`);
  }
}

// --- the three drivers; each page offers evaluate(expression), click(x, y), key(name),
// close(). Key names: 'Space', 'Escape'. ---

async function chromiumEngine() {
  need(CHROMIUM, 'scripts/web installs it');
  const { chromium } = loadModule('playwright-core');
  const profile = fs.mkdtempSync(path.join(scratch, 'chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, viewport: VIEWPORT,
    args: ['--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader',
           '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
  return {
    noSound: true,
    open: async (address) => {
      const page = await context.newPage();
      await page.addInitScript(withoutSoundDevice);
      await page.goto(address);
      return {
        evaluate: (expression) => page.evaluate(expression),
        click: (x, y) => page.mouse.click(x, y),
        key: (name) => page.keyboard.press(name),
        close: () => page.close(),
      };
    },
    close: () => context.close(),
  };
}

async function firefoxEngine() {
  need(FIREFOX, 'scripts/web installs firefox-esr');
  const puppeteer = loadModule('puppeteer-core');
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX,
                                           headless: true, protocol: 'webDriverBiDi' });
  return {
    noSound: true,  // this machine has no sound device: the context never starts
    open: async (address) => {
      const page = await browser.newPage();
      await page.setViewport(VIEWPORT);
      await page.goto(address);
      return {
        evaluate: (expression) => page.evaluate(expression),
        click: (x, y) => page.mouse.click(x, y),
        key: (name) => page.keyboard.press(name === 'Space' ? ' ' : name),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function webkitEngine() {
  need(WEBKIT_DRIVER, 'scripts/web installs webkit2gtk-driver');
  need(MINIBROWSER, 'scripts/web installs webkit2gtk-driver');
  need('/usr/bin/xvfb-run', 'scripts/install-deps.sh installs xvfb');
  const port = await freePort();
  // MiniBrowser has no headless mode: the driver and the browsers it starts get an Xvfb.
  const driver = spawn('xvfb-run', ['-a', WEBKIT_DRIVER, `--port=${port}`],
                       { detached: true, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, address, body) {
    const response = await fetch(base + address, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${address}: ${JSON.stringify(answer)}`);
    return answer.value;
  }
  const deadline = Date.now() + 60000;
  for (let ready = false; !ready;) {
    try {
      ready = (await call('GET', '/status')).ready;
    } catch (error) {
      if (Date.now() > deadline || driver.exitCode !== null) {
        throw new Error(`${WEBKIT_DRIVER} did not answer on port ${port}: ${error.message}`);
      }
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));  // the driver starting
    }
  }
  const sessions = [];
  const WEBDRIVER_KEYS = { Space: ' ', Escape: '\uE00C' };
  return {
    noSound: false,  // whatever MiniBrowser makes of the missing device
    open: async (address) => {
      const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } } });
      sessions.push(sessionId);
      const at = `/session/${sessionId}`;
      await call('POST', `${at}/window/rect`, VIEWPORT).catch(() => {});
      await call('POST', `${at}/url`, { url: address });
      return {
        evaluate: (expression) => call('POST', `${at}/execute/sync`,
                                       { script: `return (${expression});`, args: [] }),
        click: (x, y) => call('POST', `${at}/actions`, { actions: [{
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
                    { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] }),
        key: (name) => call('POST', `${at}/actions`, { actions: [{
          type: 'key', id: 'keyboard',
          actions: [{ type: 'keyDown', value: WEBDRIVER_KEYS[name] },
                    { type: 'keyUp', value: WEBDRIVER_KEYS[name] }] }] }),
        close: async () => {
          sessions.splice(sessions.indexOf(sessionId), 1);
          await call('DELETE', at);
        },
      };
    },
    close: async () => {
      for (const sessionId of sessions) await call('DELETE', `/session/${sessionId}`).catch(() => {});
      try {
        process.kill(-driver.pid, 'SIGTERM');
      } catch (error) {
        // Already gone.
      }
    },
  };
}

const ENGINES = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine };
if (!(engineName in ENGINES)) {
  console.error(`usage: engines_test.mjs chromium|firefox|webkit WEB_DIR DATA_DIR TAVREL HASHES`);
  process.exit(2);
}

// Waits until the expression is true on the page.
async function waitFor(page, expression, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await page.evaluate(expression)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

// The pause sign's left bar, in the on-screen display's own pixels: white.
const PAUSE_SIGN_SHOWN = `(() => {
  const canvas = document.getElementById('osd');
  if (canvas.hidden || canvas.width < 40) return false;
  const pixel = canvas.getContext('2d').getImageData(16, 24, 1, 1).data;
  return pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200 && pixel[3] > 200;
})()`;

function centreOf(selector) {
  return `(() => {
    const box = document.querySelector('${selector}').getBoundingClientRect();
    return [box.left, box.top, box.width, box.height];
  })()`;
}

let engine, site, plain, titleNumber;

before(async () => {
  plain = nativeShow(web.nativeProgram, web.hashProgram, dataFolder(web.dataDir, 'plain'));
  titleNumber = plain.refreshes.findIndex((line) => line.includes(' graphics '));
  assert.ok(titleNumber > 0, 'the native show has a graphics refresh');
  site = await serveSite(web.siteDir);
  engine = await ENGINES[engineName]();
});

after(async () => {
  if (engine) await engine.close();
  if (site) site.close();
});

test(`${engineName}: the virtual-time run shows the native refreshes`, async () => {
  const page = await engine.open(site.address + 'index.html?frames');
  await waitFor(page, "window.tavrel && ['ended', 'failed'].includes(tavrel.state)", 300000);
  const seen = await page.evaluate('({ refreshes: tavrel.refreshes, status: tavrel.exitStatus })');
  assert.equal(seen.status, plain.status);
  assert.equal(seen.refreshes.length, plain.refreshes.length, 'as many refreshes');
  const first = seen.refreshes.findIndex((line, i) => line !== plain.refreshes[i]);
  assert.equal(first, -1, `refresh ${first}: page "${seen.refreshes[first]}", ` +
                          `native "${plain.refreshes[first]}"`);
  await page.close();
});

test(`${engineName}: the player, from the click to playing again`, async () => {
  const page = await engine.open(site.address);
  await waitFor(page, "window.tavrel && tavrel.state === 'ready'");
  const [width, height] = await page.evaluate('[innerWidth, innerHeight]');

  // The picture does not wait for the sound: with no sound device the title comes on the
  // page's own clock, and the "no sound" sign says why nothing is heard.
  const clicked = Date.now();
  await page.click(width / 2, height / 2);
  await waitFor(page, `tavrel.presentedNumber >= ${titleNumber}`, 15000);
  const timings = await page.evaluate('tavrel.timings');
  console.log(`${engineName}: the title (refresh ${titleNumber}) drawn about ` +
              `${Date.now() - clicked} ms after the click as the driver saw it; the show's ` +
              `clock started ${Math.round(timings.showStart - timings.click)} ms after the click`);
  if (engine.noSound) {
    await waitFor(page, "tavrel.audio.noSound && !document.getElementById('no-sound').hidden",
                  5000);
  }

  await page.key('Space');
  await waitFor(page, 'tavrel.paused');
  await waitFor(page, PAUSE_SIGN_SHOWN, 5000);

  // A click on the picture brings the control bar; one at three quarters of its timeline
  // goes there, paused as the player was.
  await page.click(width / 2, height / 3);
  await waitFor(page, "!document.getElementById('controls').hidden", 5000);
  const [left, top, barWidth, barHeight] = await page.evaluate(
    centreOf('[data-part="timeline"]'));
  await page.click(left + barWidth * 0.75, top + barHeight / 2);
  await waitFor(page, 'tavrel.presentedNumber >= 1100', 60000);
  const landed = await page.evaluate('({ shown: tavrel.presentedNumber, paused: tavrel.paused })');
  assert.ok(landed.shown <= 1250, `refresh ${landed.shown} after the timeline's click`);
  assert.ok(landed.paused, 'still paused');

  // Played on, the show ends on its credits, paused, with the notice to play again.
  await page.key('Space');
  await waitFor(page, "tavrel.state === 'ended'", 60000);
  assert.match(await page.evaluate('tavrel.textScreen()'), /Copyright \(c\) 1998 Tavrel/);
  const [buttonLeft, buttonTop, buttonWidth, buttonHeight] = await page.evaluate(
    centreOf('#notice button'));
  await page.click(buttonLeft + buttonWidth / 2, buttonTop + buttonHeight / 2);
  await waitFor(page, "tavrel.state === 'playing' && tavrel.presentedNumber >= 0");
  assert.ok(await page.evaluate('tavrel.presentedNumber') < 70, 'from the start');
  await page.close();
});
