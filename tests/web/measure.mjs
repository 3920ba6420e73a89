// Measures the page in headless Chromium and prints the figures: DrawView against the per-tile
// floor in WebAssembly (the web build's frame benchmark, frame-bench/), the size of tiledemo.wasm
// (and gzipped), the time from navigation to the first frame on the canvas (with the browser's
// cache off, so every load fetches and compiles the code), and the frame rate held while an
// arrow key scrolls the map, from the times the page put each frame on the canvas, with the
// page's thread's busy time per frame meanwhile (the browser's own count of its tasks); and, for
// dropped maps of the largest size the page takes, the longest the page's thread was held from
// the drop until the program was running again or had stopped, and the program's memory after;
// and the studio's time from an edit of the map to the program's frame of the new map.
//   node measure.mjs [LOADS] [SCROLL_MS]     (after scripts/web --build; defaults 10 and 4000)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import * as web from './support.mjs';

const loads = Number(process.argv[2] || 10);
const scrollMs = Number(process.argv[3] || 4000);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) * p)];

const wasm = fs.readFileSync(path.join(web.webPage, 'tiledemo.wasm'));
const js = fs.readFileSync(path.join(web.webPage, 'tiledemo.js'));
console.log(`tiledemo.wasm: ${wasm.length} bytes (${zlib.gzipSync(wasm, {level: 9}).length} ` +
            `gzipped); tiledemo.js: ${js.length} bytes`);

const server = await web.serve();
const benchServer = await web.serve(path.join(web.webPage, '..', 'frame-bench'));
const browser = await web.launch();
try {
  {
    const page = await browser.context.newPage();
    const lines = [];
    page.on('console', (m) => {
      if (m.text().startsWith('frame-bench')) lines.push(m.text());
    });
    await page.goto(benchServer.origin + '/index.html');
    const start = Date.now();
    while (!lines.some((l) => / done$| failed/.test(l)) && Date.now() - start < 120000) {
      await web.sleep(100);
    }
    for (const line of lines) console.log(line);
    await page.close();
  }

  const firstFrames = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    await page.goto(server.origin + '/index.html');
    await page.waitForFunction(() => tiledemoPage.stats().frames > 0);
    firstFrames.push(await page.evaluate(() => tiledemoPage.stats().firstFrameMs));
    await page.close();
  }
  console.log(`first frame after navigation, ${loads} loads without cache: median ` +
              `${median(firstFrames).toFixed(1)} ms, slowest ${Math.max(...firstFrames).toFixed(1)} ms`);

  const {page} = await web.openPage(browser.context, server.origin);
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    const of = (name) => metrics.find((m) => m.name === name).value * 1000;
    return {task: of('TaskDuration'), script: of('ScriptDuration'), frames: (await page.evaluate(
        () => tiledemoPage.stats().frames))};
  };
  await page.focus('#screen');
  const start = await page.evaluate(() => performance.now());
  await page.keyboard.down('ArrowRight');
  await web.sleep(500);
  const busyFrom = await busy();
  await web.sleep(scrollMs - 1000);
  const busyTo = await busy();
  await web.sleep(500);
  await page.keyboard.up('ArrowRight');
  const end = await page.evaluate(() => performance.now());
  const busyFrames = busyTo.frames - busyFrom.frames;
  // The frames of the hold, less the first and last tick, where the key went down and up.
  const times = (await page.evaluate(() => tiledemoPage.stats().frameTimes))
                    .filter((t) => t > start + 50 && t < end - 50);
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  const rate = (times.length - 1) * 1000 / (times[times.length - 1] - times[0]);
  const late = gaps.filter((g) => g > 1.5 * 1000 / 70).length;
  console.log(`scrolling with Right held ${scrollMs} ms: ${times.length} frames at ` +
              `${rate.toFixed(2)} frames/s; frame gaps median ${median(gaps).toFixed(2)} ms, ` +
              `95th percentile ${percentile(gaps, 0.95).toFixed(2)} ms, longest ` +
              `${Math.max(...gaps).toFixed(2)} ms; ${late} gaps over 1.5 ticks`);
  console.log(`the page's thread while scrolling, over ${busyFrames} frames: busy ` +
              `${((busyTo.task - busyFrom.task) / busyFrames).toFixed(3)} ms a frame, of which ` +
              `${((busyTo.script - busyFrom.script) / busyFrames).toFixed(3)} ms running script`);

  // The map painter: from the pointer going down on a cell to the first frame of the program
  // started again on the new map, for cells painted water and back.
  {
    await page.setViewportSize({width: 1280, height: 800});
    const runs = await page.evaluate(() => tiledemoPage.stats().runs);
    await page.click('#samples');
    await page.waitForFunction((n) => tiledemoPage.stats().runs > n &&
                                      tiledemoPage.stats().runFrames > 0, runs);
    await page.evaluate(() => document.getElementById('map').addEventListener(
        'pointerdown', () => { window.editAt = performance.now(); }, true));
    const b = await page.locator('#map').boundingBox();
    const edits = [];
    for (let i = 0; i < 21; ++i) {
      await page.check(i % 2 ? 'input[value="1"]' : 'input[value="2"]');
      const before = await page.evaluate(() => tiledemoPage.stats().runs);
      await page.mouse.click(b.x + b.width * 2.5 / 50, b.y + b.height * 2.5 / 50);
      await page.waitForFunction((n) => tiledemoPage.stats().runs > n &&
                                        tiledemoPage.stats().runFrames > 0, before);
      edits.push(await page.evaluate(() => {
        const s = tiledemoPage.stats();
        return s.frameTimes[s.frameTimes.length - s.runFrames] - window.editAt;
      }));
    }
    console.log(`the map painter, ${edits.length} edits: from the pointer down on a cell to the ` +
                `program's first frame of the new map, median ${median(edits).toFixed(1)} ms, ` +
                `slowest ${Math.max(...edits).toFixed(1)} ms`);
    await page.click('#samples');
    await page.setViewportSize({width: 1024, height: 768});
  }

  // The page's thread, watched by a timer that runs whenever the thread is free: the longest
  // gap between its runs is the longest the thread was held.
  const watch = () => page.evaluate(() => {
    clearInterval(window.watchTimer);
    window.longestHeld = 0;
    let last = performance.now();
    window.watchTimer = setInterval(() => {
      const now = performance.now();
      window.longestHeld = Math.max(window.longestHeld, now - last);
      last = now;
    }, 1);
  });
  const held = () => page.evaluate(() => {
    clearInterval(window.watchTimer);
    return window.longestHeld;
  });
  const bound = 1024 * 1024;
  const padded = Buffer.alloc(bound, ' ');
  fs.readFileSync(path.join(web.dataDir, 'map1.map')).copy(padded);
  const maps = [
    ['the sample map and spaces after it', padded, false],
    ['one item of digits, which stops the program', Buffer.alloc(bound, '7'), true],
  ];
  for (const [what, map, stops] of maps) {
    const runs = await page.evaluate(() => tiledemoPage.stats().runs);
    // The file is made first: the watch is of the page alone.
    await page.evaluate((b64) => {
      window.dropped = new DataTransfer();
      dropped.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'map1.map'));
    }, map.toString('base64'));
    await watch();
    await page.evaluate(() => {
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true}));
    });
    await page.waitForFunction((n) => tiledemoPage.stats().runs > n &&
                                      tiledemoPage.stats().runFrames > 0, runs);
    await web.sleep(300);
    let line = `a dropped ${bound}-byte map, ${what}: the page's thread held at most ` +
               `${(await held()).toFixed(1)} ms until the program showed it`;
    if (stops) {
      // The key that answers the report; the page then checks the files to explain it.
      await page.focus('#screen');
      await watch();
      await page.keyboard.press('Space');
      await page.waitForFunction(() => !tiledemoPage.stats().running);
      await web.sleep(300);
      line += `, ${(await held()).toFixed(1)} ms while it explained the report`;
    }
    const memory = (await page.evaluate(() => tiledemoPage.stats().memoryBytes)) / 2 ** 20;
    console.log(line + `; the program's memory ${memory} MiB`);
  }
} finally {
  await browser.close();
  server.close();
  benchServer.close();
}
