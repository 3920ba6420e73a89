// The page in headless Chromium: its frames are tiledemo-replay's frames of the same key script,
// pixel for pixel; its keys stay the program's while the canvas has the focus and never scroll
// the page; Esc, the buttons and dropped files do what the page says; and it asks nothing of any
// origin but its own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {after, before, describe, test} from 'node:test';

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
         await page.keyboard.press('PageDown');
         await page.waitForFunction(() => window.scrollY > 0);
         await page.evaluate(() => {
           document.getElementById('tall').remove();
           window.scrollTo(0, 0);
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

  async function drop(files) {
    const transfer = await page.evaluateHandle((list) => {
      const t = new DataTransfer();
      for (const f of list) t.items.add(new File([new Uint8Array(f.bytes)], f.name));
      return t;
    }, files.map((f) => ({name: f.name, bytes: [...f.bytes]})));
    await page.dispatchEvent('#screen-box', 'drop', {dataTransfer: transfer});
  }

  test('a dropped map with an error shows the program\'s report, and the page explains it',
       async () => {
         await restartedBy(() => drop([{name: 'MAP1.MAP', bytes: badMap},
                                       {name: 'notes.txt', bytes: Buffer.from('x')}]));
         assert.match(await page.textContent('#files'), /Not taken.*notes\.txt/);
         // The report and its prompt on the canvas, as the replay draws them on the console.
         await expectReplayFrame(web.filesFolder({'map1.map': badMap}), ['--console']);
         await page.focus('#screen');
         await page.keyboard.press('Space');
         await page.waitForFunction(() => !tiledemoPage.stats().running);
         assert.match(await page.textContent('#status'), /error report/);
         assert.match(await page.textContent('#output'),
                      /in module TILEDEMO at address [0-9A-F]{4}:[0-9A-F]{4}/);
         assert.match(await page.textContent('#explain'), /MAP1\.MAP/);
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
});

describe('buttons', () => {
  test('the screenshot is the 320 x 200 screen as a PNG', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.click('#screenshot')]);
    assert.match(download.suggestedFilename(), /^tiledemo-\d{4}\.png$/);
    const png = fs.readFileSync(await download.path());
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.equal(png.readUInt32BE(16), 320);
    assert.equal(png.readUInt32BE(20), 200);
  });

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

describe('the page', () => {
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
