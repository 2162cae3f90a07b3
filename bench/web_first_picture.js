// Page load to the first picture on the canvas, in headless Chromium: a
// fresh browser context each time (nothing cached, the wasm compiled anew),
// from the navigation's start to the frame of the first key wait. Prints one median in milliseconds.
//   node bench/web_first_picture.js URL RUNS
'use strict';
const path = require('node:path');
const { chromium } = require(path.join(__dirname, '..', 'web', 'tests', 'node_modules', 'playwright-core'));

(async () => {
  const [url, runs = '7'] = process.argv.slice(2);
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
  const times = [];
  for (let i = 0; i < Number(runs); i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.pixvuPage && window.pixvuPage.firstPictureMs !== null, null,
      { timeout: 30000 });
    times.push(await page.evaluate(() => window.pixvuPage.firstPictureMs));
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  console.log(times[Math.floor(times.length / 2)].toFixed(1));
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
