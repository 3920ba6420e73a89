// Takes pictures of the page as a user sees it, for a person to look at: a desktop window and a
// phone held either way (with touch), the program running and after a map it stops at.
//   node screenshots.mjs OUT_DIR      (after scripts/web --build)
import fs from 'node:fs';
import path from 'node:path';

import * as web from './support.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node screenshots.mjs OUT_DIR');
  process.exit(64);
}
fs.mkdirSync(out, {recursive: true});

const views = [
  {name: 'desktop-1280x800', width: 1280, height: 800, touch: false},
  {name: 'phone-844x390', width: 844, height: 390, touch: true},
  {name: 'phone-390x844', width: 390, height: 844, touch: true},
];
const badMap = [...Buffer.from('1,2,x\r\n1,1\r\n')];

const server = await web.serve();
const browser = await web.launch();
try {
  for (const view of views) {
    const page = await browser.context.newPage();
    await page.setViewportSize({width: view.width, height: view.height});
    if (view.touch) {
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
      await cdp.send('Emulation.setEmulatedMedia', {
        features: [{name: 'pointer', value: 'coarse'}, {name: 'hover', value: 'none'}],
      });
    }
    await page.goto(server.origin + '/index.html');
    await page.waitForFunction(() => tiledemoPage.stats().frames > 0);
    await page.screenshot({path: path.join(out, view.name + '-running.png')});
    const runs = await page.evaluate(() => tiledemoPage.stats().runs);
    await page.evaluate((bytes) => {
      const t = new DataTransfer();
      t.items.add(new File([new Uint8Array(bytes)], 'map1.map'));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true}));
    }, badMap);
    await page.waitForFunction((n) => tiledemoPage.stats().runs > n, runs);
    await web.sleep(300);
    await page.focus('#screen');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => !tiledemoPage.stats().running);
    await page.screenshot({path: path.join(out, view.name + '-report.png')});
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
