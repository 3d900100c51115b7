// The browser build's figures (bench/web.sh runs this): the title's slide
// measured on the canvas, navigation to the first intro frame, and the CPU
// of all of Chromium's processes per second of play.
//
//   node bench/web.js SITE_URL RUNS PLAY_S
//
// Prints "name value" lines for bench/web.sh.
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const [url, runsArg, playArg] = process.argv.slice(2);
const RUNS = Number(runsArg || 3), PLAY_S = Number(playArg || 15);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Watches every picture the page puts on the canvas: when the first intro
// frame came (ms from navigation), and for the title label (rows 160 on,
// below the picture) the time each new position of its right edge appeared.
function watchCanvas() {
  const seen = { first: null, edges: [] };
  window.__bench = seen;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (img, x, y) {
    put.call(this, img, x, y);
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
  };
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

(async () => {
  // ---- the slide and the first frame ----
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

  // ---- CPU per second of play ----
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
})().catch((e) => {
  console.error('bench/web.js: ' + (e && e.stack || e));
  process.exit(1);
});
