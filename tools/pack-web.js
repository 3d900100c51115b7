// The site's bytes on the wire: the browser build's files packed so that
// they cross the network compressed from any plain static server, and
// unpacked by the page itself (platform/web/unpack.js says the format).
//
//   node tools/pack-web.js pack IN OUT    IN packed into OUT; a 16-bit PCM
//                                         WAV inside IN (the game's data
//                                         holds its sounds so) is predicted
//                                         first, which halves its bytes
//   node tools/pack-web.js png FILE...    each PNG's pixels compressed anew
//                                         (make-assets stores them as they
//                                         are), in place
//
// Each result is checked before it is written: OUT unpacks, through the
// page's own code, to IN byte for byte, and a PNG's pixels stay the same.
// The same input gives the same bytes.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const unpack = require(path.join(__dirname, '../platform/web/unpack.js'));

function fail(message) {
  process.stderr.write('pack-web: ' + message + '\n');
  process.exit(1);
}

// The 16-bit PCM sample data of each WAV found in `data`: [{ start, frames,
// channels }], in order. Anything that is not exactly such a file is left as
// it is (and packed as bytes).
function findSounds(data) {
  const sounds = [];
  for (let i = data.indexOf('RIFF'); i >= 0 && i + 12 <= data.length; i = data.indexOf('RIFF', i + 1)) {
    if (data.toString('latin1', i + 8, i + 12) !== 'WAVE') continue;
    const end = Math.min(data.length, i + 8 + data.readUInt32LE(i + 4));
    let fmt = null;
    for (let at = i + 12; at + 8 <= end;) {
      const id = data.toString('latin1', at, at + 4), n = data.readUInt32LE(at + 4);
      const body = at + 8;
      if (body + n > end) break;
      if (id === 'fmt ' && n >= 16) {
        fmt = { format: data.readUInt16LE(body), channels: data.readUInt16LE(body + 2),
                align: data.readUInt16LE(body + 12), bits: data.readUInt16LE(body + 14) };
      } else if (id === 'data' && fmt && fmt.format === 1 && fmt.bits === 16 && fmt.channels >= 1 &&
                 fmt.channels <= 255 && fmt.align === 2 * fmt.channels && n % fmt.align === 0 && n > 0) {
        sounds.push({ start: body, frames: n / fmt.align, channels: fmt.channels });
        i = body + n - 1;
        break;
      }
      at = body + n + (n & 1);
    }
  }
  return sounds;
}

// A sound's record (unpack.js): each block of each channel by the order
// that leaves the smallest remainders.
function soundRecord(data, s) {
  const { frames, channels } = s;
  const blocks = Math.ceil(frames / unpack.BLOCK);
  const head = Buffer.alloc(6);
  head[0] = 1;
  head.writeUInt32LE(frames, 1);
  head[5] = channels;
  const orders = Buffer.alloc(blocks * channels);
  const lo = Buffer.alloc(frames * channels), hi = Buffer.alloc(frames * channels);
  for (let c = 0; c < channels; c++) {
    const x = new Int16Array(frames);
    for (let k = 0; k < frames; k++) x[k] = data.readInt16LE(s.start + 2 * (k * channels + c));
    const at = (k, back) => (k - back >= 0 ? x[k - back] : 0);
    const rest = (order, k) => ((x[k] - unpack.predict[order](at(k, 1), at(k, 2), at(k, 3))) << 16) >> 16;
    for (let b = 0; b < blocks; b++) {
      const from = b * unpack.BLOCK, to = Math.min(frames, from + unpack.BLOCK);
      let best = 0, bestCost = Infinity;
      for (let order = 0; order < unpack.predict.length; order++) {
        let cost = 0;
        for (let k = from; k < to; k++) cost += Math.log2(1 + Math.abs(rest(order, k)));
        if (cost < bestCost) {
          bestCost = cost;
          best = order;
        }
      }
      orders[c * blocks + b] = best;
      for (let k = from; k < to; k++) {
        const r = rest(best, k);
        const z = ((r << 1) ^ (r >> 15)) & 0xffff;
        lo[c * frames + k] = z & 0xff;
        hi[c * frames + k] = z >> 8;
      }
    }
  }
  return [head, orders, lo, hi];
}

function rawRecord(data, from, to) {
  const head = Buffer.alloc(5);
  head.writeUInt32LE(to - from, 1);
  return [head, data.subarray(from, to)];
}

function pack(inName, outName) {
  let data;
  try {
    data = fs.readFileSync(inName);
  } catch (err) {
    fail(`cannot read ${inName}: ${err.message}`);
  }
  if (data.length > 0xffffffff) fail(`${inName} is too large to pack`);
  const parts = [];
  let pos = 0;
  for (const s of findSounds(data)) {
    if (s.start > pos) parts.push(...rawRecord(data, pos, s.start));
    parts.push(...soundRecord(data, s));
    pos = s.start + s.frames * s.channels * 2;
  }
  if (pos < data.length || data.length === 0) parts.push(...rawRecord(data, pos, data.length));
  const head = Buffer.alloc(unpack.HEADER);
  Buffer.from(unpack.MAGIC).copy(head);
  head[4] = 1;
  head.writeUInt32LE(data.length, 5);
  const packed = Buffer.concat([head, zlib.deflateRawSync(Buffer.concat(parts), { level: 9, memLevel: 9 })]);
  // The check: the page's own code gives the same bytes back.
  const back = unpack.unfilter(new Uint8Array(zlib.inflateRawSync(packed.subarray(unpack.HEADER))),
                               unpack.header(packed));
  if (!Buffer.from(back.buffer, back.byteOffset, back.length).equals(data))
    fail(`${outName} does not unpack to ${inName}`);
  try {
    fs.writeFileSync(outName + '.new', packed);
    fs.renameSync(outName + '.new', outName);
  } catch (err) {
    fail(`cannot write ${outName}: ${err.message}`);
  }
}

const CRC = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(buf) {
  let c = -1;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

// A PNG's image data compressed anew, in one IDAT; the other chunks kept.
function png(name) {
  let file;
  try {
    file = fs.readFileSync(name);
  } catch (err) {
    fail(`cannot read ${name}: ${err.message}`);
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (file.length < 8 || !file.subarray(0, 8).equals(signature)) fail(`${name} is not a PNG`);
  const before = [], after = [], idat = [];
  for (let at = 8; at < file.length;) {
    if (at + 12 > file.length) fail(`${name} is cut short`);
    const n = file.readUInt32BE(at), type = file.toString('latin1', at + 4, at + 8);
    if (at + 12 + n > file.length) fail(`${name} is cut short`);
    const chunk = file.subarray(at, at + 12 + n);
    if (type === 'IDAT') idat.push(file.subarray(at + 8, at + 8 + n));
    else (idat.length ? after : before).push(chunk);
    at += 12 + n;
  }
  let pixels;
  try {
    pixels = zlib.inflateSync(Buffer.concat(idat));
  } catch (err) {
    fail(`${name}: its image data does not inflate: ${err.message}`);
  }
  const z = zlib.deflateSync(pixels, { level: 9, memLevel: 9 });
  if (!zlib.inflateSync(z).equals(pixels)) fail(`${name}: its pixels changed`);
  const head = Buffer.alloc(8);
  head.writeUInt32BE(z.length, 0);
  head.write('IDAT', 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), z])), 0);
  const out = Buffer.concat([signature, ...before, head, z, crc, ...after]);
  if (out.length < file.length) fs.writeFileSync(name, out);
}

const [command, ...rest] = process.argv.slice(2);
if (command === 'pack' && rest.length === 2) {
  pack(rest[0], rest[1]);
} else if (command === 'png' && rest.length > 0) {
  for (const name of rest) png(name);
} else {
  fail('usage: node tools/pack-web.js pack IN OUT | png FILE...');
}
