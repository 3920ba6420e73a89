// The page in headless Chromium: its frames are tiledemo-replay's frames of the same key script,
// pixel for pixel; its keys stay the program's while the canvas has the focus and never scroll
// the page, but Tab moves the focus on, and the focus ring is where the focus is; Esc, the
// buttons and dropped and picked files do what the page says, the screenshot is the window's F12
// PNG, and a report is explained as tiledemo-assets check explains the file while its prompt
// waits; the picture and the touch keys fit a desktop window and a phone held either way, and a
// phone is told of its touch keys rather than of clicks; the painters' edits are the files
// csv2map and png2nen write, which the program goes on with, undo, redo, a reload and a shared
// link give back the exact bytes, the painters fit a phone and paint by touch with the picture
// in view, and axe-core finds nothing wrong; and it asks nothing of any origin but its own, which serves it with its policy
// as a header.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, beforeEach, describe, test} from 'node:test';

import AxeBuilder from '@axe-core/playwright';

import * as web from './support.mjs';

let server, browser, page, problems;
const requests = [];

before(async () => {
  server = await web.serve();
  browser = await web.launch();
  browser.context.on('request', (r) => requests.push(r.url()));
  ({page, problems} = await web.openPage(browser.context, server.origin));
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The page's screen now against tiledemo-replay's at the end of the session the page wrote down.
async function expectReplayFrame(folder, options = []) {
  const {rgb, script} = await web.readScreen(page);
  const expected = web.replayScreen(folder, script, options);
  assert.equal(web.frameDifference(expected, rgb), null, 'after the key script:\n' + script);
  return {rgb, script};
}

async function stats() {
  return page.evaluate(() => tiledemoPage.stats());
}

// Does `action`, which starts the program again, and waits for the new run's first frame.
async function restartedBy(action) {
  const runs = (await stats()).runs;
  await action();
  await page.waitForFunction((n) => tiledemoPage.stats().runs > n &&
                                    tiledemoPage.stats().runFrames > 0, runs);
}

async function restart() {
  await restartedBy(() => page.click('#restart'));
  await page.focus('#screen');
}

async function hold(key, ms) {
  await page.keyboard.down(key);
  await web.sleep(ms);
  await page.keyboard.up(key);
}

// Drops `files` ({name, bytes: Buffer}) on the page, as a user drags them from a file manager.
async function drop(files) {
  const transfer = await page.evaluateHandle((list) => {
    const t = new DataTransfer();
    for (const f of list) {
      t.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
    }
    return t;
  }, files.map((f) => ({name: f.name, base64: f.bytes.toString('base64')})));
  await page.dispatchEvent('#screen-box', 'drop', {dataTransfer: transfer});
}

// Answers the program's report with a key and waits for the page to say the program has ended.
async function answerReport() {
  await page.focus('#screen');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => !tiledemoPage.stats().running);
}

const focusedId = () => page.evaluate(() => document.activeElement.id);

// The largest file the page takes, as the page says.
const kMaxFileBytes = 1024 * 1024;
const sampleMap = fs.readFileSync(path.join(web.dataDir, 'map1.map'));

// The sample map followed by spaces up to `size` bytes, which the program never reads: it stops
// after the map's 2,500 items.
function paddedMap(size) {
  const map = Buffer.alloc(size, ' ');
  sampleMap.copy(map);
  return map;
}

describe('frames', () => {
  const samples = web.filesFolder();

  test('the first frame is the replay\'s first frame', async () => {
    const {script} = await expectReplayFrame(samples);
    assert.doesNotMatch(script, /bytes/, 'no key yet');
  });

  test('frames while and after arrow keys are held are the replay\'s', async () => {
    const first = (await web.readScreen(page)).rgb;
    await page.keyboard.down('ArrowRight');
    await web.sleep(400);
    // In the middle of the scroll: whatever pass the program is at, the replay of the session
    // so far shows the same.
    const during = await expectReplayFrame(samples);
    assert.notEqual(web.frameDifference(first, during.rgb), null, 'the view has moved');
    await web.sleep(200);
    await page.keyboard.up('ArrowRight');
    await hold('ArrowDown', 300);
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.down('ArrowUp');
    await web.sleep(250);
    await page.keyboard.up('ArrowLeft');
    await page.keyboard.up('ArrowUp');
    await web.sleep(100);
    const {script} = await expectReplayFrame(samples);
    assert.match(script, /bytes E0 4D\n(.*\n)*bytes E0 CD\n/, 'Right went down and up');
  });

  test('a held key scrolls no faster than one frame per tick at 70 Hz', async () => {
    const before = await stats();
    const started = Date.now();
    await hold('ArrowRight', 1000);
    const elapsed = Date.now() - started;
    await web.sleep(100);
    const frames = (await stats()).frames - before.frames;
    assert.ok(frames > 0, 'it scrolled');
    assert.ok(frames <= Math.ceil(elapsed * 70 / 1000) + 2,
              `${frames} frames in ${elapsed} ms: faster than the timestep`);
    await hold('ArrowLeft', 1000);  // back, for the tests after
  });

  test('the touch keys show on a touch screen and hold the arrow keys', async () => {
    await restart();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
    await cdp.send('Emulation.setEmulatedMedia', {
      features: [{name: 'pointer', value: 'coarse'}, {name: 'hover', value: 'none'}],
    });
    try {
      const button = page.locator('#touch-keys button[data-code="ArrowDown"]');
      await button.waitFor({state: 'visible'});
      const box = await button.boundingBox();
      const point = {x: box.x + box.width / 2, y: box.y + box.height / 2};
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
      await web.sleep(300);
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
      await web.sleep(100);
      const {script} = await expectReplayFrame(samples);
      assert.match(script, /bytes E0 50\n(.*\n)*bytes E0 D0\n/);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
                   'the picture keeps the keyboard');
    } finally {
      await cdp.send('Emulation.setEmulatedMedia', {features: []});
      await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: false});
      await cdp.detach();
    }
  });
});

describe('the keyboard', () => {
  before(async () => {
    await restart();
    // A page taller than the window, at its top.
    await page.evaluate(() => {
      const tall = document.createElement('div');
      tall.id = 'tall';
      tall.style.height = '4000px';
      document.body.append(tall);
      window.scrollTo(0, 0);
    });
  });

  for (const key of ['ArrowDown', 'PageDown', 'Space', 'End', 'ArrowRight']) {
    test(`${key} held on the canvas does not scroll the page`, async () => {
      await page.focus('#screen');
      await hold(key, 300);
      assert.equal(await page.evaluate(() => window.scrollY), 0);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    });
  }

  test('Tab and Shift+Tab move the focus as on any page and never reach the program',
       async () => {
         await restart();
         await page.keyboard.press('Tab');
         assert.equal(await focusedId(), 'restart', 'Tab goes on to the first button');
         await page.keyboard.press('Shift+Tab');
         assert.equal(await focusedId(), 'screen', 'Shift+Tab comes back to the picture');
         await page.keyboard.press('Shift+Tab');
         assert.notEqual(await focusedId(), 'screen', 'Shift+Tab leaves the picture backwards');
         await page.focus('#screen');
         const {script} = await web.readScreen(page);
         // Tab's make and break codes.
         const tabs = script.split('\n').filter((l) => /^bytes\b.*\b(0F|8F)\b/.test(l));
         assert.deepEqual(tabs, [], script);
       });

  test('at every Tab stop among the buttons the focus ring is on the control that has the focus',
       async () => {
         await page.focus('#screen');
         const stops = [];
         for (let i = 0; i < 20; ++i) {
           await page.keyboard.press('Tab');
           const stop = await page.evaluate(() => {
             // What a user sees the focus on: the control, or for the unseen file input the
             // label that stands for it.
             const name = (e) => e.id || 'label for ' + e.htmlFor;
             const focused = document.activeElement;
             const controls = [...document.querySelectorAll('#controls > *')];
             if (!controls.includes(focused)) return null;
             const seen = (e) => e.checkVisibility({opacityProperty: true,
                                                     visibilityProperty: true});
             const ringed = controls.filter((e) => {
               const style = getComputedStyle(e);
               return seen(e) && style.outlineStyle !== 'none' &&
                      parseFloat(style.outlineWidth) > 0;
             });
             return {focused: name(focused),
                     shown: name(seen(focused) ? focused : focused.labels[0]),
                     ringed: ringed.map(name)};
           });
           if (stop === null) break;
           stops.push(stop);
         }
         assert.ok(stops.some((s) => s.focused === 'pick'), 'Tab reaches Open files...');
         for (const {focused, shown, ringed} of stops) {
           assert.deepEqual(ringed, [shown], `the focus on ${focused}`);
         }
         await page.focus('#screen');
       });

  test('without the focus the keys are the page\'s again, and held keys are released',
       async () => {
         await page.focus('#screen');
         await page.keyboard.down('ArrowLeft');
         await web.sleep(100);
         // The focus goes elsewhere while Left is down; its release is never seen.
         await page.evaluate(() => document.getElementById('restart').focus());
         await web.sleep(100);
         const {script} = await web.readScreen(page);
         assert.match(script, /bytes E0 CB\n(run \d+\n)?$/, 'Left released at the focus loss');
         await page.keyboard.up('ArrowLeft');
         await page.evaluate(() => document.body.focus());
         // Page Down scrolls the page, or the column beside the picture where that scrolls on
         // its own.
         await page.keyboard.press('PageDown');
         await page.waitForFunction(() => window.scrollY > 0 ||
                                          document.getElementById('side').scrollTop > 0);
         await page.evaluate(() => {
           document.getElementById('tall').remove();
           window.scrollTo(0, 0);
           document.getElementById('side').scrollTop = 0;
         });
       });

  test('Esc ends the program and the page says so', async () => {
    await page.focus('#screen');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !tiledemoPage.stats().running);
    assert.match(await page.textContent('#status'), /ended \(Esc\)/);
    assert.equal(await page.textContent('#explain'), '');
    // The program's start-up text mode, which the page shows black.
    const {rgb} = await web.readScreen(page);
    assert.ok(rgb.every((v) => v === 0));
    await restart();
  });
});

describe('files', () => {
  // Map items are separated by CR LF; this one ends before its 2,500 items.
  const badMap = Buffer.from('1,2,1\r\n');

  test('a dropped map with an error shows the program\'s report, and the page explains it',
       async () => {
         await restartedBy(() => drop([{name: 'MAP1.MAP', bytes: badMap},
                                       {name: 'notes.txt', bytes: Buffer.from('x')}]));
         assert.match(await page.textContent('#files'), /Not taken.*notes\.txt/);
         // The report and its prompt on the canvas, as the replay draws them on the console.
         await expectReplayFrame(web.filesFolder({'map1.map': badMap}), ['--console']);
         await answerReport();
         assert.match(await page.textContent('#status'), /error report/);
         assert.match(await page.textContent('#output'),
                      /in module TILEDEMO at address [0-9A-F]{4}:[0-9A-F]{4}/);
         assert.match(await page.textContent('#explain'), /MAP1\.MAP/);
       });

  test('files dropped after scrolling keep the view, and the key script goes on', async () => {
    await restartedBy(() => page.click('#samples'));
    await page.focus('#screen');
    await hold('ArrowRight', 400);
    await hold('ArrowDown', 200);
    const before = (await web.readScreen(page)).rgb;
    // Grass and water change places in the map.
    const swapped = Buffer.from(sampleMap.toString('latin1').replace(/[12]/g, (c) =>
      c === '1' ? '2' : '1'), 'latin1');
    await restartedBy(() => drop([{name: 'map1.map', bytes: swapped}]));
    // The new map at the view the session had reached, as the replay of the whole session on
    // the new files draws it.
    const {rgb, script} = await expectReplayFrame(web.filesFolder({'map1.map': swapped}));
    assert.notEqual(web.frameDifference(before, rgb), null, 'the new map shows');
    assert.match(script, /bytes E0 4D\n(.*\n)*bytes E0 CD\n(.*\n)*bytes E0 50\n/,
                 'the keys before the drop are the script\'s');
    // Scrolling goes on from there.
    await page.focus('#screen');
    await hold('ArrowLeft', 200);
    await expectReplayFrame(web.filesFolder({'map1.map': swapped}));
    // A broken map dropped now shows the report, whose script is its own.
    await restartedBy(() => drop([{name: 'map1.map', bytes: Buffer.from('1,1,x\r\n')}]));
    const broken = await expectReplayFrame(web.filesFolder({'map1.map': Buffer.from('1,1,x\r\n')}),
                                           ['--console']);
    assert.doesNotMatch(broken.script, /bytes/);
    // The map that mends it brings the session's view back.
    await restartedBy(() => drop([{name: 'map1.map', bytes: swapped}]));
    await expectReplayFrame(web.filesFolder({'map1.map': swapped}));
    await restartedBy(() => page.click('#samples'));
  });

  test('picked files stand in for the samples until the samples are asked for', async () => {
    const tiles = web.filesFolder();
    const water = fs.readFileSync(`${tiles}/water.nen`);
    // The map dropped before goes back to the sample's.
    await restartedBy(() => page.click('#samples'));
    // Water where the grass was.
    await restartedBy(() => page.setInputFiles(
        '#pick', {name: 'Grass.NEN', mimeType: 'application/octet-stream', buffer: water}));
    assert.match(await page.textContent('#status'), /grass\.nen \(yours: Grass\.NEN\)/);
    await expectReplayFrame(web.filesFolder({'grass.nen': water}));
    await restartedBy(() => page.click('#samples'));
    await expectReplayFrame(web.filesFolder());
  });

  test('Open files... takes every file picked at once', async () => {
    const grass = fs.readFileSync(path.join(web.dataDir, 'grass.nen'));
    const water = fs.readFileSync(path.join(web.dataDir, 'water.nen'));
    const file = (name, buffer) => ({name, mimeType: 'application/octet-stream', buffer});
    // Grass and water swapped.
    await restartedBy(() => page.setInputFiles('#pick', [
      file('grass.nen', water), file('water.nen', grass), file('map1.map', sampleMap)]));
    const status = await page.textContent('#status');
    for (const name of ['map1.map', 'grass.nen', 'water.nen']) {
      assert.ok(status.includes(`${name} (yours: ${name})`), status);
    }
    await expectReplayFrame(web.filesFolder({'grass.nen': water, 'water.nen': grass}));
    await restartedBy(() => page.click('#samples'));
  });

  describe('a file\'s size', () => {
    before(async () => {
      // Notes the name of every file the page reads.
      await page.evaluate(() => {
        window.filesRead = [];
        const note = (proto, method) => {
          const read = proto[method];
          if (!read) return;
          proto[method] = function(...args) {
            filesRead.push(this.name ?? (args[0] && args[0].name));
            return read.apply(this, args);
          };
        };
        for (const m of ['arrayBuffer', 'text', 'stream', 'slice', 'bytes']) note(Blob.prototype, m);
        for (const m of ['readAsArrayBuffer', 'readAsText', 'readAsDataURL', 'readAsBinaryString']) {
          note(FileReader.prototype, m);
        }
      });
    });
    beforeEach(() => page.evaluate(() => {
      filesRead.length = 0;
    }));
    after(() => restartedBy(() => page.click('#samples')));

    test('a map of the largest size the page takes is read, and runs', async () => {
      const map = paddedMap(kMaxFileBytes);
      await restartedBy(() => drop([{name: 'map1.map', bytes: map}]));
      assert.deepEqual(await page.evaluate(() => filesRead), ['map1.map']);
      assert.equal(await page.textContent('#files'), '');
      await expectReplayFrame(web.filesFolder({'map1.map': map}));
    });

    test('a larger one is refused before any of it is read, and the page says so', async () => {
      const runs = (await stats()).runs;
      await drop([{name: 'map1.map', bytes: paddedMap(kMaxFileBytes + 1)},
                  {name: 'water.nen', bytes: fs.readFileSync(path.join(web.dataDir, 'grass.nen'))}]);
      await page.waitForFunction(() => tiledemoPage.stats().runFrames > 0 &&
                                       document.getElementById('files').textContent !== '');
      assert.match(await page.textContent('#files'),
                   /larger than the page takes \(1,048,576 bytes\): map1\.map \(1,048,577 bytes\)/);
      assert.deepEqual(await page.evaluate(() => filesRead), ['water.nen'], 'only the tile read');
      assert.equal((await stats()).runs, runs + 1, 'started again with the tile alone');
      assert.match(await page.textContent('#status'), /map1\.map \(yours: map1\.map\)/,
                   'the map taken before stays');
    });

    // The program's memory cannot shrink; a restart must not add to it.
    for (const {what, map} of [
      {what: 'a map it reads', map: paddedMap(kMaxFileBytes)},
      {what: 'a map it stops at, which the page then checks', map: Buffer.alloc(kMaxFileBytes, '7')},
    ]) {
      test(`restarts on the largest files take no more memory: ${what}`, async () => {
        let first = null;
        for (let i = 0; i < 5; ++i) {
          await restartedBy(() => drop([{name: 'map1.map', bytes: map}]));
          if (map[0] === 0x37) await answerReport();
          await restartedBy(() => page.click('#restart'));
          const {memoryBytes} = await stats();
          assert.ok(memoryBytes > 0);
          if (first === null) first = memoryBytes;
          assert.equal(memoryBytes, first, `after run ${i + 1}`);
        }
      });
    }
  });
});

describe('the explanation of a report', () => {
  const row = (value) => Array(50).fill(value).join(',');
  const cases = [
    {what: 'a map that ends early', files: {'map1.map': Buffer.from('1,2,1\r\n')}},
    {what: 'an item that is no number, in a map that ends early',
     files: {'map1.map': Buffer.from('1,2,x\r\n1,1\r\n')}},
    {what: 'a value too large', files: {'map1.map': Buffer.from('1,2,99999,1\r\n')}},
    {what: 'lines that end in LF alone',
     files: {'map1.map': Buffer.from((row('1') + '\n').repeat(50))}},
    {what: 'a tile file cut short', files: {'grass.nen': Buffer.from([0xfd, 0x00])}},
  ];
  after(() => restartedBy(() => page.click('#samples')));

  // Where the page says it: beside the picture, in view.
  async function expectBesideThePicture() {
    const [box, said] = await Promise.all(['#screen-box', '#explain'].map(
        (s) => page.locator(s).boundingBox()));
    const view = page.viewportSize();
    assert.ok(said.x >= box.x + box.width && said.y >= 0 && said.y + 24 <= view.height,
              `the explanation at ${JSON.stringify(said)}, the picture at ${JSON.stringify(box)}`);
  }

  for (const {what, files} of cases) {
    test(`gives what tiledemo-assets check says, beside the picture, from the moment the ` +
         `report's prompt waits: ${what}`, async () => {
      await restartedBy(() => page.click('#samples'));
      await restartedBy(() => drop(Object.entries(files).map(([name, bytes]) => ({name, bytes}))));
      // The report is on the picture and its prompt waits for a key: the page explains it
      // already, and no longer says that the program runs.
      await page.waitForFunction(() => document.getElementById('explain').textContent !== '');
      assert.ok((await stats()).running, 'the prompt waits for its key');
      const status = await page.textContent('#status');
      assert.match(status, /error report/);
      assert.doesNotMatch(status, /Running/);
      assert.match(await page.textContent('#output'), /Hit any key to return to system/);
      const explain = await page.textContent('#explain');
      const [name] = Object.keys(files);
      const lines = web.checkLines(web.filesFolder(files)).filter((l) => l.startsWith(name + ': '));
      const failure = lines.find((l) => !l.startsWith(name + ': warning: '));
      assert.ok(failure, lines.join('\n'));
      if (name === 'map1.map') assert.match(failure, /item [\d,]+ \(column \d+, row \d+\) at byte [\d,]+/);
      assert.ok(explain.startsWith(`tiledemo: ${name} in the page's files: ` +
                                   failure.slice(name.length + 2)),
                `the page says:\n${explain}\ncheck says:\n${lines.join('\n')}`);
      for (const warning of lines.filter((l) => l !== failure)) {
        assert.ok(explain.includes(warning), `${warning}\nis not in:\n${explain}`);
      }
      await expectBesideThePicture();
      // The key ends the program; the explanation stays.
      await answerReport();
      assert.match(await page.textContent('#status'), /error report/);
      assert.equal(await page.textContent('#explain'), explain);
      await expectBesideThePicture();
    });
  }
});

describe('buttons', () => {
  // The screenshot is the file the window's F12 writes of that screen, which is what
  // tiledemo-replay's shot FILE.png writes: the same chunks, the palette's colours and the pixel
  // aspect among them, and the same rows of palette indices. Only the compression may differ.
  const shots = [
    {what: 'a view scrolled away from the first', files: {}, options: [], show: async () => {
      await page.focus('#screen');
      await hold('ArrowRight', 300);
      await hold('ArrowDown', 200);
    }},
    {what: 'an error report waiting for its key', files: {'map1.map': Buffer.from('1,2,1\r\n')},
     options: ['--console'], show: async () => {
       await restartedBy(() => drop([{name: 'map1.map', bytes: Buffer.from('1,2,1\r\n')}]));
     }},
  ];

  for (const {what, files, options, show} of shots) {
    test(`the screenshot is the window's F12 PNG of the screen: ${what}`, async () => {
      await restartedBy(() => page.click('#samples'));
      await show();
      const [download] = await Promise.all([page.waitForEvent('download'),
                                            page.click('#screenshot')]);
      assert.match(download.suggestedFilename(), /^tiledemo-\d{4}\.png$/);
      const png = fs.readFileSync(await download.path());
      // Nothing moves without a key: the screen now is the one saved.
      const {rgb, script} = await web.readScreen(page);
      const saved = web.pngContents(png);
      const expected = web.pngContents(web.replayPng(web.filesFolder(files), script, options));
      assert.deepEqual(saved.types, expected.types);
      assert.deepEqual(saved.types, ['IHDR', 'PLTE', 'pHYs', 'IDAT', 'IEND']);
      for (const type of expected.types.filter((t) => t !== 'IDAT')) {
        assert.ok(saved.data[type].equals(expected.data[type]),
                  `${type}: ${saved.data[type].toString('hex')}\n` +
                  `F12's: ${expected.data[type].toString('hex')}`);
      }
      assert.ok(saved.rows.equals(expected.rows), 'the rows differ after:\n' + script);
      // And it is the picture the page shows.
      const shown = Buffer.alloc(320 * 200 * 3);
      for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 320; ++x) {
          const index = saved.rows[y * 321 + 1 + x];
          saved.data.PLTE.copy(shown, (y * 320 + x) * 3, index * 3, index * 3 + 3);
        }
      }
      assert.equal(web.frameDifference(shown, rgb), null);
      await restartedBy(() => page.click('#samples'));
    });
  }

  test('the saved key script is the session\'s', async () => {
    await page.focus('#screen');
    await hold('ArrowDown', 200);
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.click('#save-script')]);
    const text = fs.readFileSync(await download.path(), 'utf8');
    const script = await page.evaluate(() => tiledemoPage.sessionScript());
    assert.ok(text.endsWith(script) && script.includes('bytes E0 50'), text);
  });
});

describe('the layout', () => {
  const views = [
    {name: 'a desktop window', width: 1280, height: 800, touch: false},
    {name: 'a phone held sideways', width: 844, height: 390, touch: true},
    {name: 'a phone held upright', width: 390, height: 844, touch: true},
  ];
  let cdp;
  before(async () => {
    cdp = await browser.context.newCDPSession(page);
  });
  after(async () => {
    await cdp.send('Emulation.setEmulatedMedia', {features: []});
    await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: false});
    await cdp.detach();
    await page.setViewportSize({width: 1024, height: 768});
  });

  // A screen of the size, with touch and a coarse pointer alone on a phone.
  async function useView(view) {
    await page.setViewportSize({width: view.width, height: view.height});
    await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: view.touch, maxTouchPoints: 1});
    await cdp.send('Emulation.setEmulatedMedia', {features: view.touch
        ? [{name: 'pointer', value: 'coarse'}, {name: 'hover', value: 'none'}] : []});
    await page.evaluate(() => window.scrollTo(0, 0));
    await web.sleep(200);  // the picture is fitted as the page's size changes
  }

  for (const view of views) {
    test(`on ${view.name}, ${view.width} x ${view.height}, the picture` +
         `${view.touch ? ' and the touch keys fit' : ' fits'} the screen`, async () => {
      await useView(view);
      const found = await page.evaluate(() => {
        const rect = (e) => {
          const r = e.getBoundingClientRect();
          return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
        };
        return {
          screen: rect(document.getElementById('screen')),
          keys: [...document.querySelectorAll('#touch-keys button')]
                    .filter((b) => b.offsetParent !== null).map(rect),
          ratio: window.devicePixelRatio,
        };
      });
      assert.equal(found.keys.length, view.touch ? 5 : 0, 'the touch keys show on a touch screen');
      for (const r of [found.screen, ...found.keys]) {
        assert.ok(r.left >= 0 && r.top >= 0 && r.right <= view.width && r.bottom <= view.height,
                  `${JSON.stringify(r)} is not inside the ${view.width} x ${view.height} screen`);
      }
      const w = (found.screen.right - found.screen.left) * found.ratio;
      const h = (found.screen.bottom - found.screen.top) * found.ratio;
      assert.ok(w % 320 === 0 && h % 240 === 0 && w / 320 === h / 240,
                `the picture is ${w} x ${h} pixels`);
    });
  }

  // A mouse gives the keyboard to the picture and takes it back with clicks; on a touch screen
  // there is no click to speak of and the keyboard is the touch keys, which never take the
  // focus.
  for (const view of views) {
    test(`on ${view.name} the words about the keyboard are ` +
         `${view.touch ? 'about the touch keys' : 'about clicks'}`, async () => {
      await useView(view);
      const said = () => page.evaluate(() => [...document.querySelectorAll('#focus > *')]
          .filter((e) => e.checkVisibility({visibilityProperty: true}))
          .map((e) => e.textContent.replace(/\s+/g, ' ').trim()).join(' '));
      await page.focus('#screen');
      const focused = await said();
      await page.evaluate(() => document.getElementById('restart').focus());
      const unfocused = await said();
      await page.focus('#screen');
      if (view.touch) {
        for (const words of [focused, unfocused]) {
          assert.doesNotMatch(words, /click/i);
          assert.match(words, /buttons/);
        }
      } else {
        assert.match(focused, /click outside the picture to give it back to the page/);
        assert.match(unfocused, /Click the picture to give the viewer the keyboard/);
        assert.doesNotMatch(focused + unfocused, /buttons/);
      }
    });
  }

  test('the fullscreen button takes the page fullscreen and back; the picture keeps the keys',
       async () => {
         // The button's label follows the browser's fullscreenchange event, which comes after
         // document.fullscreenElement has changed: each step waits for the label as well.
         const labelIs = (want) => document.getElementById('fullscreen').textContent === want;
         await page.click('#fullscreen');
         await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
         await page.waitForFunction(labelIs, 'Leave fullscreen');
         assert.equal(await focusedId(), 'screen');
         await page.click('#fullscreen');
         await page.waitForFunction(() => document.fullscreenElement === null);
         await page.waitForFunction(labelIs, 'Fullscreen');
         assert.equal(await focusedId(), 'screen');
       });
});

describe('the map painter', () => {
  // The sample map's codes, the cell in column c and row r at c + 50 * r: its file's line c is
  // column c.
  const sampleCodes = () => {
    const lines = fs.readFileSync(path.join(web.dataDir, 'map1.map'), 'latin1').split('\r\n');
    const codes = [];
    for (let r = 0; r < 50; ++r) {
      for (let c = 0; c < 50; ++c) codes[c + 50 * r] = Number(lines[c].split(',')[r]);
    }
    return codes;
  };
  // map1.map as tiledemo-assets csv2map makes it of `codes`, as they look on screen.
  const csv2map = (codes) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiledemo-csv-'));
    let csv = '';
    for (let r = 0; r < 50; ++r) csv += codes.slice(50 * r, 50 * r + 50).join(',') + '\n';
    fs.writeFileSync(path.join(dir, 'in.csv'), csv);
    const run = spawnSync(web.assetsPath, ['csv2map', '--codes', 'in.csv', 'out.map'], {cwd: dir});
    assert.equal(run.status, 0, String(run.stderr));
    return fs.readFileSync(path.join(dir, 'out.map'));
  };
  const downloadMap = async () => {
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.click('#download-map')]);
    assert.equal(download.suggestedFilename(), 'map1.map');
    return fs.readFileSync(await download.path());
  };
  const box = () => page.locator('#map').boundingBox();
  // The middle of the map's cell (c, r) on the page: the c-th fiftieth across, r-th down.
  const cell = (b, c, r) => ({x: b.x + b.width * (c + 0.5) / 50, y: b.y + b.height * (r + 0.5) / 50});
  const accept = (dialog) => dialog.accept();
  // Does `action`, which starts the program again, and waits until the painters have the files
  // the new run read: the program reads the map and the tiles one after the other, and the page
  // has the thread between them.
  const painting = async (action) => {
    await restartedBy(action);
    await page.waitForFunction(() => tiledemoStudio.ready());
  };

  before(async () => {
    page.on('dialog', accept);
    await page.setViewportSize({width: 1280, height: 800});
    await painting(() => page.click('#samples'));
  });
  after(async () => {
    await painting(() => page.click('#samples'));
    page.off('dialog', accept);
  });

  test('is in view beside the picture on a desktop, its controls named', async () => {
    for (const selector of ['#map', '#brushes', '#tile-grass', '#tile-water', '#palette', '#tools',
                            '#undo', '#redo', '#download-map', '#download-grass',
                            '#download-water', '#palette-help']) {
      const b = await page.locator(selector).boundingBox();
      assert.ok(b && b.y >= 0 && b.y + b.height <= 800 && b.x + b.width <= 1280, selector);
    }
    const named = {
      application: ['Map', 'Grass tile', 'Water tile', 'Palette'],
      radio: ['Grass', 'Water', 'Empty', 'Paint', 'Fill', 'Pick'],
      button: ['Undo', 'Redo', 'Download map1.map', 'Download grass.nen', 'Download water.nen'],
    };
    for (const [role, names] of Object.entries(named)) {
      for (const name of names) {
        assert.equal(await page.getByRole(role, {name, exact: true}).count(), 1, name);
      }
    }
  });

  test('a click, a drag and the keyboard paint what csv2map writes, and the picture is the ' +
       'replay\'s frame of it', async () => {
    const codes = sampleCodes();
    const b = await box();
    // Water at (2, 2) by a click.
    await page.getByRole('radio', {name: 'Water', exact: true}).check();
    let at = cell(b, 2, 2);
    await painting(() => page.mouse.click(at.x, at.y));
    codes[2 + 50 * 2] = 2;
    // Grass across the first lake's row 12, columns 9 to 19, by one drag.
    await page.getByRole('radio', {name: 'Grass', exact: true}).check();
    await painting(async () => {
      at = cell(b, 9, 12);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      at = cell(b, 19, 12);
      await page.mouse.move(at.x, at.y, {steps: 4});
      await page.mouse.up();
    });
    for (let c = 9; c <= 19; ++c) codes[c + 50 * 12] = 1;
    // Empty at (3, 1) by the keyboard: Home, three to the right, one down, Space.
    await page.getByRole('radio', {name: 'Empty', exact: true}).check();
    await page.focus('#map');
    await page.keyboard.press('Home');
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowDown']) {
      await page.keyboard.press(key);
    }
    assert.match(await page.textContent('#studio-cursor'), /^Column 3, row 1: grass/);
    await painting(() => page.keyboard.press('Space'));
    codes[3 + 50 * 1] = 0;

    const bytes = await downloadMap();
    assert.ok(bytes.equals(csv2map(codes)), 'the downloaded map1.map is csv2map\'s');
    await page.waitForFunction(() => tiledemoPage.stats().runFrames > 0);
    await expectReplayFrame(web.filesFolder({'map1.map': bytes}));
  });

  test('a dropped map is painted on from as the program read it, and Undo gives back its own ' +
       'bytes', async () => {
    // Grass with water in column 7, written with spaces and no line ends, as the program also
    // reads a map.
    const codes = Array.from({length: 2500}, (_, i) => (i % 50 === 7 ? 2 : 1));
    const items = [];
    for (let c = 0; c < 50; ++c) for (let r = 0; r < 50; ++r) items.push(codes[c + 50 * r]);
    const dropped = Buffer.from(items.join(' ') + ' ');
    await painting(() => drop([{name: 'map1.map', bytes: dropped}]));
    const b = await box();
    await page.getByRole('radio', {name: 'Empty', exact: true}).check();
    const at = cell(b, 20, 5);
    await painting(() => page.mouse.click(at.x, at.y));
    codes[20 + 50 * 5] = 0;
    assert.ok((await downloadMap()).equals(csv2map(codes)));
    await painting(() => page.click('#undo'));
    assert.ok((await downloadMap()).equals(dropped), 'Undo gives back the dropped bytes');
    await painting(() => page.click('#samples'));
  });

  test('a key held on the picture goes on scrolling through edits made with the mouse',
       async () => {
    const b = await box();
    await page.getByRole('radio', {name: 'Water', exact: true}).check();
    await page.focus('#screen');
    await page.keyboard.down('ArrowDown');
    try {
      await web.sleep(200);
      const at = cell(b, 40, 3);
      await painting(() => page.mouse.click(at.x, at.y));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      const first = (await web.readScreen(page)).rgb;
      await web.sleep(300);
      const later = (await web.readScreen(page)).rgb;
      assert.ok(!first.equals(later), 'the view stood still after the edit');
    } finally {
      await page.keyboard.up('ArrowDown');
    }
    await painting(() => page.click('#undo'));
  });

  test('the tiles take a colour picked from the palette or from a tile, painted, filled or by ' +
       'the keyboard, as png2nen writes them, and the picture is the replay\'s', async () => {
    const tile = (name) => [...fs.readFileSync(path.join(web.dataDir, name)).subarray(11)];
    const grass = tile('grass.nen'), water = tile('water.nen');
    // The palette's entry 40 (VGA red) by a click, then the grass tile's pixel (3, 4) painted.
    const swatch = async (index) => {
      const b = await page.locator('#palette').boundingBox();
      await page.mouse.click(b.x + b.width * ((index % 16) + 0.5) / 16,
                             b.y + b.height * (Math.floor(index / 16) + 0.5) / 16);
    };
    const pixel = async (id, x, y) => {
      const b = await page.locator(id).boundingBox();
      return {x: b.x + b.width * (x + 0.5) / 16, y: b.y + b.height * (y + 0.5) / 16};
    };
    await swatch(40);
    assert.match(await page.textContent('#studio-cursor'), /Colour 40\b/);
    await page.getByRole('radio', {name: 'Paint', exact: true}).check();
    let at = await pixel('#tile-grass', 3, 4);
    await painting(() => page.mouse.click(at.x, at.y));
    grass[4 * 16 + 3] = 40;
    // Fill from the water tile's pixel (0, 0): its colour's pixels joined to it, across and down.
    await page.getByRole('radio', {name: 'Fill', exact: true}).check();
    at = await pixel('#tile-water', 0, 0);
    await painting(() => page.mouse.click(at.x, at.y));
    const from = water[0];
    for (const stack = [0]; stack.length;) {
      const i = stack.pop();
      if (water[i] !== from) continue;
      water[i] = 40;
      const x = i % 16, y = Math.floor(i / 16);
      if (x > 0) stack.push(i - 1);
      if (x < 15) stack.push(i + 1);
      if (y > 0) stack.push(i - 16);
      if (y < 15) stack.push(i + 16);
    }
    // The grass tile's own colour at (8, 8) picked, and painted at (0, 0) by the keyboard.
    await page.getByRole('radio', {name: 'Pick', exact: true}).check();
    at = await pixel('#tile-grass', 8, 8);
    await page.mouse.click(at.x, at.y);
    assert.match(await page.textContent('#studio-cursor'), new RegExp(`Colour ${grass[8 * 16 + 8]}\\b`));
    await page.getByRole('radio', {name: 'Paint', exact: true}).check();
    await page.focus('#tile-grass');
    await page.keyboard.press('Home');
    if (grass[0] !== grass[8 * 16 + 8]) {
      await painting(() => page.keyboard.press('Space'));
      grass[0] = grass[8 * 16 + 8];
    }
    // The palette by the keyboard: Home, then two to the right, is colour 2.
    await page.focus('#palette');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('#studio-cursor'), /Colour 2\b/);

    const download = async (id) => {
      const [d] = await Promise.all([page.waitForEvent('download'), page.click(id)]);
      return fs.readFileSync(await d.path());
    };
    const files = {'map1.map': await download('#download-map'),
                   'grass.nen': await download('#download-grass'),
                   'water.nen': await download('#download-water')};
    const dir = web.filesFolder(files);
    for (const [name, pixels] of [['grass.nen', grass], ['water.nen', water]]) {
      assert.deepEqual([...files[name].subarray(11)], pixels, name);
      // png2nen of the tile's own PNG writes the same bytes.
      for (const args of [['nen2png', name, 'tile.png'], ['png2nen', 'tile.png', 'again.nen']]) {
        const run = spawnSync(web.assetsPath, args, {cwd: dir});
        assert.equal(run.status, 0, String(run.stderr));
      }
      assert.ok(fs.readFileSync(path.join(dir, 'again.nen')).equals(files[name]), name);
    }
    await page.waitForFunction(() => tiledemoPage.stats().runFrames > 0);
    await expectReplayFrame(dir);
  });

  // What axe-core finds wrong with the page as it stands, as one line each.
  const violations = async () => (await new AxeBuilder({page}).analyze()).violations.map(
      (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);

  test('axe-core finds nothing wrong with the page and its painters, on a desktop', async () => {
    assert.deepEqual(await violations(), []);
  });

  for (const view of [{width: 390, height: 844}, {width: 844, height: 390}]) {
    test(`on a phone ${view.width} x ${view.height} the painters fit its width, a touch paints ` +
         'and the picture stays in view, and axe-core finds nothing wrong', async () => {
      const cdp = await browser.context.newCDPSession(page);
      await page.setViewportSize(view);
      await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
      await cdp.send('Emulation.setEmulatedMedia', {
        features: [{name: 'pointer', value: 'coarse'}, {name: 'hover', value: 'none'}],
      });
      try {
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
                  'no sideways scroll');
        for (const id of ['#map', '#brushes', '#tiles', '#tools']) {
          const b = await page.locator(id).boundingBox();
          assert.ok(b.x >= 0 && b.x + b.width <= view.width, `${id} fits the width`);
        }
        // A touch on a cell paints it: water on the first cell of row 0 that is not water.
        const before = await downloadMap();
        await page.getByRole('radio', {name: 'Water', exact: true}).check();
        // The map at the bottom of the screen, below the picture that stays at the top.
        await page.evaluate(() => document.getElementById('map').scrollIntoView({block: 'end'}));
        const columns = before.toString('latin1').split('\r\n');
        const c = [...Array(50).keys()].find((k) => columns[k].split(',')[0] !== '2');
        const at = cell(await box(), c, 0);
        await painting(async () => {
          await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at]});
          await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        });
        const after = await downloadMap();
        assert.ok(!after.equals(before), 'the touch painted the map');
        // The picture, or part of it, is still on the screen while the map is painted.
        const screen = await page.locator('#screen').boundingBox();
        assert.ok(screen.y + screen.height > 0 && screen.y < view.height,
                  `the picture at ${JSON.stringify(screen)}`);
        assert.deepEqual(await violations(), []);
        await painting(() => page.click('#undo'));
      } finally {
        await cdp.send('Emulation.setEmulatedMedia', {features: []});
        await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: false});
        await cdp.detach();
        await page.setViewportSize({width: 1280, height: 800});
      }
    });
  }

  test('the share link opens the same files and frame in another browser, and is short',
       async () => {
    const download = async (on, id) => {
      const [d] = await Promise.all([on.waitForEvent('download'), on.click(id)]);
      return fs.readFileSync(await d.path());
    };
    const ids = ['#download-map', '#download-grass', '#download-water'];
    const here = [];
    for (const id of ids) here.push(await download(page, id));
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('link').value !== '');
    const address = await page.inputValue('#link');
    assert.equal(await page.getByRole('textbox', {name: 'Link', exact: true}).count(), 1);
    // The sample map with edited tiles (the tests before painted both).
    assert.ok(address.length <= 2000, `${address.length} characters`);

    // Another browser, with a profile of its own: nothing of this page's kept work in it.
    const other = await web.launch();
    try {
      const there = await other.context.newPage();
      await there.goto(address);
      await there.waitForFunction(() => tiledemoPage.stats().runFrames > 0 &&
                                        tiledemoPage.userFile('water.nen') !== null);
      await there.waitForFunction(() => tiledemoPage.stats().runs > 1 &&
                                        tiledemoPage.stats().runFrames > 0 &&
                                        tiledemoStudio.ready());
      for (let i = 0; i < ids.length; ++i) {
        assert.ok((await download(there, ids[i])).equals(here[i]), ids[i]);
      }
      assert.ok(!there.url().includes('#'), 'the address keeps no files once they are taken');
    } finally {
      await other.close();
    }
  });

  test('undo and redo give back the exact bytes, and a reload keeps the work', async () => {
    const before = await downloadMap();
    const b = await box();
    const at = cell(b, 30, 5);
    await page.getByRole('radio', {name: 'Water', exact: true}).check();
    await painting(() => page.mouse.click(at.x, at.y));
    const edited = await downloadMap();
    assert.ok(!edited.equals(before));
    await painting(() => page.click('#undo'));
    assert.ok((await downloadMap()).equals(before), 'Undo');
    await painting(() => page.click('#redo'));
    assert.ok((await downloadMap()).equals(edited), 'Redo');
    await page.focus('#map');
    await painting(() => page.keyboard.press('Control+z'));
    assert.ok((await downloadMap()).equals(before), 'Ctrl+Z');
    await painting(() => page.keyboard.press('Control+Shift+z'));
    assert.ok((await downloadMap()).equals(edited), 'Ctrl+Shift+Z');

    // The tiles painted before are kept too.
    const tiles = async () => {
      const files = {};
      for (const name of ['grass', 'water']) {
        const [d] = await Promise.all([page.waitForEvent('download'),
                                       page.click('#download-' + name)]);
        files[name + '.nen'] = fs.readFileSync(await d.path());
      }
      return files;
    };
    const painted = await tiles();
    await page.reload();
    await page.waitForFunction(() => tiledemoPage.stats().runFrames > 0);
    // The program reads the map and the tiles one after the other, and the page has the thread
    // between them.
    await page.waitForFunction(() => tiledemoStudio.ready());
    // (What the program reads, rather than downloads: right after a reload the browser lets a
    // page start one download, not three in a row.)
    const kept = await page.evaluate(() => ['map1.map', 'grass.nen', 'water.nen'].map(
        (name) => Array.from(tiledemoPage.userFile(name)?.bytes || [])));
    assert.deepEqual(kept, [edited, painted['grass.nen'], painted['water.nen']].map((b) => [...b]),
                     'the files after a reload');
    await expectReplayFrame(web.filesFolder({'map1.map': edited, ...painted}));
  });
});

describe('the page', () => {
  test('comes with its policy as a header too, which no other page may frame', async () => {
    const html = fs.readFileSync(path.join(web.webPage, 'index.html'), 'utf8');
    const meta = /http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(html)[1];
    const policy = meta.replace(/;\s*$/, '') + '; frame-ancestors \'none\'';
    for (const file of ['index.html', 'page.js', 'page.css', 'studio.js', 'tiledemo.js',
                        'tiledemo.wasm']) {
      const response = await fetch(`${server.origin}/${file}`);
      assert.equal(response.status, 200, file);
      assert.equal(response.headers.get('content-security-policy'), policy, file);
      assert.equal(response.headers.get('x-content-type-options'), 'nosniff', file);
    }
    const other = await browser.context.newPage();
    try {
      await other.setContent(`<iframe src="${server.origin}/index.html"></iframe>`);
      const frame = await (await other.$('iframe')).contentFrame();
      await frame.waitForLoadState('load');
      const seen = await frame.evaluate(() => typeof tiledemoPage).catch(() => 'refused');
      assert.notEqual(seen, 'object', 'the page ran in another page\'s frame');
    } finally {
      await other.close();
    }
  });

  test('asks nothing of any origin but its own', () => {
    assert.ok(requests.length > 0);
    const foreign = requests.filter((u) => !u.startsWith(server.origin + '/') &&
                                           !u.startsWith('data:') && !u.startsWith('blob:'));
    assert.deepEqual(foreign, []);
  });

  test('reported no script errors', () => {
    assert.deepEqual(problems, []);
  });
});
