// The page in headless Chromium against the native build: the same run on
// the same files gives the same screens (pixel for pixel), transcript and
// exit code. Run by scripts/test-web.sh, which builds both and says where:
//   PIXVU_SITE     the page's folder (build-web/site)
//   PIXVU_NATIVE   the native pixvu
//   PIXVU_SAMPLES  the sample pictures (build/samples)
//   CHROMIUM       the system's Chromium
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const SITE = requiredEnv('PIXVU_SITE');
const NATIVE = requiredEnv('PIXVU_NATIVE');
const SAMPLES = requiredEnv('PIXVU_SAMPLES');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(name + ' is not set: run scripts/test-web.sh');
  return value;
}

// --- PNG, as far as the two encoders write it ------------------------------

function readPng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  const ihdr = chunks.find((c) => c.type === 'IHDR').data;
  const png = {
    width: ihdr.readUInt32BE(0),
    height: ihdr.readUInt32BE(4),
    depth: ihdr[8],
    colourType: ihdr[9],
    chunkTypes: [...new Set(chunks.map((c) => c.type))],
    palette: chunks.find((c) => c.type === 'PLTE')?.data,
  };
  png.raw = zlib.inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  png.rgb = unpack(png);
  return png;
}

// 8-bit RGB rows, the row filters undone.
function unpack(png) {
  const { width, height, depth, colourType, raw, palette } = png;
  const rgb = Buffer.alloc(width * height * 3);
  const stride = colourType === 2 ? width * 3 : Math.ceil((width * depth) / 8);
  const left = colourType === 2 ? 3 : Math.max(1, depth >> 3);
  let above = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const start = y * (stride + 1);
    const filter = raw[start];
    const line = Buffer.from(raw.subarray(start + 1, start + 1 + stride));
    for (let i = 0; i < stride; i++) {
      const a = i >= left ? line[i - left] : 0;
      const b = above[i];
      const c = i >= left ? above[i - left] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      assert.ok(predictor !== undefined, 'row filter ' + filter);
      line[i] = (line[i] + predictor) & 0xff;
    }
    above = line;
    for (let x = 0; x < width; x++) {
      const out = (y * width + x) * 3;
      if (colourType === 2) {
        line.copy(rgb, out, x * 3, x * 3 + 3);
      } else {
        const bit = x * depth;
        const index = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgb, out, index * 3, index * 3 + 3);
      }
    }
  }
  return rgb;
}

// --- the native build --------------------------------------------------------

// Its run in display mode none: each key wait reads one byte of `keys`.
function nativeRun(folder, args, keys, options = []) {
  const snapshots = fs.mkdtempSync(path.join(os.tmpdir(), 'pixvu-native-'));
  const result = spawnSync(NATIVE, ['--display=none', '--snapshot=' + snapshots, ...options, '--', ...args], {
    cwd: folder,
    input: Buffer.from(keys),
  });
  const names = fs.readdirSync(snapshots).sort();
  const screens = names.filter((n) => n !== 'exit.png').map((n) => fs.readFileSync(path.join(snapshots, n)));
  const exit = names.includes('exit.png') ? fs.readFileSync(path.join(snapshots, 'exit.png')) : null;
  fs.rmSync(snapshots, { recursive: true });
  return { code: result.status, transcript: result.stdout.toString('utf8'), screens, exit };
}

// --- the page ---------------------------------------------------------------

let browser;
let server;
let origin;
let folder;  // served beside the page: the page's files, the samples and the fixtures

async function serve(root) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', root], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (data) => {
      seen += data;
      const match = /port (\d+)/.exec(seen);
      if (match) resolve(Number(match[1]));
    });
    child.on('exit', () => reject(new Error('the server ended: ' + seen)));
  });
  return { child, origin: 'http://127.0.0.1:' + port };
}

function bmp({ width, height, bits, palette, pixelBytes, fileSize }) {
  const colours = palette ? palette.length / 4 : 0;
  const offset = 14 + 40 + colours * 4;
  const header = Buffer.alloc(offset);
  header.write('BM', 0, 'latin1');
  header.writeUInt32LE(fileSize ?? offset + pixelBytes.length, 2);
  header.writeUInt32LE(offset, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(width, 18);
  header.writeInt32LE(height, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(bits, 28);
  header.writeUInt32LE(pixelBytes.length, 34);
  header.writeUInt32LE(colours, 46);
  if (palette) palette.copy(header, 54);
  return Buffer.concat([header, pixelBytes]);
}

function writeFixtures(dir) {
  fs.writeFileSync(path.join(dir, 'TEXT.BMP'), 'This is no bitmap.\n');
  const eight = fs.readFileSync(path.join(SAMPLES, '8BIT.BMP'));
  fs.writeFileSync(path.join(dir, 'CUT.BMP'), eight.subarray(0, Math.floor(eight.length / 3)));
  fs.writeFileSync(path.join(dir, 'HEADER.BMP'), eight.subarray(0, 30));
  // Claims 32767 x 32767 at 8 bits and holds a few rows.
  const palette = Buffer.alloc(1024);
  for (let i = 0; i < 256; i++) palette.writeUInt32LE((i << 16) | ((255 - i) << 8) | (i >> 1), i * 4);
  const rows = Buffer.alloc(32768 * 4);
  for (let i = 0; i < rows.length; i++) rows[i] = (i * 7) & 0xff;
  fs.writeFileSync(path.join(dir, 'HUGE.BMP'), bmp({ width: 32767, height: 32767, bits: 8, palette, pixelBytes: rows,
    fileSize: 0xffffffff }));
  fs.writeFileSync(path.join(dir, 'EMPTY.BMP'), Buffer.alloc(0));
}

test.before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pixvu-page-'));
  for (const name of fs.readdirSync(SITE)) fs.symlinkSync(path.join(SITE, name), path.join(folder, name));
  for (const name of fs.readdirSync(SAMPLES)) fs.copyFileSync(path.join(SAMPLES, name), path.join(folder, name));
  writeFixtures(folder);
  server = await serve(folder);
  origin = server.origin;
  // Chromium's sandbox needs user namespaces, which root does not get.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  browser = await chromium.launch({ executablePath: CHROMIUM, args });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

async function openPage(query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(origin + '/' + query);
  return { page, errors };
}

// The canvas as 8-bit RGB.
async function canvasRgb(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array((data.length / 4) * 3);
    for (let p = 0, q = 0; p < data.length; p += 4, q += 3) {
      rgb[q] = data[p];
      rgb[q + 1] = data[p + 1];
      rgb[q + 2] = data[p + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width: encoded.width, height: encoded.height, rgb: Buffer.from(encoded.base64, 'base64') };
}

async function pagePng(page) {
  const base64 = await page.evaluate(async () => {
    const bytes = await window.pixvuPage.snapshotBytes();
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.min(a.length, b.length); i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : Math.min(a.length, b.length);
}

// The canvas and the page's PNG of this moment both equal the native snapshot.
async function expectScreen(page, nativePng, what) {
  const expected = readPng(nativePng);
  const shown = await canvasRgb(page);
  assert.equal(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`, what + ': size');
  const at = firstDifference(shown.rgb, expected.rgb);
  assert.equal(at, -1, `${what}: the canvas differs at pixel ${Math.floor(at / 3)}`);
  const saved = readPng(await pagePng(page));
  assert.deepEqual([saved.depth, saved.colourType, saved.chunkTypes], [expected.depth, expected.colourType,
    expected.chunkTypes], what + ': PNG form');
  assert.ok(saved.palette === undefined ? expected.palette === undefined : saved.palette.equals(expected.palette),
    what + ': PNG palette');
  // The rows' filters are each encoder's own choice; the pixels they hold are the same.
  assert.ok(saved.rgb.equals(expected.rgb), what + ': PNG pixels');
}

// STOP pressed or Ctrl+C typed at the program's first output, which comes
// with the first file's opening, where the page gets its turn in a run
// without key waits.
function atFirstOutput(page, what) {
  return page.addInitScript((what) => {
    document.addEventListener('DOMContentLoaded', () => {
      const observer = new MutationObserver(() => {
        observer.disconnect();
        if (what === 'stop') document.getElementById('stop').click();
        else document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown',
          { key: 'c', code: 'KeyC', ctrlKey: true, bubbles: true, cancelable: true }));
      });
      observer.observe(document.getElementById('transcript'), { childList: true, characterData: true, subtree: true });
    });
  }, what);
}

const state = (page) => page.getAttribute('body', 'data-state');
const keyWaits = async (page) => Number(await page.getAttribute('body', 'data-key-waits'));

// A run from the query string, answered with `keys` one per key wait, compared
// at every key wait and at the end with the native run.
async function compareRun({ files, args = [], keys = null }) {
  const native = nativeRun(folder, [...args, ...files], keys ?? '\r'.repeat(64));
  const query = '?' + [...files.map((f) => 'file=' + encodeURIComponent(f)),
    'args=' + encodeURIComponent(args.join(' '))].join('&');
  const { page, errors } = await openPage(query);
  const what = `${args.join(' ') || 'no switches'} ${files.join(' ')}`;
  try {
    for (let i = 0; i < native.screens.length; i++) {
      await page.waitForSelector(`body[data-key-waits="${i + 1}"][data-state="waiting"]`);
      await expectScreen(page, native.screens[i], `${what}, key wait ${i + 1}`);
      await page.focus('#screen');
      const key = keys ? keys[i] : '\r';
      await page.keyboard.press(key === '\r' ? 'Enter' : key === '\x1b' ? 'Escape' : key === ' ' ? 'Space' : key);
    }
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await keyWaits(page), native.screens.length, what + ': key waits');
    assert.equal(Number(await page.getAttribute('body', 'data-exit-code')), native.code, what + ': exit code');
    assert.equal(await page.textContent('#transcript'), native.transcript, what + ': transcript');
    if (native.exit) await expectScreen(page, native.exit, what + ', at the end');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
  return native;
}

const SAMPLE_FILES = ['1BIT.BMP', '24BIT.BMP', '4BIT.BMP', '8BIT.BMP', 'LARGE.BMP', 'TILE.BMP'];

test('the samples show as in the native build, switch set by switch set', async () => {
  for (const args of [[], ['/I'], ['/T'], ['/C', '/L'], ['/V', '/I'], ['/T', '/V'], ['/S'], ['/K']]) {
    const native = await compareRun({ files: SAMPLE_FILES, args });
    assert.equal(native.code, 0);
    assert.equal(native.screens.length, args.includes('/K') ? 0 : SAMPLE_FILES.length);
  }
});

test('bad, cut, huge and empty files give what the native build gives', async () => {
  const native = await compareRun({ files: ['TEXT.BMP', 'CUT.BMP', 'HEADER.BMP', 'HUGE.BMP', 'EMPTY.BMP'],
    args: ['/I'] });
  assert.match(native.transcript, /このファイルはビットマップファイルではありません\. - TEXT\.BMP/);
});

test('a missing file gives the native message', async () => {
  // NOPE.BMP is no file beside the page: it goes in as an argument alone.
  const native = await compareRun({ files: ['8BIT.BMP'], args: ['NOPE.BMP'] });
  assert.match(native.transcript, /ファイルが見つかりません\. - NOPE\.BMP/);
});

test('Esc, Space and letters answer the key waits as Enter does', async () => {
  await compareRun({ files: ['1BIT.BMP', '4BIT.BMP', '8BIT.BMP', 'TILE.BMP'], keys: ['\x1b', ' ', 'q', 'Z'] });
});

test("the PC-98's own keys type what the window types: f\u00b71 two bytes for two key waits, the cursor keys one", async () => {
  const files = ['1BIT.BMP', '4BIT.BMP', '8BIT.BMP', 'TILE.BMP'];
  const native = nativeRun(folder, files, '\x1bS\r\x0b');  // f·1 is ESC S
  assert.equal(native.screens.length, 4);
  const { page, errors } = await openPage('?' + files.map((f) => 'file=' + f).join('&'));
  try {
    await page.waitForSelector('body[data-key-waits="1"][data-state="waiting"]');
    await page.focus('#screen');
    await page.keyboard.press('F1');
    await page.waitForSelector('body[data-key-waits="3"][data-state="waiting"]');
    await expectScreen(page, native.screens[2], 'after f\u00b71');
    assert.equal(await page.title(), 'pixvu \u2014 8BIT.BMP');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-key-waits="4"][data-state="waiting"]');
    await page.keyboard.press('ArrowUp');
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await page.textContent('#transcript'), native.transcript);
    assert.equal(Number(await page.getAttribute('body', 'data-exit-code')), native.code);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('Ctrl+letter types its one control byte, as in the window, Shift or not', async () => {
  const files = ['1BIT.BMP', '4BIT.BMP', '8BIT.BMP'];
  const native = nativeRun(folder, files, '\x01\x1a\x04');  // Ctrl+A is 01h
  assert.equal(native.screens.length, 3);
  const { page, errors } = await openPage('?' + files.map((f) => 'file=' + f).join('&'));
  try {
    for (const [i, press] of ['Control+A', 'Control+Shift+Z', 'Control+d'].entries()) {
      await page.waitForSelector(`body[data-key-waits="${i + 1}"][data-state="waiting"]`);
      await expectScreen(page, native.screens[i], `before ${press}`);
      await page.focus('#screen');
      await page.keyboard.press(press);
    }
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await keyWaits(page), 3);
    assert.equal(await page.textContent('#transcript'), native.transcript);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('STOP, by the button, Pause or Ctrl+\\, ends the run after the key wait', async () => {
  for (const press of ['button', 'Pause', 'Control+Backslash']) {
    const { page, errors } = await openPage('?file=1BIT.BMP&file=4BIT.BMP&file=8BIT.BMP');
    try {
      await page.waitForSelector('body[data-key-waits="1"][data-state="waiting"]');
      if (press === 'button') await page.click('#stop');
      else {
        await page.focus('#screen');
        await page.keyboard.press(press);
      }
      assert.equal(await state(page), 'waiting', 'STOP alone does not answer the wait');
      await page.keyboard.press('Enter');
      await page.waitForSelector('body[data-state="ended"]');
      assert.equal(await page.getAttribute('body', 'data-exit-code'), '1', press);
      assert.equal(await keyWaits(page), 1, press);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  }
});

test('Ctrl+C breaks the program as natively: at a key wait, and typed ahead in a run without key waits', async () => {
  const files = ['1BIT.BMP', '4BIT.BMP', '8BIT.BMP'];
  const native = nativeRun(folder, files, '\x03');
  assert.equal(native.code, 130);
  const { page, errors } = await openPage('?' + files.map((f) => 'file=' + f).join('&'));
  try {
    await page.waitForSelector('body[data-key-waits="1"][data-state="waiting"]');
    await page.focus('#screen');
    await page.keyboard.press('Control+C');
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await page.getAttribute('body', 'data-exit-code'), '130');
    assert.equal(await page.textContent('#transcript'), native.transcript);
    if (native.exit) await expectScreen(page, native.exit, 'after Ctrl+C');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }

  // Typed while the first file is read: DOS breaks at the next console output.
  const typed = await browser.newPage();
  typed.on('pageerror', (error) => errors.push(error.message));
  await atFirstOutput(typed, 'ctrl-c');
  try {
    await typed.goto(origin + '/?' + [...files, 'TILE.BMP'].map((f) => 'file=' + f).join('&') + '&args=/K');
    await typed.waitForSelector('body[data-state="ended"]');
    assert.equal(await typed.getAttribute('body', 'data-exit-code'), '130');
    assert.match(await typed.textContent('#transcript'), /\^C\r?\n/);
    assert.deepEqual(errors, []);
  } finally {
    await typed.close();
  }
});

test('a linked file that cannot be fetched is named in the transcript and the status, and the viewer says it is not found', async () => {
  const native = nativeRun(folder, ['MISSING.BMP', '8BIT.BMP'], '\r'.repeat(4));
  const { page, errors } = await openPage('?file=MISSING.BMP&file=8BIT.BMP');
  try {
    await page.waitForSelector('body[data-key-waits="1"][data-state="waiting"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-state="ended"]');
    const transcript = await page.textContent('#transcript');
    const line = 'pixvu: cannot fetch MISSING.BMP: 404 File not found\n';
    assert.equal(transcript, line + native.transcript);
    assert.match(native.transcript, /ファイルが見つかりません\. - MISSING\.BMP/);
    assert.match(await page.textContent('#status'), /Ended with exit code 0 .*cannot fetch MISSING\.BMP: 404/);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('a linked file redirected to another origin is refused, and that origin is never asked', async () => {
  const http = require('node:http');
  let askedElsewhere = 0;
  const elsewhere = http.createServer((request, response) => {
    askedElsewhere++;
    response.end(fs.readFileSync(path.join(folder, '8BIT.BMP')));
  });
  await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  const away = 'http://127.0.0.1:' + elsewhere.address().port;
  // The page's own origin, where one path answers with a redirect to the other server.
  const site = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).slice(1) || 'index.html';
    if (name === 'MOVED.BMP') {
      response.writeHead(302, { Location: away + '/8BIT.BMP' });
      response.end();
      return;
    }
    const file = path.join(folder, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto('http://127.0.0.1:' + site.address().port + '/?file=MOVED.BMP&args=/K');
    await page.waitForSelector('body[data-state="ended"]');
    const transcript = await page.textContent('#transcript');
    assert.match(transcript, /^pixvu: cannot fetch MOVED\.BMP: .*redirect/);
    assert.match(transcript, /ファイルが見つかりません\. - MOVED\.BMP/);
    assert.equal(askedElsewhere, 0, 'the other origin was asked');
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    site.close();
    elsewhere.close();
  }
});

test('a disk image chosen on the page is A:, its folders of pictures listed, and a click shows one as --drive does', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pixvu-medium-'));
  try {
    // A 1.44 MB floppy made by the real tools, pictures at its root and in CG.
    const image = path.join(work, 'pictures.img');
    const tool = (command, ...args) => {
      const result = spawnSync(command, args, { env: { ...process.env, MTOOLS_SKIP_CHECK: '1' } });
      assert.equal(result.status, 0, command + ': ' + result.stderr);
    };
    tool('mkfs.fat', '-C', image, '1440');
    tool('mmd', '-i', image, '::CG');
    tool('mcopy', '-i', image, path.join(SAMPLES, '4BIT.BMP'), path.join(SAMPLES, '8BIT.BMP'), '::CG/');
    tool('mcopy', '-i', image, path.join(SAMPLES, 'TILE.BMP'), '::');
    const before = fs.readFileSync(image);
    const native = nativeRun(work, ['/I', 'A:\\CG\\*.BMP'], '\r\r', ['--drive=A:' + image]);
    assert.equal(native.screens.length, 2);

    const { page, errors } = await openPage('');
    await page.waitForSelector('body[data-state="ready"]');
    await page.setInputFiles('#files', [image]);
    await page.waitForSelector('#folders button');
    const folders = await page.$$eval('#folders button', (buttons) => buttons.map((b) => b.textContent));
    assert.deepEqual(folders, ['A:\\ (1)', 'A:\\CG (2)']);
    assert.match(await page.textContent('#medium-name'), /^A: FAT12/);
    assert.equal(await page.textContent('#chosen'), 'No files yet: choose some, or drop them on the screen.');
    await page.check('#switches input[value="/I"]');
    await page.click('#folders button >> nth=1');
    for (let i = 0; i < native.screens.length; i++) {
      await page.waitForSelector(`body[data-key-waits="${i + 1}"][data-state="waiting"]`);
      await expectScreen(page, native.screens[i], `A:\\CG, key wait ${i + 1}`);
      await page.keyboard.press('Enter');
    }
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await page.textContent('#transcript'), native.transcript);
    assert.equal(Number(await page.getAttribute('body', 'data-exit-code')), native.code);
    // Ejected, A: is the chosen files' folder again, where CG is not.
    await page.click('#eject');
    await page.setInputFiles('#files', [path.join(SAMPLES, '1BIT.BMP')]);
    await page.waitForFunction(() => document.getElementById('chosen').textContent === '1BIT.BMP');
    assert.equal(await page.isHidden('#medium'), true);
    assert.deepEqual(errors, []);
    await page.close();
    assert.ok(fs.readFileSync(image).equals(before), 'the image is as it was');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('STOP is heard between files of a run without key waits', async () => {
  const files = ['1BIT.BMP', '4BIT.BMP', '8BIT.BMP', 'TILE.BMP'];
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await atFirstOutput(page, 'stop');
  try {
    await page.goto(origin + '/?' + files.map((f) => 'file=' + f).join('&') + '&args=/K');
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await page.getAttribute('body', 'data-exit-code'), '1');
    assert.equal(await keyWaits(page), 0);
    const banners = (await page.textContent('#transcript')).match(/BitMap Viewer/g).length;
    assert.ok(banners < files.length + 1, `${banners} banners: the run went on after STOP`);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

test('chosen files, one pick after another, run in name order with the checked switches; a drop of no file is ignored with a line', async () => {
  const picked = fs.mkdtempSync(path.join(os.tmpdir(), 'pixvu-picked-'));
  try {
    fs.copyFileSync(path.join(SAMPLES, 'TILE.BMP'), path.join(picked, 'b tile.bmp'));
    fs.copyFileSync(path.join(SAMPLES, '4BIT.BMP'), path.join(picked, 'A4.BMP'));
    fs.copyFileSync(path.join(SAMPLES, '1BIT.BMP'), path.join(picked, '写真.bmp'));
    // Its UTF-8 bytes, read as the viewer reads a name (Shift-JIS, CP932), hold
    // CP932's own characters: 81 60 (U+FF5E), 87 40 (U+2460), ED 95 (U+7E8E).
    fs.copyFileSync(path.join(SAMPLES, '8BIT.BMP'), path.join(picked, 'ぁ`ぇ@한.bmp'));
    const names = ['A4.BMP', 'b tile.bmp', 'ぁ`ぇ@한.bmp', '写真.bmp'];
    const native = nativeRun(picked, ['/T', '/I', ...names], '\r'.repeat(names.length));
    assert.equal(native.screens.length, names.length);

    const { page, errors } = await openPage('');
    await page.waitForSelector('body[data-state="ready"]');
    await page.setInputFiles('#files', [path.join(picked, 'b tile.bmp'), path.join(picked, '写真.bmp'),
      path.join(picked, 'ぁ`ぇ@한.bmp')]);
    await page.setInputFiles('#files', [path.join(picked, 'A4.BMP')]);
    await page.waitForFunction(() => document.getElementById('chosen').textContent.includes('A4.BMP'));
    await page.evaluate(() => {
      const drop = new DataTransfer();
      drop.items.add('just some text', 'text/plain');
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: drop, bubbles: true }));
    });
    await page.check('#switches input[value="/T"]');
    await page.check('#switches input[value="/I"]');
    const note = await page.textContent('#transcript');
    assert.match(note, /ignored a drop that is not a file/);
    await page.click('#run');
    for (let i = 0; i < names.length; i++) {
      await page.waitForSelector(`body[data-key-waits="${i + 1}"][data-state="waiting"]`);
      await expectScreen(page, native.screens[i], `picked files, key wait ${i + 1}`);
      await page.keyboard.press('Enter');
    }
    await page.waitForSelector('body[data-state="ended"]');
    assert.equal(await page.textContent('#transcript'), native.transcript);
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    fs.rmSync(picked, { recursive: true });
  }
});
