// harness.mjs - what the browser tests share: skipping, the native program's view of the
// show on a folder of data files, and a web server for the built site that can serve a
// damaged or missing data file in place of the real one.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export const SKIP = 77;
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

export function skip(reason) {
  console.log(`skipped: ${reason}`);
  process.exit(SKIP);
}

// The arguments ctest passes: WEB_DIR DATA_DIR TAVREL REFRESH_HASHES; skips when the page
// is not built.
export function webArguments(argv) {
  const [webDir, dataDir, nativeProgram, hashProgram] =
    argv.slice(0, 4).map((given) => (given ? path.resolve(given) : given));
  const siteDir = path.join(webDir || '', 'site');
  const onePage = path.join(webDir || '', 'tavrel.html');
  if (!webDir || !fs.existsSync(path.join(siteDir, 'index.html')) || !fs.existsSync(onePage)) {
    skip('the web page is not built (scripts/web --build-only builds it into build-web/)');
  }
  return { webDir, dataDir, nativeProgram, hashProgram, siteDir, onePage };
}

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavrel-web-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// A folder with the generated data files, some replaced.
export function dataFolder(dataDir, name, replacements = {}) {
  const folder = path.join(scratch, name);
  fs.mkdirSync(folder);
  for (const file of fs.readdirSync(dataDir)) {
    fs.copyFileSync(path.join(dataDir, file), path.join(folder, file));
  }
  for (const [file, bytes] of Object.entries(replacements)) {
    if (bytes === null) fs.rmSync(path.join(folder, file));
    else fs.writeFileSync(path.join(folder, file), bytes);
  }
  return folder;
}

export function run(program, args, folder) {
  const result = spawnSync(program, args, { cwd: folder, encoding: 'latin1' });
  assert.equal(result.error, undefined, `${program}: ${result.error}`);
  return result;
}

// The native run's refreshes, "number graphics|text hash" a line, and its stdout and status.
export function nativeShow(nativeProgram, hashProgram, folder) {
  const list = path.join(folder, '..', path.basename(folder) + '-refreshes.txt');
  run(hashProgram, [list], folder);
  const shown = run(nativeProgram, ['--headless'], folder);
  return {
    refreshes: fs.readFileSync(list, 'latin1').trim().split('\n'),
    stdout: shown.stdout, status: shown.status,
  };
}

// Serves siteDir on 127.0.0.1; `replaced` maps a data file's name to the bytes to serve in
// its place, or to null for a 404. Resolves to { address, replaced, close }.
export function serveSite(siteDir) {
  const replaced = {};
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      const dataName = name.startsWith('/data/') ? name.slice('/data/'.length) : null;
      if (dataName !== null && dataName in replaced) {
        if (replaced[dataName] === null) {
          response.writeHead(404);
          response.end();
        } else {
          response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
          response.end(replaced[dataName]);
        }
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
      resolve({ address: `http://127.0.0.1:${server.address().port}/`, replaced,
                close: () => server.close() });
    });
  });
}
