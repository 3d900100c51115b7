// The site's packed files (tools/pack-web.js writes them): the game's data
// and its wasm cross the network compressed, whatever the web server does,
// and the page unpacks them with the browser's own DecompressionStream into
// the very bytes the build made.
//
// A packed file: "BKPK", a version byte (1), the unpacked size (4 bytes,
// little-endian), then a raw deflate stream of records that fill it in
// turn:
//   0, n (4 bytes), then n bytes, as they are;
//   1, frames (4 bytes), channels (1 byte): 16-bit PCM samples, channel by
//      channel, each predicted from the samples before it in its channel
//      by the order given for its block of 4096 (0: none, 1: the last,
//      2: a line through the last two, 3: a curve through the last three);
//      first the orders (channel by channel), then the low bytes of the
//      remainders folded to unsigned (0, -1, 1, -2, ...: 0, 1, 2, 3, ...),
//      then their high bytes. So a sound's slow waves come out as small
//      numbers, which deflate packs to a half where it barely shrank the
//      samples themselves.
//
// Shared by the page (bkPage.unpack) and the build's check (node).
'use strict';
(function (out) {
  const MAGIC = [0x42, 0x4b, 0x50, 0x4b];  // BKPK
  const HEADER = 9;
  const BLOCK = 4096;

  // The header of `bytes`: the unpacked size, or a reason why it is none.
  function header(bytes) {
    if (bytes.length < HEADER || MAGIC.some((b, i) => bytes[i] !== b)) throw new Error('not a packed file');
    if (bytes[4] !== 1) throw new Error('a packed file of another version (' + bytes[4] + ')');
    return (bytes[5] | bytes[6] << 8 | bytes[7] << 16 | bytes[8] << 24) >>> 0;
  }

  const predict = [
    () => 0,
    (a) => a,
    (a, b) => 2 * a - b,
    (a, b, c) => 3 * a - 3 * b + c,
  ];

  // The records (inflated) into `size` bytes.
  function unfilter(rec, size) {
    const data = new Uint8Array(size);
    let at = 0, pos = 0;
    const damaged = () => new Error('a damaged packed file');
    const u32 = () => {
      if (at + 4 > rec.length) throw damaged();
      const v = (rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16 | rec[at + 3] << 24) >>> 0;
      at += 4;
      return v;
    };
    while (pos < size) {
      if (at >= rec.length) throw damaged();
      const kind = rec[at++];
      if (kind === 0) {
        const n = u32();
        if (n > size - pos || at + n > rec.length) throw damaged();
        data.set(rec.subarray(at, at + n), pos);
        at += n;
        pos += n;
      } else if (kind === 1) {
        const frames = u32();
        if (at >= rec.length) throw damaged();
        const channels = rec[at++];
        const samples = frames * channels, blocks = Math.ceil(frames / BLOCK);
        if (channels === 0 || samples * 2 > size - pos) throw damaged();
        const orders = at, lo = orders + blocks * channels, hi = lo + samples;
        if (hi + samples > rec.length) throw damaged();
        for (let c = 0; c < channels; c++) {
          let a = 0, b = 0, d = 0;  // the last three samples
          for (let k = 0; k < frames; k++) {
            const order = rec[orders + c * blocks + Math.floor(k / BLOCK)];
            if (order >= predict.length) throw damaged();
            const i = c * frames + k;
            const z = rec[lo + i] | rec[hi + i] << 8;
            const x = (predict[order](a, b, d) + ((z >>> 1) ^ -(z & 1))) << 16 >> 16;
            const o = pos + 2 * (k * channels + c);
            data[o] = x & 0xff;
            data[o + 1] = (x >> 8) & 0xff;
            d = b;
            b = a;
            a = x;
          }
        }
        at = hi + samples;
        pos += samples * 2;
      } else {
        throw damaged();
      }
    }
    if (at !== rec.length) throw damaged();
    return data;
  }

  // A packed file's bytes (a Response from fetch) unpacked, with the
  // browser's own inflater.
  async function unpackResponse(res, name) {
    if (!res.ok) throw new Error(name + ': ' + res.status + ' ' + res.statusText);
    const bytes = new Uint8Array(await res.arrayBuffer());
    try {
      const size = header(bytes);
      const stream = new Blob([bytes.subarray(HEADER)]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
      return unfilter(new Uint8Array(await new Response(stream).arrayBuffer()), size);
    } catch (err) {
      throw new Error(name + ': ' + err.message);
    }
  }

  Object.assign(out, { MAGIC, HEADER, BLOCK, predict, header, unfilter, unpackResponse });
})(typeof module === 'object' && module.exports ? module.exports : (window.bkPage.unpack = {}));
