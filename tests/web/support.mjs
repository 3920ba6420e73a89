// What the page's browser tests share: the page served from the web build on 127.0.0.1, Debian's
// Chromium driven by playwright-core, the canvas read back, and tiledemo-replay run natively on
// the same files and key script for the frames the page must show.
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';
import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const top = path.resolve(here, '../..');
export const webPage = process.env.TILEDEMO_WEB_PAGE || path.join(top, 'build-web', 'page');
export const replayPath =
    process.env.TILEDEMO_REPLAY || path.join(top, 'build', 'tiledemo-replay');
export const assetsPath =
    process.env.TILEDEMO_ASSETS || path.join(top, 'build', 'tiledemo-assets');
export const dataDir = path.join(top, 'data');

// Serves the web build's page (or another folder of it) as scripts/web does, on a port the
// system picks.
export async function serve(folder = webPage) {
  const server = spawn('python3', [path.join(top, 'host', 'web', 'serve_page.py'), folder, '0'],
                       {stdio: ['ignore', 'pipe', 'pipe']});
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + seen)), 10000);
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = /127\.0\.0\.1:(\d+)\//.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    server.on('exit', (code) => reject(new Error('the server exited with ' + code + ': ' + seen)));
  });
  server.stderr.resume();
  return {origin: `http://127.0.0.1:${port}`, close: () => server.kill()};
}

function chromiumOnPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (scripts/deps web installs it)');
}

// Debian's Chromium, headless, with a profile of its own that is thrown away after.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tiledemo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumOnPath(),
    headless: true,
    // The sandbox needs a user namespace that root does not get.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
    viewport: {width: 1024, height: 768},
    acceptDownloads: true,
  });
  return {
    context,
    close: async () => {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// Opens the page and waits for its first frame.
export async function openPage(context, origin) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  await page.goto(origin + '/index.html');
  await page.waitForFunction(() => tiledemoPage.stats().frames > 0);
  return {page, problems};
}

// The canvas's 320 x 200 pixels as red, green, blue bytes, with the key script of the session
// that made them, read at one moment: the program does not run while the page's script does.
export async function readScreen(page) {
  const {rgba, script} = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    return {rgba: Array.from(data), script: tiledemoPage.sessionScript()};
  });
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4) {
    rgb[j++] = rgba[i];
    rgb[j++] = rgba[i + 1];
    rgb[j++] = rgba[i + 2];
  }
  return {rgb, script};
}

// A folder with the sample files, and `files` ({name: Buffer}) in place of some of them.
export function filesFolder(files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiledemo-files-'));
  for (const name of ['map1.map', 'grass.nen', 'water.nen']) {
    fs.copyFileSync(path.join(dataDir, name), path.join(dir, name));
  }
  for (const [name, bytes] of Object.entries(files)) {
    fs.writeFileSync(path.join(dir, name.toLowerCase()), bytes);
  }
  return dir;
}

// Runs tiledemo-replay in `dir` on `script` followed by `lines`.
function replay(dir, script, lines, options) {
  const run = spawnSync(replayPath, [...options, '-'], {
    cwd: dir,
    input: script + lines,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  // 0 after Esc, 1 after an error report; anything else is the replay's own complaint.
  if (run.status !== 0 && run.status !== 1) {
    throw new Error(`tiledemo-replay exited with ${run.status}: ${run.stderr}`);
  }
}

// tiledemo-replay's screen at the end of `script`, run in `dir`, as red, green, blue bytes
// through the DAC as the page shows it.
export function replayScreen(dir, script, options = []) {
  const shot = 'replay-shot.raw', palette = 'replay-palette.bin';
  replay(dir, script, `shot ${shot}\npalette ${palette}\n`, options);
  const pixels = fs.readFileSync(path.join(dir, shot));
  const dac = fs.readFileSync(path.join(dir, palette));
  const rgb = Buffer.alloc(320 * 200 * 3);
  const expand = (v) => ((v & 0x3f) << 2) | ((v & 0x3f) >> 4);
  for (let i = 0; i < 320 * 200; ++i) {
    for (let c = 0; c < 3; ++c) rgb[i * 3 + c] = expand(dac[pixels[i] * 3 + c]);
  }
  return rgb;
}

// tiledemo-replay's `shot FILE.png` at the end of `script`, run in `dir`: the PNG the window's
// F12 writes of that screen.
export function replayPng(dir, script, options = []) {
  const shot = 'replay-shot.png';
  replay(dir, script, `shot ${shot}\n`, options);
  return fs.readFileSync(path.join(dir, shot));
}

// The CRC-32 of a PNG chunk (node's zlib.crc32 is newer than Debian 12's node).
const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) crc = crcTable[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG's chunks in order, each {type, data}; throws on a bad signature, length or CRC.
export function pngChunks(png) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!png.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  const chunks = [];
  for (let at = 8; at < png.length;) {
    if (at + 12 > png.length) throw new Error(`a chunk cut short at byte ${at}`);
    const length = png.readUInt32BE(at);
    const end = at + 8 + length;
    if (end + 4 > png.length) throw new Error(`a chunk cut short at byte ${at}`);
    const type = png.toString('latin1', at + 4, at + 8);
    if (crc32(png.subarray(at + 4, end)) !== png.readUInt32BE(end)) {
      throw new Error(`the ${type} chunk at byte ${at} has a bad CRC`);
    }
    chunks.push({type, data: png.subarray(at + 8, end)});
    at = end + 4;
  }
  return chunks;
}

// What a PNG says, compression aside: its chunks' types in order (IDATs in a row as one), the
// data of every chunk but IDAT by type, and the image data inflated: the rows, each after its
// filter byte.
export function pngContents(png) {
  const chunks = pngChunks(png);
  const types = chunks.map((c) => c.type).filter((t, i, all) => t !== 'IDAT' || all[i - 1] !== t);
  const data = Object.fromEntries(chunks.filter((c) => c.type !== 'IDAT')
                                      .map((c) => [c.type, c.data]));
  const idat = chunks.filter((c) => c.type === 'IDAT').map((c) => c.data);
  const rows = zlib.inflateSync(Buffer.concat(idat));
  return {types, data, rows};
}

// The lines `tiledemo-assets check` prints for the files in `dir`.
export function checkLines(dir) {
  const run = spawnSync(assetsPath, ['check', dir], {encoding: 'utf8'});
  if (run.status !== 0 && run.status !== 1) {
    throw new Error(`tiledemo-assets check exited with ${run.status}: ${run.stderr}`);
  }
  return run.stdout.split('\n').filter((l) => l !== '');
}

// Null when the frames are the same, else how many pixels differ and the first of them.
export function frameDifference(expected, actual) {
  let count = 0, first = -1;
  for (let i = 0; i < 320 * 200; ++i) {
    const o = i * 3;
    if (expected[o] !== actual[o] || expected[o + 1] !== actual[o + 1] ||
        expected[o + 2] !== actual[o + 2]) {
      if (first < 0) first = i;
      ++count;
    }
  }
  if (count === 0) return null;
  const o = first * 3;
  return `${count} pixels differ; the first at (${first % 320}, ${Math.floor(first / 320)}): ` +
         `expected ${[...expected.subarray(o, o + 3)]}, got ${[...actual.subarray(o, o + 3)]}`;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
