// The PNG that pixvu --snapshot writes, from the same frame (as the canvas
// has it, RGBA with every pixel opaque) and its colours as the program lists
// them (web_main.cpp): a palette image of 1, 2, 4 or 8 bits a pixel in that
// order when there are at most 256, else 8-bit RGB; rows of whole bytes
// (8-bit indices, RGB) take the Sub filter, the others none, as natively.
// canvas.toBlob would give RGBA, another file.
'use strict';

const pixvuPng = (() => {
  const CRC_TABLE = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    CRC_TABLE[n] = c >>> 0;
  }

  function crc32(bytes, start, end) {
    let c = 0xffffffff;
    for (let i = start; i < end; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out, 4, 8 + data.length));
    return out;
  }

  // The colours as the palette (RGB keys) and one index a pixel, or null
  // when the program listed none (past 256 colours).
  function indexColours(rgba, pixels, colours) {
    if (colours.length === 0) return null;
    const slots = new Map();
    const palette = [];
    for (let i = 0; i < colours.length; i += 3) {
      const key = (colours[i] << 16) | (colours[i + 1] << 8) | colours[i + 2];
      slots.set(key, palette.length);
      palette.push(key);
    }
    const indices = new Uint8Array(pixels);
    let lastKey = -1;
    let lastIndex = 0;
    for (let i = 0, p = 0; i < pixels; i++, p += 4) {
      const key = (rgba[p] << 16) | (rgba[p + 1] << 8) | rgba[p + 2];
      if (key !== lastKey) {
        const index = slots.get(key);
        if (index === undefined) throw new Error('a colour on the screen is not in its list: ' + key.toString(16));
        lastKey = key;
        lastIndex = index;
      }
      indices[i] = lastIndex;
    }
    return { palette, indices };
  }

  function bitDepth(colours) {
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  }

  // Sub (1): each byte less the one a pixel (`left` bytes) to its left.
  function subFilter(raw, row, stride, left) {
    raw[row - 1] = 1;
    for (let q = row + stride - 1; q >= row + left; q--) raw[q] = (raw[q] - raw[q - left]) & 0xff;
  }

  // The image rows, each led by its filter type.
  function rawRows(rgba, width, height, indexed) {
    if (!indexed) {
      const stride = width * 3;
      const raw = new Uint8Array(height * (stride + 1));
      for (let y = 0, p = 0; y < height; y++) {
        const row = y * (stride + 1) + 1;
        for (let q = row, end = q + stride; q < end; q += 3, p += 4) {
          raw[q] = rgba[p];
          raw[q + 1] = rgba[p + 1];
          raw[q + 2] = rgba[p + 2];
        }
        subFilter(raw, row, stride, 3);
      }
      return raw;
    }
    const depth = bitDepth(indexed.palette.length);
    const perByte = 8 / depth;
    const stride = Math.ceil(width / perByte);
    const raw = new Uint8Array(height * (stride + 1));
    for (let y = 0; y < height; y++) {
      const row = y * (stride + 1) + 1;
      for (let x = 0; x < width; x++) {
        const shift = 8 - depth * ((x % perByte) + 1);
        raw[row + Math.floor(x / perByte)] |= indexed.indices[y * width + x] << shift;
      }
      if (depth === 8) subFilter(raw, row, stride, 1);
    }
    return raw;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The file's bytes.
  async function encode(rgba, colours, width, height) {
    const indexed = indexColours(rgba, width * height, colours);
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header[8] = indexed ? bitDepth(indexed.palette.length) : 8;
    header[9] = indexed ? 3 : 2;  // palette, or RGB
    const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header)];
    if (indexed) {
      const plte = new Uint8Array(indexed.palette.length * 3);
      indexed.palette.forEach((key, i) => {
        plte[3 * i] = key >> 16;
        plte[3 * i + 1] = (key >> 8) & 0xff;
        plte[3 * i + 2] = key & 0xff;
      });
      parts.push(chunk('PLTE', plte));
    }
    parts.push(chunk('IDAT', await deflate(rawRows(rgba, width, height, indexed))));
    parts.push(chunk('IEND', new Uint8Array(0)));
    const out = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  return { encode };
})();
