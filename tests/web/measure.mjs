// measure.mjs - the README's tables of the page's figures, measured now and printed as the
// README's Markdown with the date, the machine and its load: the site's size, load to first
// picture, and for each page size and look the processor time per second of show in headless
// Chromium (WebGL 2 on SwiftShader) beside the native window under Xvfb, and how late on the
// sound's clock the page draws its pictures; also the page at 320 x 240 (what is not drawing)
// and on a 2D canvas without WebGL.
//   node tests/web/measure.mjs      after scripts/web --build-only (which builds build/ too)
// Each line is one whole show (22 s), the page's then the window's: about five minutes.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { serveSite } from './harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const top = path.resolve(here, '../..');
const site = path.join(top, 'build-web/site');
const onePage = path.join(top, 'build-web/tavrel.html');
const native = path.join(top, 'build/bin/tavrel');
const dataDir = path.join(top, 'build/data');
const { chromium } = createRequire(path.join(here, 'package.json'))('playwright-core');
const REFRESHES_PER_SECOND = 25175000 / (800 * 449);
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const SIZES = [1600, 640];
const LOOKS = ['sharp', 'vga'];
const UNDRAWN_SIDE = 320;  // a canvas so small that what is left is the page's other work

for (const needed of [path.join(site, 'index.html'), onePage, native]) {
  if (!fs.existsSync(needed)) {
    console.error(`measure: ${needed} is missing: run scripts/web --build-only first`);
    process.exit(1);
  }
}

const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const gzipped = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
const range = (values, digits = 0) => {
  const low = Math.min(...values).toFixed(digits), high = Math.max(...values).toFixed(digits);
  return low === high ? low : `${low} to ${high}`;
};

function sizeRows() {
  const files = fs.readdirSync(site).filter((name) => /\.(wasm|js|html)$/.test(name))
    .map((name) => path.join(site, name))
    .concat(fs.readdirSync(path.join(site, 'data')).map((name) => path.join(site, 'data', name)));
  let raw = 0, packed = 0, data = 0;
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    raw += bytes.length;
    packed += gzipped(bytes);
    if (path.basename(path.dirname(file)) === 'data') data += bytes.length;
  }
  const wasm = fs.statSync(path.join(site, 'tavrel.wasm')).size;
  const one = fs.readFileSync(onePage);
  return [
    `| size: wasm + js + data (\`site/\`) | ${kib(raw)}, ${kib(packed)} with gzip ` +
      `(wasm ${kib(wasm)}, data ${kib(data)}) |`,
    `| \`tavrel.html\` | ${kib(one.length)}, ${kib(gzipped(one))} with gzip |`,
  ];
}

// Processor seconds used so far by the descendants of a process (here, the browser's), and
// by those of them that are Chromium's GPU process (where SwiftShader draws).
function descendantSeconds(root) {
  const children = new Map();
  const used = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      const gpu = fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1')
        .includes('--type=gpu-process');
      used.set(Number(entry), { seconds: (Number(fields[11]) + Number(fields[12])) / TICKS, gpu });
    } catch (error) {
      // The process ended meanwhile.
    }
  }
  const total = { all: 0, gpu: 0 };
  const stack = [...(children.get(root) || [])];
  while (stack.length) {
    const pid = stack.pop();
    const { seconds, gpu } = used.get(pid) || { seconds: 0, gpu: false };
    total.all += seconds;
    if (gpu) total.gpu += seconds;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

// One show in the page at `side` x 3/4 of it, in `look`, on a WebGL 2 canvas or (`canvas`
// '2d') a 2D one: its timings and processor time.
async function pageShow(browser, address, side, look, canvas = 'webgl2') {
  const page = await browser.newPage({ viewport: { width: side, height: side * 3 / 4 } });
  const started = Date.now();
  await page.goto(`${address}?look=${look}`);
  await page.waitForFunction(() => window.tavrel.state === 'ready');
  const readyMs = Date.now() - started;
  // The page draws on a 2D canvas, sharp, where it gets no WebGL 2.
  const drawnLook = await page.evaluate(() => window.tavrel.look());
  const twoD = await page.evaluate(() => !!document.getElementById('screen').getContext('2d'));
  if (drawnLook !== look || twoD !== (canvas === '2d')) {
    throw new Error(`the page draws ${drawnLook}${twoD ? ' on a 2D canvas' : ''} where ${look} ` +
                    `on ${canvas} was asked`);
  }
  const before = descendantSeconds(process.pid);
  await page.mouse.click(side / 2, side * 3 / 8);
  await page.waitForFunction(() => window.tavrel.state === 'ended', null, { timeout: 120000 });
  const after = descendantSeconds(process.pid);
  const figures = await page.evaluate(() => ({
    firstPictureMs: window.tavrel.timings.firstPicture,
    refreshes: window.tavrel.presentedNumber + 1,
    sync: window.tavrel.sync,
    clock: window.tavrel.audio.clock,
    latencyMs: (window.tavrel.audio.latency || 0) * 1000,
  }));
  await page.close();
  const seconds = figures.refreshes / REFRESHES_PER_SECOND;
  return { ...figures, side, look, canvas, readyMs, seconds,
           percent: 100 * (after.all - before.all) / seconds,
           gpuPercent: 100 * (after.gpu - before.gpu) / seconds };
}

// What draws WebGL 2 in this browser, asked of a canvas of its own.
async function webGlRenderer(browser) {
  const page = await browser.newPage();
  const renderer = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
  });
  await page.close();
  return renderer;
}

// One whole show in the native window under Xvfb with a screen of `side` x 3/4 of it: the
// processor time of tavrel alone (`times` in the shell that runs it) per second of show.
function windowShow(side, look, seconds) {
  const script = `SDL_AUDIODRIVER=dummy "${native}" --exit-at-end --look ${look} > /dev/null; ` +
                 'times';
  const shown = spawnSync('xvfb-run', ['-a', '-s', `-screen 0 ${side}x${side * 3 / 4}x24`,
                                       'bash', '-c', script], { cwd: dataDir, encoding: 'utf8' });
  if (shown.status !== 0) throw new Error(`the window did not play: ${shown.stderr}`);
  // The window names its renderer only when it is not OpenGL.
  if (/SDL's renderer/.test(shown.stderr)) {
    throw new Error(`the window does not draw through OpenGL: ${shown.stderr}`);
  }
  const [user, system] = shown.stdout.trim().split('\n').pop().split(' ').map((time) => {
    const [minutes, rest] = time.split('m');
    return Number(minutes) * 60 + Number(rest.replace('s', ''));
  });
  return 100 * (user + system) / seconds;
}

function glxRenderer(side) {
  try {
    const said = execFileSync('xvfb-run', ['-a', '-s', `-screen 0 ${side}x${side * 3 / 4}x24`,
                                           'glxinfo', '-B'], { encoding: 'utf8' });
    return (said.match(/OpenGL renderer string: (.*)/) || [])[1] || 'unknown';
  } catch (error) {
    return 'unknown (glxinfo failed)';
  }
}

async function launch(extraArguments) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run', ...extraArguments],
  });
}

const loadBefore = loadAverage();
const sizes = sizeRows();
const server = await serveSite(site);
// WebGL 2 on SwiftShader, asked for by name as the browser tests do.
let browser = await launch(['--enable-unsafe-swiftshader']);
const renderer = await webGlRenderer(browser);
if (!renderer) throw new Error('headless Chromium gives no WebGL 2 here');
const chromiumVersion = browser.version();
const shows = [];
for (const side of SIZES) {
  for (const look of LOOKS) {
    const show = await pageShow(browser, server.address, side, look);
    show.windowPercent = windowShow(side, look, show.seconds);
    shows.push(show);
  }
}
shows.push(await pageShow(browser, server.address, UNDRAWN_SIDE, 'sharp'));
await browser.close();
// The page as it draws without WebGL: sharp, scaled on a 2D canvas.
browser = await launch(['--disable-webgl']);
shows.push(await pageShow(browser, server.address, SIZES[0], 'sharp', '2d'));
await browser.close();
server.close();
const loadAfter = loadAverage();

const cpuModel = (fs.readFileSync('/proc/cpuinfo', 'utf8').match(/model name\s*: (.*)/) || [])[1];
const percent = (value) => (value === undefined ? '-' : `${value.toFixed(0)} %`);
console.log(`Measured ${new Date().toISOString().slice(0, 10)} on ${os.cpus().length} cores of ` +
            `${cpuModel}, load average ${loadBefore} before and ${loadAfter} after, with ` +
            '`node tests/web/measure.mjs` after `scripts/web --build-only`: headless Chromium ' +
            `${chromiumVersion} drawing through WebGL 2 on ${renderer}; the native window under ` +
            `Xvfb with a screen of the page's size, drawing through OpenGL on ` +
            `${glxRenderer(SIZES[1])}; one show for each line:`);
console.log();
console.log('| what | result |');
console.log('|---|---|');
for (const row of sizes) console.log(row);
console.log('| load to first picture, local server, headless Chromium | ' +
            `${range(shows.map((show) => show.readyMs))} ms to the start notice, then ` +
            `${range(shows.map((show) => show.firstPictureMs))} ms from the click (100 ms of ` +
            `it the sound's start-up margin, ${range(shows.map((show) => show.latencyMs))} ms ` +
            'the output\'s latency) |');
console.log();
console.log('| page size | look | processor per second of show: headless Chromium (all its ' +
            'processes) | of it its GPU process | native window (`tavrel` alone) | ' +
            'refreshes drawn | drawn after their moment on the sound\'s clock: on average | ' +
            'at most |');
console.log('|---|---|---|---|---|---|---|---|');
for (const show of shows) {
  const clock = show.clock === 'sound' ? '' : ` (clock: ${show.clock})`;
  console.log(`| ${show.side} x ${show.side * 3 / 4} | ${show.look}` +
              `${show.canvas === '2d' ? ', 2D canvas (no WebGL)' : ''} | ` +
              `${percent(show.percent)} | ${percent(show.gpuPercent)} | ` +
              `${percent(show.windowPercent)} | ${show.sync.pictures} of ${show.refreshes} | ` +
              `${(show.sync.totalLateMs / show.sync.pictures).toFixed(1)} ms${clock} | ` +
              `${show.sync.mostLateMs.toFixed(0)} ms |`);
}
