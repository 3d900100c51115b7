// The browser build's figures (bench/web.sh runs this): the title's slide
// measured on the canvas, navigation to the first intro frame, and the CPU
// of all of Chromium's processes per second of play; on a phone, a touch to
// its key reaching the game, and the CPU while the intro waits with the
// touch controls shown and without; the reload with the network off (the
// service worker's copy) to the first intro frame.
//
//   node bench/web.js SITE_URL RUNS PLAY_S [cpu|waits]
//
// With cpu, only the CPU per second of play; with waits, only the page's
// wake-ups (its timers and messages) and the CPU per second at "Play once
// more?" and paused there.
// Prints "name value" lines for bench/web.sh.
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const [url, runsArg, playArg, parts] = process.argv.slice(2);
const cpuOnly = parts === 'cpu', waitsOnly = parts === 'waits';
const RUNS = Number(runsArg || 3), PLAY_S = Number(playArg || 15);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Watches every picture the page puts on the canvas: when the first intro
// frame came (ms from navigation), and for the title label (rows 160 on,
// below the picture) the time each new position of its right edge appeared.
function watchCanvas() {
  const seen = { first: null, edges: [] };
  window.__bench = seen;
  const watched = [window.CanvasRenderingContext2D, window.OffscreenCanvasRenderingContext2D];
  for (const kind of watched.filter(Boolean)) {
    const put = kind.prototype.putImageData;
    kind.prototype.putImageData = function (img, x, y) {
      put.call(this, img, x, y);
      seePicture(img);
    };
  }
  function seePicture(img) {
    if (img.width !== 320 || img.height !== 240) return;
    const now = performance.now();
    const d = img.data;
    let lit = false;
    for (let i = 0; i < d.length && !lit; i += 4 * 97) lit = d[i] | d[i + 1] | d[i + 2];
    if (lit && seen.first === null) seen.first = now;
    let edge = -1;
    for (let yy = 176; yy <= 184 && edge < 0; yy += 4) {
      for (let xx = 319; xx >= 0; xx--) {
        const o = (yy * 320 + xx) * 4;
        if (d[o] | d[o + 1] | d[o + 2]) { edge = Math.max(edge, xx); break; }
      }
    }
    const last = seen.edges[seen.edges.length - 1];
    if (edge >= 0 && (!last || last[1] !== edge)) seen.edges.push([now, edge]);
  }
}

function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio', '--autoplay-policy=no-user-gesture-required'],
  });
}

// utime + stime of a process and all its descendants, in ms.
function treeCpuMs(root) {
  const kids = new Map();
  const cpu = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + name + '/stat', 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      cpu.set(Number(name), Number(f[11]) + Number(f[12]));
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(name));
    } catch (e) { /* gone meanwhile */ }
  }
  let ticks = 0;
  const todo = [root];
  while (todo.length) {
    const p = todo.pop();
    ticks += cpu.get(p) || 0;
    todo.push(...(kids.get(p) || []));
  }
  return ticks * 10;  // USER_HZ 100
}

function median(v) {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// Counts every time the page's thread is woken by one of its timers or a
// message.
function countWakes() {
  window.__wakes = 0;
  for (const name of ['setTimeout', 'setInterval']) {
    const set = window[name];
    window[name] = function (f, ms, ...rest) {
      if (typeof f !== 'function') return set.call(this, f, ms, ...rest);
      return set.call(this, function (...a) {
        window.__wakes++;
        return f.apply(this, a);
      }, ms, ...rest);
    };
  }
  const d = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true,
    get() { return d.get.call(this); },
    set(f) { d.set.call(this, typeof f === 'function' ? function (e) { window.__wakes++; return f.call(this, e); } : f); },
  });
}

(async () => {
  if (waitsOnly) return waits();
  if (!cpuOnly) await slideAndFirstFrame();
  await playCpu();
  if (cpuOnly) return;
  await phone();
  await offline();

  // ---- the slide and the first frame ----
  async function slideAndFirstFrame() {
    const firsts = [], slides = [], fits = [];
    for (let r = 0; r < RUNS; r++) {
      const browser = await launch();
      const page = await browser.newPage();
      await page.setViewport({ width: 800, height: 600 });
      await page.evaluateOnNewDocument(watchCanvas);
      await page.goto(url, { waitUntil: 'load' });
      await sleep(5000);
      const seen = await page.evaluate(() => window.__bench);
      await browser.close();
      firsts.push(seen.first);
      // The label moves one column a step, 81 steps 40 ms apart: its right
      // edge first shows at some column, then one further every step.
      const e = seen.edges;
      if (e.length < 2) throw new Error('the slide was not seen on the canvas');
      const steps = e[e.length - 1][1] - e[0][1];
      slides.push({ ms: e[e.length - 1][0] - e[0][0], steps });
      // Least squares: ms per column over every position seen.
      const n = e.length;
      const mx = e.reduce((a, p) => a + p[1], 0) / n, my = e.reduce((a, p) => a + p[0], 0) / n;
      const sxy = e.reduce((a, p) => a + (p[1] - mx) * (p[0] - my), 0);
      const sxx = e.reduce((a, p) => a + (p[1] - mx) ** 2, 0);
      fits.push(sxy / sxx);
  }
  const slide = slides[slides.length - 1];
  console.log('first_frame_ms ' + median(firsts).toFixed(1));
  console.log('first_frame_all ' + firsts.map((v) => v.toFixed(0)).join(','));
  console.log('slide_steps ' + slide.steps);
  console.log('slide_ms ' + median(slides.map((s) => s.ms)).toFixed(1));
  console.log('slide_pace ' + (median(slides.map((s) => s.ms / (s.steps * 40)))).toFixed(5));
  console.log('slide_fit_ms_per_step ' + median(fits).toFixed(3));
  }

  // ---- CPU per second of play ----
  async function playCpu() {
    const browser = await launch();
    const pid = browser.process().pid;
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    await page.goto(url, { waitUntil: 'load' });
    const kb = page.keyboard;
    const tap = async (k) => { await kb.down(k); await sleep(50); await kb.up(k); };
    const hold = async (k, ms) => {
      await kb.down(k);
      const t0 = Date.now();
      let next = t0 + 500;
      while (Date.now() - t0 < ms) {
        await sleep(20);
        if (Date.now() >= next) { await kb.down(k); next += 33; }
      }
      await kb.up(k);
    };
    await sleep(7000);  // the slide and the pause
    await tap('Space'); await sleep(500); await tap('Space'); await sleep(1000);
    const c0 = treeCpuMs(pid), t0 = Date.now();
    while (Date.now() - t0 < PLAY_S * 1000) {
      await hold('ArrowUp', 600); await sleep(300);
      await hold('ArrowLeft', 400); await sleep(300);
      await tap('KeyW'); await sleep(400); await tap('Space'); await sleep(500);
      await tap('ArrowDown'); await tap('Space'); await sleep(400); await tap('KeyW'); await sleep(300);
      await hold('ArrowDown', 600); await sleep(300);
      await hold('ArrowRight', 300); await sleep(300);
  }
  const c1 = treeCpuMs(pid), t1 = Date.now();
  await browser.close();
  console.log('play_cpu_ms_per_s ' + ((c1 - c0) / ((t1 - t0) / 1000)).toFixed(1));
  }

  // ---- the page's wake-ups at "Play once more?" and paused there ----
  async function waits() {
    const browser = await launch();
    const pid = browser.process().pid;
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    await page.evaluateOnNewDocument(countWakes);
    await page.goto(url, { waitUntil: 'load' });
    const tap = async (k) => { await page.keyboard.down(k); await sleep(50); await page.keyboard.up(k); };
    await sleep(7000);  // the slide and the pause
    await tap('Space'); await sleep(500); await tap('Space'); await sleep(1000);
    await tap('Escape');  // the game ends: "Play once more?"
    await sleep(4000);  // the last sounds played out: the output rests
    const measure = async (name) => {
      const w0 = await page.evaluate(() => window.__wakes), c0 = treeCpuMs(pid), t0 = Date.now();
      await sleep(PLAY_S * 1000);
      const w1 = await page.evaluate(() => window.__wakes), c1 = treeCpuMs(pid), s = (Date.now() - t0) / 1000;
      console.log(`${name}_wakes_per_s ${((w1 - w0) / s).toFixed(1)}`);
      console.log(`${name}_cpu_ms_per_s ${((c1 - c0) / s).toFixed(1)}`);
    };
    await measure('question');
    await tap('KeyP');
    await sleep(1000);
    await measure('paused');
    await browser.close();
  }

  // ---- a phone: CPU with the touch controls and without, touch to kit ----
  async function phone() {
    const browser = await launch();
    const pid = browser.process().pid;
    const page = await browser.newPage();
    await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await page.evaluateOnNewDocument(() => {
      // When each touch came, and when each key reached the game (its
      // recording line, written as the kit takes the key).
      window.__touch = { starts: [], keys: [] };
      addEventListener('touchstart', (e) => window.__touch.starts.push(e.timeStamp), { capture: true });
      addEventListener('load', () => {
        const bk = window.Module.bk, record = bk.recordLine;
        bk.recordLine = (line) => { window.__touch.keys.push([performance.now(), line]); record(line); };
      });
    });
    await page.goto(url + '?trace', { waitUntil: 'load' });
    await sleep(7000);  // the intro waits for a key from here on
    const cpu = async (s) => {
      const c0 = treeCpuMs(pid), t0 = Date.now();
      await sleep(s * 1000);
      return (treeCpuMs(pid) - c0) / ((Date.now() - t0) / 1000);
    };
    const shown = await cpu(PLAY_S / 2);
    await page.keyboard.press('ShiftLeft');  // a real key hides them; a modifier, the intro waits on
    const hidden = await cpu(PLAY_S / 2);
    console.log('touch_controls_cpu_ms_per_s ' + shown.toFixed(1));
    console.log('no_controls_cpu_ms_per_s ' + hidden.toFixed(1));
    const cdp = await page.createCDPSession();
    const touchAt = (type, x, y) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: type === 'touchEnd' ? [{ id: 1, x, y }] : [{ id: 1, x, y }] });
    await touchAt('touchStart', 5, 5);  // the controls come back
    await touchAt('touchEnd', 5, 5);
    await sleep(300);
    const sword = await page.evaluate(() => {
      const r = document.querySelector('[aria-label="Sword (K)"]').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.evaluate(() => { window.__touch.starts = []; window.__touch.keys = []; });
    const taps = RUNS * 10;
    for (let i = 0; i < taps; i++) {
      await touchAt('touchStart', sword.x, sword.y);
      await sleep(60 + (i * 37) % 50);
      await touchAt('touchEnd', sword.x, sword.y);
      await sleep(120 + (i * 53) % 90);
    }
    const touched = await page.evaluate(() => window.__touch);
    // The same taps on the keyboard's K, for comparison: the game takes a key
    // only as one of its waits ends, whichever way it came.
    await page.evaluate(() => {
      window.__touch.starts = [];
      window.__touch.keys = [];
      addEventListener('keydown', (e) => { if (e.code === 'KeyK') window.__touch.starts.push(e.timeStamp); },
                       { capture: true });
    });
    for (let i = 0; i < taps; i++) {
      await page.keyboard.down('KeyK');
      await sleep(60 + (i * 37) % 50);
      await page.keyboard.up('KeyK');
      await sleep(120 + (i * 53) % 90);
    }
    const keyed = await page.evaluate(() => window.__touch);
    await browser.close();
    const latencies = (seen, what) => {
      const downs = seen.keys.filter(([, l]) => / down 37$/.test(l)).map(([t]) => t);
      const lat = [];
      for (const t of seen.starts) {
        const d = downs.find((k) => k >= t);
        if (d !== undefined) lat.push(d - t);
      }
      if (lat.length < taps * 0.9) throw new Error(`only ${lat.length} of ${taps} ${what} reached the game`);
      return lat;
    };
    const lat = latencies(touched, 'touches'), keys = latencies(keyed, 'keys');
    console.log('touch_to_kit_all ' + lat.map((v) => v.toFixed(0)).join(','));
    console.log('touch_to_kit_ms ' + median(lat).toFixed(1));
    console.log('touch_to_kit_worst_ms ' + Math.max(...lat).toFixed(1));
    console.log('key_to_kit_ms ' + median(keys).toFixed(1));
    console.log('key_to_kit_worst_ms ' + Math.max(...keys).toFixed(1));
  }

  // ---- offline: the reload with the network off ----
  async function offline() {
    const browser = await launch();
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    await page.evaluateOnNewDocument(watchCanvas);
    await page.goto(url, { waitUntil: 'load' });
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
    });
    await page.setOfflineMode(true);
    const firsts = [];
    for (let r = 0; r < RUNS; r++) {
      await page.reload({ waitUntil: 'load' });
      await sleep(1500);
      firsts.push(await page.evaluate(() => window.__bench.first));
    }
    await browser.close();
    console.log('offline_first_frame_ms ' + median(firsts).toFixed(1));
  }
})().catch((e) => {
  console.error('bench/web.js: ' + (e && e.stack || e));
  process.exit(1);
});
