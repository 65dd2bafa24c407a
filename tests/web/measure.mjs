// measure.mjs - prints the web page's figures: its size, load to first picture, and processor
// time per second of show in headless Chromium beside the native window under Xvfb.
//   node tests/web/measure.mjs      after scripts/web --build-only and scripts/run's build
// VIEWPORT_WIDTH=640 measures both at 640 x 480 (the page's viewport, the window's screen).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const top = path.resolve(here, '../..');
const site = path.join(top, 'build-web/site');
const onePage = path.join(top, 'build-web/tavrel.html');
const native = path.join(top, 'build/bin/tavrel');
const dataDir = path.join(top, 'build/data');
const { chromium } = createRequire(path.join(here, 'package.json'))('playwright-core');
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const REFRESHES_PER_SECOND = 25175000 / (800 * 449);
const SIDE = Number(process.env.VIEWPORT_WIDTH || 1600);
const TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString());

function sizes() {
  const files = fs.readdirSync(site).filter((name) => /\.(wasm|js|html)$/.test(name))
    .map((name) => path.join(site, name))
    .concat(fs.readdirSync(path.join(site, 'data')).map((name) => path.join(site, 'data', name)));
  let raw = 0, packed = 0;
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    raw += bytes.length;
    packed += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  const one = fs.readFileSync(onePage);
  console.log(`site/: ${(raw / 1024).toFixed(0)} KiB, gzip ${(packed / 1024).toFixed(0)} KiB`);
  console.log(`tavrel.html: ${(one.length / 1024).toFixed(0)} KiB, ` +
              `gzip ${(zlib.gzipSync(one, { level: 9 }).length / 1024).toFixed(0)} KiB`);
}

// Processor seconds used so far by the descendants of a process: here, the browser's.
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
      used.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / TICKS);
    } catch (error) {
      // The process ended meanwhile.
    }
  }
  let total = -(used.get(root) || 0);
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += used.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

async function browserFigures() {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname;
    const file = path.join(site, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const type = MIME[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run'],
  });
  const page = await browser.newPage({ viewport: { width: SIDE, height: SIDE * 3 / 4 } });
  const started = Date.now();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.tavrel.state === 'ready');
  const readyMs = Date.now() - started;
  const before = descendantSeconds(process.pid);
  const wallBefore = Date.now();
  await page.mouse.click(SIDE / 2, SIDE * 3 / 8);
  await page.waitForFunction(() => window.tavrel.state === 'ended', null, { timeout: 60000 });
  const wall = (Date.now() - wallBefore) / 1000;
  const cpu = descendantSeconds(process.pid) - before;
  const timings = await page.evaluate(() => window.tavrel.timings);
  const refreshes = await page.evaluate(() => window.tavrel.presentedNumber + 1);
  const sync = await page.evaluate(() => window.tavrel.sync);
  const seconds = refreshes / REFRESHES_PER_SECOND;
  console.log(`at ${SIDE} x ${SIDE * 3 / 4}`);
  console.log(`page: ready ${readyMs} ms after the address was opened; first picture ` +
              `${timings.firstPicture.toFixed(0)} ms after the click`);
  console.log(`headless Chromium: ${cpu.toFixed(2)} s of processor for ${seconds.toFixed(1)} s ` +
              `of show (${wall.toFixed(1)} s from the click to the end notice): ` +
              `${(100 * cpu / seconds).toFixed(1)} % of one core per second of show`);
  console.log(`pictures drawn after their moment on the sound's clock: ` +
              `${(sync.totalLateMs / sync.pictures).toFixed(1)} ms on average, ` +
              `${sync.mostLateMs.toFixed(1)} ms at most, over ${sync.pictures} pictures`);
  await browser.close();
  server.close();
  return seconds;
}

function windowFigures(seconds) {
  // `times` in the shell that runs tavrel: the processor time of tavrel alone.
  const script = `SDL_AUDIODRIVER=dummy "${native}" > /dev/null; times`;
  const began = Date.now();
  const screen = `-screen 0 ${SIDE}x${SIDE * 3 / 4}x24`;
  const output = execFileSync('xvfb-run', ['-a', '-s', screen, 'bash', '-c', script],
                              { cwd: dataDir, encoding: 'utf8' });
  const wall = (Date.now() - began) / 1000;
  const [user, system] = output.trim().split('\n').pop().split(' ').map((time) => {
    const [minutes, rest] = time.split('m');
    return Number(minutes) * 60 + Number(rest.replace('s', ''));
  });
  const used = user + system;
  console.log(`native window under Xvfb: ${used.toFixed(2)} s of processor for ` +
              `${seconds.toFixed(1)} s of show (${wall.toFixed(1)} s with Xvfb's start): ` +
              `${(100 * used / seconds).toFixed(1)} % of one core per second of show`);
}

sizes();
windowFigures(await browserFigures());
const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`load average meanwhile: ${load}`);
