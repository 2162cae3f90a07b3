// Page load to the first picture on the canvas, in headless Chromium, beside
// the native window's exec to the same key wait, alternating round by round
// so that both see the same load on the machine. The page: a fresh browser
// context each time (nothing cached, the wasm compiled anew), from the
// navigation's start to the frame of the first key wait. The window: from
// exec to its first key wait's snapshot appearing (the frame the window
// shows there is handed over right after the snapshot is written). Each
// further URL (another build of the page) is measured in the same rounds.
// Prints one line a round and the medians, in milliseconds.
//   node bench/web_first_picture.js RUNS PIXVU BMP URL [URL...]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { chromium } = require(path.join(__dirname, '..', 'web', 'tests', 'node_modules', 'playwright-core'));

async function pageMs(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.pixvuPage && window.pixvuPage.firstPictureMs !== null, null,
    { timeout: 30000 });
  const ms = await page.evaluate(() => window.pixvuPage.firstPictureMs);
  await context.close();
  return ms;
}

function nativeMs(pixvu, bmp) {
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'pixvu-first-'));
  const first = path.join(shots, '0001.png');
  const start = process.hrtime.bigint();
  const child = spawn(pixvu, ['--display=window', '--scale=1', '--snapshot=' + shots, bmp], { stdio: 'ignore' });
  let ended = false;
  child.on('exit', () => { ended = true; });
  return new Promise((resolve, reject) => {
    const look = () => {
      if (fs.existsSync(first)) {
        const ms = Number(process.hrtime.bigint() - start) / 1e6;
        child.kill();
        child.on('close', () => { fs.rmSync(shots, { recursive: true, force: true }); resolve(ms); });
        if (ended) { fs.rmSync(shots, { recursive: true, force: true }); resolve(ms); }
      } else if (ended) {
        reject(new Error('the window run ended without a key wait'));
      } else {
        setImmediate(look);
      }
    };
    look();
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const [runs, pixvu, bmp, ...urls] = process.argv.slice(2);
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
  await pageMs(browser, urls[0]);  // the browser's own first start, not the page's
  const pages = urls.map(() => []);
  const natives = [];
  for (let round = 1; round <= Number(runs); round++) {
    const line = [];
    for (let i = 0; i < urls.length; i++) {
      pages[i].push(await pageMs(browser, urls[i]));
      line.push(pages[i].at(-1).toFixed(1));
    }
    natives.push(await nativeMs(pixvu, bmp));
    const native = natives.at(-1);
    console.log(`round ${round}: page ${line.join(' / ')} ms, window ${native.toFixed(1)} ms, ratio ` +
      pages.map((p) => (p.at(-1) / native).toFixed(2)).join(' / '));
  }
  await browser.close();
  const n = median(natives);
  for (let i = 0; i < urls.length; i++) {
    const ratios = pages[i].map((p, k) => p / natives[k]);
    console.log(`${urls[i]}: page median ${median(pages[i]).toFixed(1)} ms, window median ${n.toFixed(1)} ms, ` +
      `ratio of medians ${(median(pages[i]) / n).toFixed(2)}, worst round ${Math.max(...ratios).toFixed(2)} (limit 2.5)`);
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
