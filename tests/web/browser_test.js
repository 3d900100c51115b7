// The browser build in headless Chromium, served by a plain static server.
//
//   node browser_test.js CASE --site DIR --sim BLUEKNIGHT-SIM --assets DIR --work DIR
//
// Cases:
//   intro   the canvas 5 s after loading equals the simulator's picture at
//           5000 ms, pixel for pixel; the mixer's sound reaches Web Audio
//   play    real key events play a short random game (walks, W, Space, K,
//           Esc, another game, Q); the page's trace equals, byte for byte,
//           the simulator's replay of the page's own recording
//   gate    where sound needs a gesture the page asks for one; the key that
//           opens the gate never reaches the game
//   pause   P during the title's slide: the canvas and the trace stand still
//           with "PAUSED" over the dimmed picture; Pause goes on and the
//           intro ends as the simulator draws it; a lost focus pauses and
//           a click resumes; neither key reaches the game
//   mute    M silences what reaches Web Audio and M again brings it back;
//           the choice is kept in local storage and the next visit starts
//           muted
// Every case fails on a console error, a page error or a failed request.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const which = args[0];
const opt = (name) => {
  const i = args.indexOf('--' + name);
  if (i < 0 || i + 1 >= args.length) throw new Error('missing --' + name);
  return args[i + 1];
};
const site = opt('site'), sim = opt('sim'), assets = opt('assets'), work = opt('work');
fs.mkdirSync(work, { recursive: true });

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures.push(what);
}

// python3 -m http.server on a port of its own choosing.
function serve() {
  return new Promise((resolve, reject) => {
    const p = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1'],
                    { cwd: site, stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the static server did not start')), 10000);
    p.stdout.on('data', (d) => {
      seen += d;
      const m = /port (\d+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve({ url: 'http://127.0.0.1:' + m[1] + '/', stop: () => p.kill() });
      }
    });
    p.on('error', reject);
  });
}

async function openBrowser(autoplay) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--mute-audio',
           '--autoplay-policy=' + (autoplay ? 'no-user-gesture-required'
                                            : 'document-user-activation-required')],
  });
}

// A page whose console errors, page errors and failed requests are failures.
async function watchedPage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(r.status() + ': ' + r.url()); });
  return { page, problems };
}

// The BMP the simulator writes (24 bits, bottom-up) as RGBA rows top-down.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10), w = b.readInt32LE(18), h0 = b.readInt32LE(22);
  const h = Math.abs(h0), stride = Math.ceil(w * 3 / 4) * 4;
  if (b.readUInt16LE(28) !== 24) throw new Error(file + ': not a 24-bit BMP');
  const out = Buffer.alloc(w * h * 4);
  for (let y = 0; y < h; y++) {
    const row = offset + (h0 > 0 ? h - 1 - y : y) * stride;
    for (let x = 0; x < w; x++) {
      const o = (y * w + x) * 4;
      out[o] = b[row + x * 3 + 2];
      out[o + 1] = b[row + x * 3 + 1];
      out[o + 2] = b[row + x * 3];
      out[o + 3] = 255;
    }
  }
  return { w, h, data: out };
}

async function canvasPixels(page) {
  const r = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return { w: c.width, h: c.height, b64: btoa(s) };
  });
  return { w: r.w, h: r.h, data: Buffer.from(r.b64, 'base64') };
}

function runSim(extra) {
  return execFileSync(sim, ['--dir', assets, ...extra], { encoding: 'utf8', maxBuffer: 1 << 28 });
}

// ---- intro -----------------------------------------------------------------
async function intro(server) {
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await sleep(5000);
    const shown = await canvasPixels(page);
    const audio = await page.evaluate(() => window.blueknight.audio());
    const snap = path.join(work, 'sim-5000.bmp');
    runSim(['--until', '5000', '--snap', '5000:' + snap]);
    const want = readBmp(snap);
    let differ = -1;
    if (shown.w === want.w && shown.h === want.h) {
      for (let i = 0; i < want.data.length; i++) {
        if (shown.data[i] !== want.data[i]) { differ = i >> 2; break; }
      }
    }
    check(shown.w === want.w && shown.h === want.h && differ < 0,
          `canvas ${shown.w}x${shown.h} at 5 s equals the simulator's picture at 5000 ms` +
          (differ >= 0 ? ` (first difference at x=${differ % want.w}, y=${Math.floor(differ / want.w)})` : ''));
    check(audio.state === 'running' && audio.peak > 0.01,
          `the intro's sound reaches Web Audio (state ${audio.state}, loudest sample ${audio.peak.toFixed(3)}, ` +
          `${audio.worklet ? 'worklet' : 'scheduled buffers'}, ${audio.underruns} underruns)`);
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// The simulator reads recordings (a "#!" header, "repeat" lines) from the
// record-and-replay work on; before it, a recording is replayed in the same
// form it can read: the header as options, and each repeat as a release and
// a press in the same millisecond, which the kit cannot tell from a repeat
// (both enter the buffer and set the flag, and the key stays held).
function replayable(recording) {
  const file = path.join(work, 'page.keys');
  const probe = path.join(work, 'probe.keys');
  fs.writeFileSync(probe, '#! repeat off\n0 down 30\n10 repeat 30\n');
  try {
    execFileSync(sim, ['--dir', assets, '--keys', probe, '--until', '20'], { stdio: 'ignore' });
    return file;
  } catch (e) {
    console.log('note: this simulator reads no recordings yet; replaying repeats as up + down');
  }
  const lines = recording.split('\n').filter((l) => l !== '');
  const start = (lines.find((l) => l.startsWith('#! start ')) || '').slice(9);
  const events = [];
  for (const l of lines) {
    const w = l.split(' ');
    if (l.startsWith('#')) continue;
    if (w[1] === 'repeat') events.push(w[0] + ' up ' + w[2], w[0] + ' down ' + w[2]);
    else events.push(l);
  }
  const converted = path.join(work, 'page-old-form.keys');
  fs.writeFileSync(converted, events.join('\n') + '\n');
  return ['--repeat', 'off', '--start', start, '--keys', converted];
}

// ---- play ------------------------------------------------------------------
// A small generator of our own, so that a failing run can be repeated with
// its seed (BK_WEB_SEED).
function makeRandom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

async function play(server) {
  const seed = Number(process.env.BK_WEB_SEED || (Date.now() % 100000));
  console.log('seed ' + seed + ' (BK_WEB_SEED repeats it)');
  const rnd = makeRandom(seed);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const between = (lo, hi) => lo + Math.floor(rnd() * (hi - lo));

  const browser = await openBrowser(true);
  const { page, problems } = await watchedPage(browser);
  const kb = page.keyboard;
  const trace = () => page.evaluate(() => window.blueknight.trace());
  const count = (text, needle) => text.split(needle).length - 1;
  const prompts = async () => count(await trace(), '"text":"Play once more?"');
  const turns = async () => count(await trace(), '"ev":"turn"');
  async function until(what, test, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await test()) return;
      await sleep(40);
    }
    throw new Error('timed out waiting for ' + what);
  }
  async function tap(key) {
    await kb.down(key);
    await sleep(between(40, 130));
    await kb.up(key);
    await sleep(between(30, 120));
  }
  // A held key: after half a second the keyboard repeats it every 33 ms, as
  // a real one does. Held for `ms`, or until `done()` says so.
  async function hold(key, ms, done) {
    await kb.down(key);
    const start = Date.now();
    let next = start + 500;
    while (Date.now() - start < ms && !(done && (await done()))) {
      await sleep(Math.min(33, Math.max(1, next - Date.now())));
      if (Date.now() >= next && Date.now() - start < ms) {
        await kb.down(key);  // a second down of a held key is an auto-repeat
        next += 33;
      }
    }
    await kb.up(key);
  }
  async function randomPlay(ms, promptsBefore) {
    const end = Date.now() + ms;
    while (Date.now() < end && (await prompts()) === promptsBefore) {
      const action = pick(['walk', 'walk', 'walk', 'gun', 'fire', 'fire', 'sword', 'aim']);
      if (action === 'walk') await hold(pick(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']), between(120, 900));
      if (action === 'gun') await tap('KeyW');
      if (action === 'fire') await tap('Space');
      if (action === 'sword') await tap('KeyK');
      if (action === 'aim') await tap(pick(['ArrowUp', 'ArrowDown']));
    }
  }
  // Ends the game with Esc unless it has ended already (the knight fell: a
  // key leaves GAME OVER), then waits for the play-again prompt.
  async function toPrompt(promptsBefore) {
    const over = async () => (await trace()).endsWith('"text":"GAME OVER"}\n');
    if ((await prompts()) === promptsBefore && !(await over())) {
      // Held until the game sees it: keys are read as figures step.
      await hold('Escape', 10000, async () => (await prompts()) > promptsBefore || (await over()));
    }
    await until('the play-again prompt', async () => {
      if ((await prompts()) > promptsBefore) return true;
      if (await over()) await tap('Enter');
      return false;
    }, 10000);
  }

  async function drive() {
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    // The intro: a key cuts the pause short, one more ends the music, one
    // more leaves the help screen.
    await sleep(between(3400, 4000));
    await until('the first game', async () => {
      if ((await turns()) > 0) return true;
      await tap(pick(['Space', 'Enter', 'KeyA']));
      await sleep(300);
      return false;
    }, 15000);
    await randomPlay(between(3000, 5000), 0);
    await toPrompt(0);
    await tap('Space');  // another game
    await until('the second game', async () => {
      const t = await trace();
      return t.lastIndexOf('"ev":"turn"') > t.lastIndexOf('Play once more?');
    }, 5000);
    await randomPlay(between(2000, 4000), 1);
    await toPrompt(1);
    await kb.down('KeyQ');
    await until('the end of the game', () => page.evaluate(() => window.blueknight.ended()), 5000);
    await kb.up('KeyQ');
  }

  async function compare() {
    const gameTrace = fs.readFileSync(path.join(work, 'page.trace'), 'utf8');
    const recording = fs.readFileSync(path.join(work, 'page.keys'), 'utf8');
    const code = await page.evaluate(() => window.blueknight.exitCode());
    const endShown = await page.evaluate(() => !document.getElementById('end').hidden &&
                                         document.getElementById('end').innerText);
    const how = replayable(recording);
    const replay = runSim([...(Array.isArray(how) ? how : ['--keys', how]), '--trace', '-']);
    fs.writeFileSync(path.join(work, 'sim.trace'), replay);
    const a = gameTrace.split('\n'), b = replay.split('\n');
    let line = 0;
    while (line < a.length && a[line] === b[line]) line++;
    const lines = recording.split('\n');
    check(code === 0 && gameTrace === replay,
          `the page's trace (${a.length - 1} events; ${lines.filter((l) => / repeat /.test(l)).length} ` +
          `repeats among ${lines.filter((l) => /^\d/.test(l)).length} key events) equals the simulator's replay` +
          (gameTrace === replay ? '' : ` (first difference at line ${line + 1}:\n  page: ${a[line]}\n  sim:  ${b[line]})`));
    check(/Thanks for playing/.test(endShown || '') && /Play again/.test(endShown || ''),
          'Q ends with "Thanks for playing" and "Play again"');
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  }

  // Whatever happens, what the page saw is kept for a look afterwards.
  async function keep() {
    fs.writeFileSync(path.join(work, 'page.trace'), await trace());
    fs.writeFileSync(path.join(work, 'page.keys'), await page.evaluate(() => window.blueknight.recording()));
  }
  try {
    try {
      await drive();
    } finally {
      await keep();
    }
    await compare();
  } finally {
    await browser.close();
  }
}

// ---- pause -----------------------------------------------------------------
// Pure white pixels in the middle of the canvas: the word PAUSED.
function pausedWord(c) {
  let n = 0;
  for (let y = 90; y < 130; y++) {
    for (let x = 80; x < 240; x++) {
      const o = (y * c.w + x) * 4;
      if (c.data[o] === 255 && c.data[o + 1] === 255 && c.data[o + 2] === 255) n++;
    }
  }
  return n;
}

async function pause(server) {
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    const trace = () => page.evaluate(() => window.blueknight.trace());
    const snap = path.join(work, 'sim-5000.bmp');
    runSim(['--until', '5000', '--snap', '5000:' + snap]);
    const want = readBmp(snap);
    const showsIntro = (c) => c.w === want.w && c.h === want.h && c.data.equals(want.data);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    // The title slides in from about 0.1 s to 3.3 s.
    await sleep(1800);
    await page.keyboard.press('KeyP');
    await sleep(300);
    const a = await canvasPixels(page), traceA = await trace();
    await sleep(2000);
    const b = await canvasPixels(page), traceB = await trace();
    check(a.data.equals(b.data) && traceA === traceB,
          'P: the canvas and the trace stand still for 2 s (' + traceA.split('\n').length + ' trace lines)');
    check(pausedWord(a) >= 300 && !showsIntro(a), `PAUSED over the picture (${pausedWord(a)} white pixels)`);
    await page.keyboard.press('Pause');
    await sleep(300);
    const c = await canvasPixels(page);
    check(pausedWord(c) < 50 && !c.data.equals(a.data), 'Pause: the game goes on without the overlay');
    await sleep(4500);  // the slide's end and more, in the game's time
    check(showsIntro(await canvasPixels(page)), "the intro then ends as the simulator's picture at 5000 ms");
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await sleep(300);
    const d = await canvasPixels(page);
    check(pausedWord(d) >= 300, 'a lost focus pauses');
    await page.mouse.click(400, 300);
    await sleep(300);
    check(showsIntro(await canvasPixels(page)), 'a click resumes, the intro as it was');
    // Nothing of it reached the game: its trace is the simulator's, keyless.
    const recording = await page.evaluate(() => window.blueknight.recording());
    const shown = await trace();
    fs.writeFileSync(path.join(work, 'page.keys'), recording);
    fs.writeFileSync(path.join(work, 'page.trace'), shown);
    const how = replayable(recording);
    const replay = runSim([...(Array.isArray(how) ? how : ['--keys', how]), '--until', '12000', '--trace', '-']);
    check(!/^\d+ /m.test(recording) && shown.length > 0 && replay.startsWith(shown),
          "neither P, Pause nor the focus reached the game (its trace is the simulator's without keys)");
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- mute ------------------------------------------------------------------
async function mute(server) {
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    // The loudest sample reaching Web Audio over the next `ms`.
    const listen = async (ms) => {
      await page.evaluate(() => window.blueknight.takePeak());
      await sleep(ms);
      return page.evaluate(() => window.blueknight.takePeak());
    };
    const kept = () => page.evaluate(() => localStorage.getItem('blueknight.settings') || '');
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    // The second sound loops while the intro waits for a key.
    await sleep(6500);
    const loud = await listen(1000);
    await page.keyboard.press('KeyM');
    await sleep(400);
    const muted = await listen(1500);
    const keptMuted = await kept();
    await page.keyboard.press('KeyM');
    await sleep(400);
    const back = await listen(1500);
    check(loud > 0.01 && muted === 0 && back > 0.01,
          `M: loudest sample ${loud.toFixed(3)} before, ${muted} muted, ${back.toFixed(3)} after M again`);
    await page.keyboard.press('Minus');
    await page.keyboard.press('KeyM');
    await sleep(300);
    const recording = await page.evaluate(() => window.blueknight.recording());
    check(!/^\d+ /m.test(recording), 'M and - never reach the game');
    check(/^mute = 1$/m.test(keptMuted) && /^mute = 1$/m.test(await kept()) && /^volume = 7$/m.test(await kept()),
          'the choices are kept in local storage: ' + JSON.stringify(await kept()));
    await page.reload({ waitUntil: 'load' });
    await sleep(1500);
    const again = await listen(1500);
    const audio = await page.evaluate(() => window.blueknight.audio());
    check(again === 0 && audio.state === 'running', `the next visit starts muted (loudest sample ${again})`);
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- gate ------------------------------------------------------------------
async function gate(server) {
  const browser = await openBrowser(false);
  try {
    const { page, problems } = await watchedPage(browser);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await sleep(800);
    const before = await page.evaluate(() => ({
      gate: !document.getElementById('gate').hidden && document.getElementById('gate').innerText,
      trace: window.blueknight.trace() }));
    check(before.gate === 'Press a key or click to play' && before.trace === '',
          'without autoplay the page waits behind "Press a key or click to play"');
    await page.keyboard.down('KeyW');
    await sleep(200);
    await page.keyboard.up('KeyW');
    await sleep(1500);
    const after = await page.evaluate(() => ({
      gate: !document.getElementById('gate').hidden, trace: window.blueknight.trace(),
      recording: window.blueknight.recording(), audio: window.blueknight.audio() }));
    check(!after.gate && after.trace.includes('"sample":"intro1.wav"'), 'a key opens the gate and the game starts');
    check(!/^\d+ /m.test(after.recording), 'the key that opened the gate does not reach the game');
    check(after.audio.state === 'running', 'the key lets the sound start (' + after.audio.state + ')');
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

(async () => {
  const cases = { intro, play, gate, pause, mute };
  if (!cases[which]) throw new Error('unknown case ' + which);
  const server = await serve();
  try {
    await cases[which](server);
  } finally {
    server.stop();
  }
  if (failures.length) {
    console.log(failures.length + ' check(s) failed');
    process.exit(1);
  }
})().catch((e) => {
  console.log('FAIL ' + (e && e.stack || e));
  process.exit(1);
});
