// The browser build in headless Chromium, served by a plain static server.
//
//   node browser_test.js CASE --site DIR --sim BLUEKNIGHT-SIM --assets DIR --work DIR
//
// Cases:
//   intro   the canvas 5 s after loading equals the simulator's picture at
//           5000 ms, pixel for pixel; the mixer's sound reaches Web Audio;
//           F12 offers the same picture as a PNG download; the data the
//           page unpacks is the build's, byte for byte
//   play    real key events play a short random game (walks, W, Space, K,
//           Esc, another game, Q); the page's trace equals, byte for byte,
//           the simulator's replay of the page's own recording; the end
//           screen's "Share this game" gives a link that a fresh browser,
//           once it has visited the site, opens with the server gone: it
//           replays the same game
//   gate    where sound needs a gesture the page asks for one; the key that
//           opens the gate never reaches the game; a pad's button opens it too
//   pause   P during the title's slide: the canvas and the trace stand still
//           with "PAUSED" over the dimmed picture; its menu by the keys and
//           the mouse (Down and Enter turn the sound off, a click on
//           Volume's - steps it down, Full screen goes full screen and
//           back, Controls opens its screen where Enter
//           and J bind J to Fire, kept, and Esc comes back; the hint names
//           the device used); Pause goes on and the
//           intro ends as the simulator draws it; a lost focus pauses and
//           a click resumes; neither key reaches the game
//   mute    M silences what reaches Web Audio and M again brings it back;
//           while nothing but silence is mixed the output rests (its
//           context suspended) and the sound wakes it; the choice is kept
//           in local storage and the next visit starts muted
//   layout  a phone (390 x 844 and 844 x 390, DPR 3) and a tablet (1024 x
//           768): the touch controls are drawn in the bars, the picture
//           (on the screenshot, pixel for pixel) at the largest whole
//           factor the rest leaves; gestures neither scroll nor zoom; a key
//           hides the controls; small phones (640 x 360, 568 x 320): the
//           sharp scale where a whole factor leaves a stamp (nothing
//           blended, on whole device pixels), the page's rule the game's
//           own (page_fit.h); the controls' menu: their size, the left
//           hand and the picture's scale, kept for the next visit; Esc and
//           the menu's close of icons of their own; notches (the safe
//           area's insets) with nothing under them; a pad hides the
//           controls and a touch brings them back; a desktop with a mouse
//           has none, and in full screen the pointer goes from a still
//           mouse and comes back when it moves; a touch device's gate asks
//           for a tap, and a tap opens it
//   touch   a game played only by touches on the phone, an opening that
//           presses every control once (a diagonal and a button while
//           walking among them), then a seeded random play of a fixed
//           number of moves (several fingers at once, sliding over the
//           d-pad; BK_WEB_SEED repeats its moves): the page's trace
//           equals, byte for byte, the simulator's replay of the page's own
//           recording, where every control's press and release are its key;
//           the menu's pause and mute reach the game's platform, not the
//           game; the pause menu by taps on the picture and the page menu's
//           Controls (the sound off and on, the controls screen and back,
//           Go on, a tap outside the menu going on); the menu's Quit ends
//           the game mid-play as a closed window does, the kept recording
//           whole; a cancelled touch and a finger sliding off a button let
//           go; the screen is kept awake while the game runs
//   pad     a scripted navigator.getGamepads (announced, as a browser does,
//           only to a page that listens for pads) plays the SDL gamepad
//           test's table (tests/platform/gamepad_test.cpp, read from there):
//           the same keys held and pressed; a pad unplugged while held lets
//           go, and one plugged in again is read; Start pauses and goes on;
//           the pause menu by the pad (the d-pad, A, B), its hint speaking of
//           the pad or of the keyboard, whichever was used last; its controls
//           screen by the pad (LB bound to Walk left, kept)
//   padplay a game played with the scripted pad alone (held d-pad and stick
//           directions, Y, A, X, B, a shoulder for Enter, Back for Q): the
//           knight walks, aims, draws the gun and fires, for a held
//           direction repeats as a held key does; the page's trace equals,
//           byte for byte, the simulator's replay of the page's own recording
//   labels  a French layout's keys (place and label): the letters reach the
//           game by their labels, the rest by their places
//   replay  the page replays recordings as --replay FILE does: a game kept
//           in its storage (the Games menu's Watch), a file opened by the
//           menu's picker, a file dropped on the page; each page's trace
//           equals, byte for byte, the simulator's replay of the file; a
//           malformed file dropped gives the native game's message and no
//           game
//   share   links to a game, packed by the page's own "Share this game"
//           (CompressionStream): a good one replays as the simulator
//           replays the same link (the game's own reader, zlib); a table of
//           cut, bit-flipped, changed and oversized ones gives the page's
//           message and no game, and the same reason from the game's reader
//   viewer  a golden recording dropped on the page, watched with the
//           viewer's keys (the keyboard's and the bar's buttons) at random:
//           x8, pauses with steps, seeks back and on, a start again; the
//           page's trace is the golden one byte for byte, the bar shown
//           while the replay plays and gone after it, the viewer's line
//           drawn over the picture while paused
//   bound   a game with docs/playing.md's own keys in the page's settings
//           (WASD walks, J draws the gun; the scripted pad's B fires and
//           its A ends the game): the knight walks, draws the gun, aims and
//           fires, the recording holds the game's own codes, and the page's
//           trace equals the simulator's replay of it byte for byte
//   offline after one visit the site plays with the network off: the intro
//           as the simulator draws it; a new build served then takes over
//   worker  the service worker keeps only the build's own bytes: a cut
//           blueknight.data.pack on the first visit is not kept (the next visit
//           plays), a damaged kept copy is fetched again; two builds on one
//           origin (/a/ and /b/) keep a cache each
//   portal  the README's size of the site is the site's; the portal's zip
//           (index.html at its root, every path relative and of its case on
//           disk) in a cross-origin frame of a host page taller than the
//           window: the gate asks for a click or key; after
//           one click keys reach the game; keys and touches never scroll or
//           zoom the host; full screen says it is not allowed where the
//           frame refuses it and works where the frame allows it; a click
//           outside pauses and a click back goes on; the service worker
//           keeps the site in the frame and a new zip takes over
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

// python3 -m http.server serving `dir`, on `port` or one of its own choosing.
function serve(dir, port) {
  return new Promise((resolve, reject) => {
    const p = spawn('python3', ['-u', '-m', 'http.server', String(port || 0), '--bind', '127.0.0.1'],
                    { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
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
    const c = window.bkPage.surface;  // the game's surface (maybe offscreen)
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
// Twice: drawn on an offscreen surface, and on the canvas element itself, as
// in a browser without 2-D offscreen canvases.
async function intro(server) {
  const snap = path.join(work, 'sim-5000.bmp');
  runSim(['--until', '5000', '--snap', '5000:' + snap]);
  const want = readBmp(snap);
  for (const kind of ['OffscreenCanvas', 'HTMLCanvasElement']) {
    const browser = await openBrowser(true);
    try {
      const { page, problems } = await watchedPage(browser);
      if (kind === 'HTMLCanvasElement')
        await page.evaluateOnNewDocument(() => { delete window.OffscreenCanvasRenderingContext2D; });
      // The downloads the page offers, caught as they are clicked.
      await page.evaluateOnNewDocument(() => {
        window.__downloads = [];
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
          if (!this.download) return click.call(this);
          const name = this.download;
          fetch(this.href).then((r) => r.arrayBuffer()).then((b) => {
            window.__downloads.push({ name, bytes: btoa(String.fromCharCode(...new Uint8Array(b))) });
          });
        };
      });
      await page.goto(server.url + '?trace', { waitUntil: 'load' });
      await sleep(5000);
      const shown = await canvasPixels(page);
      const surface = await page.evaluate(() => window.bkPage.surface.constructor.name);
      const audio = await page.evaluate(() => window.blueknight.audio());
      let differ = -1;
      if (shown.w === want.w && shown.h === want.h) {
        for (let i = 0; i < want.data.length; i++) {
          if (shown.data[i] !== want.data[i]) { differ = i >> 2; break; }
        }
      }
      check(surface === kind, `${kind}: the game draws on a ${surface}`);
      check(shown.w === want.w && shown.h === want.h && differ < 0,
            `${kind}: canvas ${shown.w}x${shown.h} at 5 s equals the simulator's picture at 5000 ms` +
            (differ >= 0 ? ` (first difference at x=${differ % want.w}, y=${Math.floor(differ / want.w)})` : ''));
      check(audio.state === 'running' && audio.peak > 0.01,
            `${kind}: the intro's sound reaches Web Audio (state ${audio.state}, loudest sample ` +
            `${audio.peak.toFixed(3)}, ${audio.underruns} underruns)`);
      // F12: the picture as the game drew it, a PNG download; no key to the
      // game, whose intro waits on.
      await page.keyboard.press('F12');
      await sleep(1000);
      const got = await page.evaluate(() => ({ downloads: window.__downloads,
                                               recording: window.blueknight.recording() }));
      const shot = got.downloads.length === 1 ? decodePng(Buffer.from(got.downloads[0].bytes, 'base64')) : null;
      check(shot && /^blueknight-\d{8}-\d{6}\.png$/.test(got.downloads[0].name) && shot.w === want.w &&
            shot.h === want.h && shot.data.equals(want.data) && !/^\d+ /m.test(got.recording),
            `${kind}: F12 offers one PNG download (${got.downloads.map((d) => d.name)}), the simulator's ` +
            'picture at 5000 ms pixel for pixel, and no key reaches the game');
      if (kind === 'OffscreenCanvas') {
        // The data crosses the network packed: the page unpacks the build's
        // very bytes.
        const unpacked = await page.evaluate(async () => {
          const bytes = await window.bkPage.unpack.unpackResponse(await fetch('blueknight.data.pack'), 'data');
          const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
          return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
        });
        const built = require('crypto').createHash('sha256')
          .update(fs.readFileSync(path.join(site, '../wasm/bin/blueknight.data'))).digest('hex');
        check(unpacked === built, `the page unpacks blueknight.data.pack to the build's blueknight.data (SHA-256 ${unpacked})`);
      }
      check(problems.length === 0, `${kind}: no console or page errors` + (problems.length ? ': ' + problems.join('; ') : ''));
    } finally {
      await browser.close();
    }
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

// A seeded random game on `page`: the helpers both ways of playing use, and
// the run itself (the intro, a game, another, Q) with the moves `io` makes.
function randomGame(page) {
  const seed = Number(process.env.BK_WEB_SEED || (Date.now() % 100000));
  console.log('seed ' + seed + ' (BK_WEB_SEED repeats it)');
  const rnd = makeRandom(seed);
  const g = {
    seed,
    rnd,
    pick: (list) => list[Math.floor(rnd() * list.length)],
    between: (lo, hi) => lo + Math.floor(rnd() * (hi - lo)),
    trace: () => page.evaluate(() => window.blueknight.trace()),
  };
  const count = (text, needle) => text.split(needle).length - 1;
  g.prompts = async () => count(await g.trace(), '"text":"Play once more?"');
  g.turns = async () => count(await g.trace(), '"ev":"turn"');
  g.over = async () => (await g.trace()).endsWith('"text":"GAME OVER"}\n');
  g.until = async (what, test, ms) => {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (await test()) return;
      await sleep(40);
    }
    throw new Error('timed out waiting for ' + what);
  };
  // Ends the game with Esc unless it has ended already (the knight fell: a
  // key leaves GAME OVER), then waits for the play-again prompt. Esc is
  // pressed until the prompt shows, for the game reads it only as figures
  // step; so a press still on its way may answer the prompt at once, and
  // the next game has begun by the time this returns. The game's rules
  // allow it and the recording holds it: what follows asks the trace where
  // the game is instead of counting on it.
  const toPrompt = async (io, before) => {
    const ended = async () => (await g.prompts()) > before || (await g.over());
    if (!(await ended())) await io.escape(ended);
    await g.until('the play-again prompt', async () => {
      if ((await g.prompts()) > before) return true;
      if (await g.over()) await io.enter();
      return false;
    }, 15000);
  };
  // The trace ends with the prompt: the game waits there for a key.
  const asks = async () => (await g.trace()).endsWith('"text":"No: Press q"}\n');
  const ended = () => page.evaluate(() => window.blueknight.ended());
  // Q at the prompt ends the program. If the prompt was answered before Q
  // came, a game is on: it is ended, and Q tried at the next prompt. What
  // followed the prompt in the trace tells which: the program's exit or
  // the new game's first turn.
  const quit = async (io) => {
    for (let tries = 1; tries <= 10; tries++) {
      while (!(await asks())) await toPrompt(io, await g.prompts());
      const at = (await g.trace()).length;
      let rest = '';
      await io.quit(() => g.until('the end of the game, or the next game', async () => {
        rest = (await g.trace()).slice(at);
        return rest.includes('"ev":"exit"') || rest.includes('"ev":"turn"');
      }, 15000));
      if (rest.includes('"ev":"exit"')) {
        await g.until('the end of the page\'s game', ended, 5000);
        return tries;
      }
    }
    throw new Error('Q at the prompt did not end the game in 10 tries');
  };
  // io: advance() (a key in the intro), randomPlay(ms, promptsBefore),
  // escape(ended), enter(), another(), quit(settled) (Q pressed, held until
  // settled() resolves); started(), beforeLast() and afterEnd() as the case
  // likes. Whatever happens, what the page saw is kept.
  g.play = async (url, io) => {
    try {
      await page.goto(url + '?trace', { waitUntil: 'load' });
      // The intro: a key cuts the pause short, one more ends the music, one
      // more leaves the help screen.
      await sleep(g.between(3400, 4000));
      if (io.started) await io.started();
      await g.until('the first game', async () => {
        if ((await g.turns()) > 0) return true;
        await io.advance();
        await sleep(300);
        return false;
      }, 15000);
      await io.randomPlay(g.between(3000, 6000), 0);
      await toPrompt(io, 0);
      await io.another();
      await g.until('the second game', async () => {
        const t = await g.trace();
        return t.lastIndexOf('"ev":"turn"') > t.lastIndexOf('Play once more?');
      }, 15000);
      // At the start of the second game, where the opponents surely move: a
      // knight fallen during the random play would leave the game waiting
      // for a key, and a pause there would show nothing going on.
      if (io.beforeLast) await io.beforeLast();
      await io.randomPlay(g.between(2000, 4000), await g.prompts());
      if (io.quitNow) {
        // The page's Quit during the game: it ends as by a closed window.
        await io.quitNow();
        await g.until('the end of the page\'s game', ended, 10000);
      } else {
        const tries = await quit(io);
        if (tries > 1) console.log(`note: Q ended the game at try ${tries}, a prompt before it answered by a key on its way`);
      }
      if (io.afterEnd) await io.afterEnd();
    } finally {
      fs.writeFileSync(path.join(work, 'page.trace'), await g.trace());
      fs.writeFileSync(path.join(work, 'page.keys'), await page.evaluate(() => window.blueknight.recording()));
    }
  };
  return g;
}

async function play(server) {
  const browser = await openBrowser(true);
  const { page, problems } = await watchedPage(browser);
  const g = randomGame(page);
  const { pick, between } = g;
  const kb = page.keyboard;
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
  const io = {
    advance: () => tap(pick(['Space', 'Enter', 'KeyA'])),
    async randomPlay(ms, promptsBefore) {
      const end = Date.now() + ms;
      while (Date.now() < end && (await g.prompts()) === promptsBefore) {
        const action = pick(['walk', 'walk', 'walk', 'gun', 'fire', 'fire', 'sword', 'aim']);
        if (action === 'walk') await hold(pick(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']), between(120, 900));
        if (action === 'gun') await tap('KeyW');
        if (action === 'fire') await tap('Space');
        if (action === 'sword') await tap('KeyK');
        if (action === 'aim') await tap(pick(['ArrowUp', 'ArrowDown']));
      }
    },
    escape: (ended) => hold('Escape', 10000, ended),  // held until the game sees it: keys are read as figures step
    enter: () => tap('Enter'),
    another: () => tap('Space'),
    async quit(settled) {
      await kb.down('KeyQ');
      await settled();
      await kb.up('KeyQ');
    },
  };
  try {
    await g.play(server.url, io);
    await compareReplay(page, problems);
    // The game is kept in the page's storage, whole, named by its start,
    // and the end screen offers it as a file.
    const kept = await page.evaluate(() => ({
      games: window.blueknight.kept(), recording: window.blueknight.recording(),
      save: document.getElementById('save').download, shown: !document.getElementById('save').hidden }));
    const [name, text] = kept.games[kept.games.length - 1] || [];
    check(kept.games.length === 1 && text === kept.recording,
          `the game kept in the page's storage is its recording (${kept.games.length} kept)`);
    check(/^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d$/.test(name || ''), `the kept game is named by its start: ${name}`);
    check(kept.shown && kept.save === name + '.keys', `the end screen offers ${kept.save}`);
    // "Share this game": a link to the page, the recording in its fragment,
    // which a fresh browser that has visited the site once opens with the
    // server gone: the service worker's page replays the same game.
    await page.click('#share');
    const link = await until(5000, () => page.evaluate(() => document.getElementById('shareLink').value));
    check(typeof link === 'string' && link.startsWith(server.url + '#bk1.'),
          `the end screen's "Share this game" gives a link to the page (${link && link.length} characters)`);
    const own = await serve(site);
    const fresh = await openBrowser(true);
    try {
      const { page: viewer, problems: viewerProblems } = await watchedPage(fresh);
      await viewer.goto(own.url, { waitUntil: 'load' });
      await viewer.evaluate(async () => {
        await navigator.serviceWorker.ready;
        for (let i = 0; i < 100 && !navigator.serviceWorker.controller; i++) await new Promise((r) => setTimeout(r, 50));
      });
      own.stop();
      await sleep(300);
      await viewer.goto(String(link).replace(server.url + '#', own.url + '?trace#'), { waitUntil: 'load' });
      await fastest(viewer);
      const done = await until(60000, () => viewer.evaluate(() => window.blueknight && window.blueknight.ended()));
      const watched = await viewer.evaluate(() => ({ trace: window.blueknight.trace(), code: window.blueknight.exitCode() }));
      const gameTrace = fs.readFileSync(path.join(work, 'page.trace'), 'utf8');
      check(!!done && watched.code === 0 && watched.trace === gameTrace,
            `the link opened in a fresh browser, the server gone, replays the game: its trace ` +
            `(${watched.trace.split('\n').length - 1} events) is the game's`);
      check(viewerProblems.length === 0, 'no console or page errors' + (viewerProblems.length ? ': ' + viewerProblems.join('; ') : ''));
    } finally {
      await fresh.close();
      own.stop();
    }
  } finally {
    await browser.close();
  }
}

// The game the page played (page.trace and page.keys in the work folder)
// against the simulator's replay of the page's own recording; the game ended
// by Q with the end screen.
async function compareReplay(page, problems) {
  const gameTrace = fs.readFileSync(path.join(work, 'page.trace'), 'utf8');
  const recording = fs.readFileSync(path.join(work, 'page.keys'), 'utf8');
  const code = await page.evaluate(() => window.blueknight.exitCode());
  const endShown = await page.evaluate(() => !document.getElementById('end').hidden &&
                                       document.getElementById('end').innerText);
  const how = replayable(recording);
  // A game ended as by a closed window (the page's Quit) ends there again:
  // the simulator's trace to a moment before, without its stop line.
  const closed = /\n# window closed at (\d+) /.exec(recording);
  const until = closed ? ['--until', String(Math.max(0, Number(closed[1]) - 1))] : [];
  let replay = runSim([...(Array.isArray(how) ? how : ['--keys', how]), ...until, '--trace', '-']);
  if (closed) replay = replay.replace(/\{"t":\d+,"ev":"stop"\}\n$/, '');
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

// ---- pause -----------------------------------------------------------------
// The pause menu's places on the 320 x 240 picture (platform/comfort/
// pause_menu.cpp): its entries' rows, Volume's - half of the bar, the hint's
// row, a point outside the box.
const MENU = {
  entry: (i) => ({ x: 160, y: 58 + 18 * i + 9 }),
  volumeDown: { x: 140, y: 58 + 18 * 2 + 9 },
  // The controls screen's rows: the actions in order (Fire the sixth), then
  // Restore the defaults and Back.
  controlsRow: (i) => ({ x: 40, y: 20 + 10 * i + 5 }),
  controlsDefaults: { x: 40, y: 20 + 10 * 16 + 5 },
  controlsBack: { x: 40, y: 20 + 10 * 17 + 5 },
  controlsClear: { x: 286, y: 204 + 5 },
  hint: { x: 50, y: 150, w: 220, h: 16 },
  outside: { x: 10, y: 10 },
};
// The page's point over the picture's pixel `at` (on `page` or a frame).
async function pageAt(page, at) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return { x: r.left + (at.x + 0.5) * r.width / 320, y: r.top + (at.y + 0.5) * r.height / 240 };
}
// The canvas's pixels in `r` (picture pixels), for telling pictures apart.
function pixelsIn(c, r) {
  const rows = [];
  for (let y = r.y; y < r.y + r.h; y++) rows.push(c.data.subarray((y * c.w + r.x) * 4, (y * c.w + r.x + r.w) * 4));
  return Buffer.concat(rows);
}

// Pure white pixels where the pause menu writes PAUSED, above its box.
function pausedWord(c) {
  let n = 0;
  for (let y = 26; y < 50; y++) {
    for (let x = 104; x < 216; x++) {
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
    // The menu by the keys and the mouse: Down and Enter turn the sound
    // off; a click on Volume's - takes it a step down (and the sound on);
    // the hint speaks of the mouse once it is used; a click on Controls
    // opens its screen and Esc comes back; the Pause key goes on.
    const kept = () => page.evaluate(() => localStorage.getItem('blueknight.settings') || '');
    const soon = async (test) => (await until(3000, test)) || false;
    await page.keyboard.press('ArrowDown');
    const moved = await soon(async () => !(await canvasPixels(page)).data.equals(a.data));
    await page.keyboard.press('Enter');
    const soundOff = await soon(async () => /^mute = 1$/m.test(await kept()));
    const byKeys = await canvasPixels(page);
    const down = await pageAt(page, MENU.volumeDown);
    await page.mouse.click(down.x, down.y);
    const stepped = await soon(async () => /^mute = 0$/m.test(await kept()) && /^volume = 7$/m.test(await kept()));
    const byMouse = await canvasPixels(page);
    check(moved && soundOff && stepped && !pixelsIn(byKeys, MENU.hint).equals(pixelsIn(byMouse, MENU.hint)),
          `the menu: Down moves (${moved}), Enter turns the sound off (${soundOff}), a click on Volume's - ` +
          `steps it (${stepped}), the hint changes from the keys' words to the mouse's: ${JSON.stringify(await kept())}`);
    // The menu's Full screen: the page asks the browser inside the click, and again to leave.
    const full = await pageAt(page, MENU.entry(3));
    await page.mouse.click(full.x, full.y);
    const wentFull = await soon(() => page.evaluate(() => !!document.fullscreenElement));
    const back2 = await pageAt(page, MENU.entry(3));
    await page.mouse.click(back2.x, back2.y);
    const leftFull = await soon(() => page.evaluate(() => !document.fullscreenElement));
    check(wentFull && leftFull, `the menu's Full screen: the page goes full screen (${wentFull}) and back (${leftFull})`);
    const controls = await pageAt(page, MENU.entry(4));
    await page.mouse.click(controls.x, controls.y);
    const opened = await soon(async () => !(await canvasPixels(page)).data.equals(byMouse.data));
    const screen = await canvasPixels(page);
    // Down to Fire, Enter, J: J fires now (Space its second key); Esc leaves, and the change is kept.
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await sleep(100);
    await page.keyboard.press('KeyJ');
    await sleep(100);
    await page.keyboard.press('Escape');
    const bound = await soon(async () => /^fire = J, Space$/m.test(await kept()));
    const back = await soon(async () => {
      const c = await canvasPixels(page);
      return pausedWord(c) >= 300 && !c.data.equals(screen.data);
    });
    check(opened && bound && back && (await trace()) === traceA,
          `Controls opens its screen (${opened}), Enter and J bind J to Fire (${bound}), Esc comes back to the ` +
          `menu (${back}), the game still`);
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
    const rested = await page.evaluate(() => window.blueknight.audio());
    await page.keyboard.press('KeyM');
    await sleep(400);
    const back = await listen(1500);
    const woke = await page.evaluate(() => window.blueknight.audio());
    check(loud > 0.01 && muted === 0 && back > 0.01,
          `M: loudest sample ${loud.toFixed(3)} before, ${muted} muted, ${back.toFixed(3)} after M again`);
    // Nothing but silence from the mixer: the output rests, and wakes for
    // the next sound.
    check(rested.resting && rested.context === 'suspended' && !woke.resting && woke.context === 'running',
          `muted, the output rests (context ${rested.context}) and wakes with the sound (${woke.context})`);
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
    // A pad's button opens it as well; the button is not the game's.
    const padPage = await watchedPage(browser);
    const setPad = await scriptedPad(padPage.page, true);
    await padPage.page.goto(server.url + '?trace', { waitUntil: 'load' });
    await sleep(800);
    const waiting = await padPage.page.evaluate(() => !document.getElementById('gate').hidden);
    await setPad('Button', 0, 1);
    await sleep(300);
    await setPad('Button', 0, 0);
    await sleep(1500);
    const byPad = await padPage.page.evaluate(() => ({
      gate: !document.getElementById('gate').hidden, trace: window.blueknight.trace(),
      recording: window.blueknight.recording(), audio: window.blueknight.audio() }));
    check(waiting && !byPad.gate && byPad.trace.includes('"sample":"intro1.wav"') && !/^\d+ /m.test(byPad.recording),
          'a pad\'s A opens the gate, the game starts, and the button does not reach the game');
    console.log('note: after a pad opened the gate the sound is ' + byPad.audio.state +
                ' (a browser that counts no pad as a gesture lets it start with a key, click or tap)');
    check(padPage.problems.length === 0, 'no console or page errors' +
          (padPage.problems.length ? ': ' + padPage.problems.join('; ') : ''));
    // On a touch screen the gate asks for a tap, and a tap (once the finger
    // lifts) opens it, the sound with it.
    const phone = await watchedTouchPage(browser, PHONE);
    await phone.page.goto(server.url + '?trace', { waitUntil: 'load' });
    await sleep(800);
    const asked = await phone.page.evaluate(() => !document.getElementById('gate').hidden &&
                                            document.getElementById('gate').innerText);
    check(asked === 'Press a key or tap to play', 'on a touch screen the gate says "' + asked + '"');
    const fingers = await touchScreen(phone.page);
    await fingers.down(1, 195, 300);
    await sleep(100);
    await fingers.up(1);
    await sleep(1500);
    const tapped = await phone.page.evaluate(() => ({
      gate: !document.getElementById('gate').hidden, trace: window.blueknight.trace(),
      recording: window.blueknight.recording(), audio: window.blueknight.audio() }));
    check(!tapped.gate && tapped.trace.includes('"sample":"intro1.wav"') && !/^\d+ /m.test(tapped.recording) &&
          tapped.audio.state === 'running', `a tap opens the gate, the sound starts (${tapped.audio.state}), ` +
          'and the tap does not reach the game');
    check(phone.problems.length === 0, 'no console or page errors' +
          (phone.problems.length ? ': ' + phone.problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- touch: shared ------------------------------------------------------------
const PHONE = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const PHONE_LANDSCAPE = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3,
                          isLandscape: true };
const TABLET = { width: 1024, height: 768, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
                 isLandscape: true };
const CODES = { Space: 57, K: 37, W: 17, Esc: 1, Q: 16, Enter: 28, Up: 72, Down: 80, Left: 75, Right: 77 };

// Fingers on the touch screen, through the DevTools protocol's touch events:
// each finger down, moved and lifted on its own, the others staying down.
async function touchScreen(page) {
  const cdp = await page.createCDPSession();
  const active = new Map();
  const points = () => [...active].map(([id, p]) => ({ id, x: p.x, y: p.y, radiusX: 8, radiusY: 8 }));
  return {
    async down(id, x, y) {
      active.set(id, { x, y });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points() });
    },
    async move(id, x, y) {
      active.set(id, { x, y });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points() });
    },
    async up(id) {
      const p = active.get(id);
      active.delete(id);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ id, x: p.x, y: p.y }] });
    },
    async cancel() {
      active.clear();
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    },
  };
}

// The middle of the control with this aria-label, in CSS pixels.
async function controlAt(page, label) {
  return page.evaluate((l) => {
    const el = [...document.querySelectorAll('#controls [aria-label]')].find((e) => e.getAttribute('aria-label') === l);
    if (!el || el.hidden) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height };
  }, label);
}

// A PNG of the screenshot (8-bit RGB or RGBA, not interlaced) as RGBA.
function decodePng(buf) {
  const zlib = require('zlib');
  let o = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (o < buf.length) {
    const len = buf.readUInt32BE(o), name = buf.toString('latin1', o + 4, o + 8);
    if (name === 'IHDR') {
      w = buf.readUInt32BE(o + 8); h = buf.readUInt32BE(o + 12); type = buf[o + 17];
      if (buf[o + 16] !== 8 || (type !== 2 && type !== 6) || buf[o + 20] !== 0) throw new Error('an unexpected PNG');
    }
    if (name === 'IDAT') idat.push(buf.subarray(o + 8, o + 8 + len));
    o += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const bpp = type === 6 ? 4 : 3, stride = w * bpp;
  const px = Buffer.alloc(stride * h);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)], src = y * (stride + 1) + 1, dst = y * stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? px[dst + x - bpp] : 0, b = y ? px[dst - stride + x] : 0;
      const c = x >= bpp && y ? px[dst - stride + x - bpp] : 0;
      let v = raw[src + x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[dst + x] = v & 255;
    }
  }
  const out = Buffer.alloc(w * h * 4);
  for (let i = 0; i < w * h; i++) {
    out[i * 4] = px[i * bpp]; out[i * 4 + 1] = px[i * bpp + 1]; out[i * 4 + 2] = px[i * bpp + 2]; out[i * 4 + 3] = 255;
  }
  return { w, h, data: out };
}

// What the page shows: the viewport, the picture's box and every control
// shown, in CSS pixels.
function pageGeometry(page) {
  return page.evaluate(() => {
    const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
    const root = document.getElementById('controls');
    return {
      width: innerWidth, height: innerHeight, dpr: devicePixelRatio,
      scroll: [scrollX, scrollY], zoom: window.visualViewport ? visualViewport.scale : 1,
      picture: box(document.getElementById('screen')),
      shown: !root.hidden,
      controls: root.hidden ? [] : [...root.querySelectorAll('button, .padbase')].filter((e) => !e.hidden)
        .map((e) => ({ tag: e.tagName, label: e.getAttribute('aria-label'), ...box(e) })),
    };
  });
}
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// The controls in the bars, the picture (as the screenshot shows it) at the
// largest whole factor that keeps clear of them.
async function checkLayout(page, name) {
  const g = await pageGeometry(page);
  const shot = decodePng(await page.screenshot());
  const canvas = await canvasPixels(page);
  const p = g.picture, dpr = g.dpr;
  // Layout keeps 1/64 CSS px: at DPR 3 a box of 1280 device pixels is 426.66 px.
  const near = (v) => Math.abs(v - Math.round(v)) < 0.05;
  const scale = near(p.w * dpr / canvas.w) ? Math.round(p.w * dpr / canvas.w) : p.w * dpr / canvas.w;
  check(g.shown && g.controls.length >= 10, `${name}: the touch controls are shown (${g.controls.length})`);
  const buttons = g.controls.filter((c) => c.tag === 'BUTTON');
  const bad = buttons.filter((c) => !c.label || c.w < 44 || c.h < 44).map((c) => c.label || '(no label)');
  check(bad.length === 0, `${name}: every control a button with an aria-label, at least 44 x 44 CSS px` +
        (bad.length ? ': not ' + bad.join(', ') : ''));
  const clash = g.controls.filter((c) => overlap(c, p) || c.x < 0 || c.y < 0 || c.x + c.w > g.width ||
                                          c.y + c.h > g.height);
  check(clash.length === 0, `${name}: the controls lie in the viewport, clear of the picture` +
        (clash.length ? ': not ' + clash.map((c) => c.label || 'the d-pad').join(', ') : ''));
  // The picture on the screenshot: every game pixel a whole square of device pixels.
  let wrong = -1;
  const sx = Math.round(p.x * dpr), sy = Math.round(p.y * dpr);
  if (Number.isInteger(scale) && shot.w === Math.round(g.width * dpr) && near(p.x * dpr) && near(p.y * dpr)) {
    wrong = 0;
    for (let y = 0; y < canvas.h * scale; y++) {
      for (let x = 0; x < canvas.w * scale; x++) {
        const a = ((sy + y) * shot.w + sx + x) * 4, b = (Math.floor(y / scale) * canvas.w + Math.floor(x / scale)) * 4;
        if (shot.data[a] !== canvas.data[b] || shot.data[a + 1] !== canvas.data[b + 1] ||
            shot.data[a + 2] !== canvas.data[b + 2]) wrong++;
      }
    }
  }
  check(wrong === 0, `${name}: the screenshot shows the picture at ${scale}x in device pixels, pixel for pixel` +
        (wrong ? ` (${wrong < 0 ? 'not a whole factor on the device pixels' : wrong + ' pixels differ'})` : ''));
  // The controls are drawn: pixels other than black where each one is.
  const blank = buttons.filter((c) => {
    for (let y = Math.round(c.y * dpr); y < (c.y + c.h) * dpr; y++)
      for (let x = Math.round(c.x * dpr); x < (c.x + c.w) * dpr; x++) {
        const o = (y * shot.w + x) * 4;
        if (shot.data[o] | shot.data[o + 1] | shot.data[o + 2]) return false;
      }
    return true;
  });
  check(blank.length === 0, `${name}: every control is drawn on the screenshot`);
  // No place for the next whole factor that keeps clear of the controls.
  const w = canvas.w * (scale + 1) / dpr, h = canvas.h * (scale + 1) / dpr;
  let room = null;
  for (let y = 0; y + h <= g.height && !room; y++)
    for (let x = 0; x + w <= g.width && !room; x++)
      if (!g.controls.some((c) => overlap(c, { x, y, w, h }))) room = [x, y];
  check(!room, `${name}: ${scale}x is the largest whole factor clear of the controls` +
        (room ? ` (${scale + 1}x fits at ${room})` : ''));
  fs.writeFileSync(path.join(work, name.replace(/\W+/g, '-') + '.png'), await page.screenshot());
  return g;
}

// The picture at a sharp non-whole scale: its box on whole device pixels
// at w x h of them, and every device pixel of it on the screenshot exactly
// the colour of a game pixel it covers (nearest neighbour: nothing blended,
// the edges even).
async function checkSharp(page, name, w, h) {
  const g = await pageGeometry(page);
  const shot = decodePng(await page.screenshot());
  const canvas = await canvasPixels(page);
  const p = g.picture, dpr = g.dpr;
  const near = (v) => Math.abs(v - Math.round(v)) < 0.05;
  const box = [p.x * dpr, p.y * dpr, p.w * dpr, p.h * dpr];
  check(box.every(near) && Math.round(box[2]) === w && Math.round(box[3]) === h,
        `${name}: the picture at ${w} x ${h} device pixels, on whole ones (${box.map((v) => v.toFixed(2)).join(', ')})`);
  const [sx, sy] = [Math.round(box[0]), Math.round(box[1])];
  const covered = (d, size, n) => [Math.floor(d * n / size), Math.min(n - 1, Math.floor(((d + 1) * n - 1) / size))];
  let wrong = 0;
  for (let y = 0; y < h; y++) {
    const [y0, y1] = covered(y, h, canvas.h);
    for (let x = 0; x < w; x++) {
      const [x0, x1] = covered(x, w, canvas.w);
      const a = ((sy + y) * shot.w + sx + x) * 4;
      let match = false;
      for (const cy of [y0, y1]) for (const cx of [x0, x1]) {
        const b = (cy * canvas.w + cx) * 4;
        if (shot.data[a] === canvas.data[b] && shot.data[a + 1] === canvas.data[b + 1] &&
            shot.data[a + 2] === canvas.data[b + 2]) match = true;
      }
      if (!match) wrong++;
    }
  }
  check(wrong === 0, `${name}: every device pixel of the picture is a game pixel's colour, none blended` +
        (wrong ? ` (${wrong} are not)` : ''));
  fs.writeFileSync(path.join(work, name.replace(/\W+/g, '-') + '.png'), await page.screenshot());
  return g;
}

// Gestures a browser would take for itself: a pinch and a pull down.
async function gestures(page, fingers) {
  const g = await pageGeometry(page);
  const cx = g.picture.x + g.picture.w / 2, cy = g.picture.y + g.picture.h / 2;
  await fingers.down(11, cx - 20, cy);
  await fingers.down(12, cx + 20, cy);
  for (let i = 1; i <= 8; i++) {
    await fingers.move(11, cx - 20 - 10 * i, cy - 5 * i);
    await fingers.move(12, cx + 20 + 10 * i, cy + 5 * i);
    await sleep(16);
  }
  await fingers.up(11);
  await fingers.up(12);
  await fingers.down(13, cx, 10);
  for (let i = 1; i <= 10; i++) { await fingers.move(13, cx, 10 + 25 * i); await sleep(16); }
  await fingers.up(13);
  await sleep(300);
}

async function watchedTouchPage(browser, viewport) {
  const w = await watchedPage(browser);
  await w.page.setViewport(viewport);
  await w.page.evaluateOnNewDocument(() => { window.__loaded = (window.__loaded || 0) + 1; });
  return w;
}

// ---- layout ----------------------------------------------------------------
async function layout(server) {
  let browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedTouchPage(browser, PHONE);
    const setPad = await scriptedPad(page, true);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await sleep(4500);  // the title has slid in; the picture stands until a key
    await checkLayout(page, 'phone 390x844');
    await page.setViewport(PHONE_LANDSCAPE);
    await sleep(400);
    const land = await checkLayout(page, 'phone 844x390');
    const fingers = await touchScreen(page);
    await gestures(page, fingers);
    const after = await pageGeometry(page);
    check(after.zoom === 1 && after.scroll[0] === 0 && after.scroll[1] === 0 &&
          (await page.evaluate(() => window.__loaded)) === 1 &&
          JSON.stringify(after.picture) === JSON.stringify(land.picture),
          `a pinch and a pull down neither zoom (${after.zoom}), scroll (${after.scroll}) nor reload the page`);
    await page.setViewport(TABLET);
    await sleep(400);
    await checkLayout(page, 'tablet 1024x768');
    // A held control shows that it is held.
    const fire = await controlAt(page, 'Fire (Space)');
    const look = async () => (await page.screenshot({ clip: { x: fire.x - fire.w / 2, y: fire.y - fire.h / 2,
                                                              width: fire.w, height: fire.h } })).toString('base64');
    const up = await look();
    await fingers.down(21, fire.x, fire.y);
    await sleep(100);
    const down = await look();
    await fingers.up(21);
    await sleep(100);
    check(up !== down && (await look()) === up, 'a held control is drawn pressed, and as before once let go');
    await page.keyboard.press('ShiftLeft');  // a modifier: the intro goes on waiting
    await sleep(300);
    const keyed = await pageGeometry(page);
    check(!keyed.shown && keyed.picture.w * keyed.dpr === 320 * 6,
          `a real key hides the controls, and the picture takes the whole screen (${keyed.picture.w * keyed.dpr / 320}x)`);
    await smallPhones(page, fingers, setPad);
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
    await browser.close();

    browser = await openBrowser(true);
    const desk = await watchedPage(browser);
    await desk.page.setViewport({ width: 1280, height: 800 });
    await desk.page.goto(server.url + '?trace', { waitUntil: 'load' });
    await sleep(1500);
    await desk.page.mouse.move(200, 200);
    await desk.page.mouse.click(640, 400);
    await sleep(300);
    const d = await pageGeometry(desk.page);
    check(!d.shown && d.controls.length === 0 && d.picture.w === 960 &&
          (await desk.page.evaluate(() => !document.getElementById('full').hidden)),
          'a desktop with a mouse: no touch controls, the picture at 3x, the full screen button');
    // The pointer in full screen: gone while the mouse stands still, back
    // when it moves, gone again a while later; in a window it stays.
    await desk.page.evaluate(() => {
      window.__pointer = [];
      new MutationObserver(() => window.__pointer.push([performance.now(),
        document.documentElement.classList.contains('nopointer') ? 'hidden' : 'shown'])).observe(
        document.documentElement, { attributes: true, attributeFilter: ['class'] });
    });
    await desk.page.mouse.move(300, 300);
    await sleep(2000);
    const windowed = await desk.page.evaluate(() => window.__pointer.length);
    await desk.page.click('#full');
    // In full screen, the pointer gone while the mouse stood still.
    await desk.page.waitForFunction(() => document.fullscreenElement &&
      document.documentElement.classList.contains('nopointer'), { timeout: 10000 }).catch(() => {});
    const moved = await desk.page.evaluate(() => performance.now());
    for (let i = 1; i <= 5; i++) await desk.page.mouse.move(300 + 10 * i, 300);
    await sleep(3000);
    const seen = await desk.page.evaluate(() => ({ log: window.__pointer, full: !!document.fullscreenElement }));
    const later = seen.log.filter(([t]) => t >= moved);
    const shownAt = later.find(([, v]) => v === 'shown'), hiddenAt = later.find(([t, v]) => v === 'hidden' && shownAt && t > shownAt[0]);
    check(windowed === 0 && seen.full && seen.log.length && seen.log[0][1] === 'hidden' && shownAt && hiddenAt &&
          hiddenAt[0] - shownAt[0] >= 1400,
          'in full screen the pointer goes from the picture while the mouse stands still, comes back when it moves, ' +
          `and goes again once it stood still a while (${JSON.stringify(seen.log.map(([t, v]) => [Math.round(t), v]))}, moved at ${Math.round(moved)})`);
    check(desk.problems.length === 0, 'no console or page errors' +
          (desk.problems.length ? ': ' + desk.problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// Small phones (640 x 360 and 568 x 320 at DPR 3), the controls' menu (their
// size, the left hand, the picture's scale, each kept), the page's rule
// against the game's, the notches, and a pad that hides the controls.
async function smallPhones(page, fingers, setPad) {
  const small = (width, height) => ({ width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 3,
                                      isLandscape: true });
  let id = 100;
  const tapAt = async (c) => {
    await fingers.down(++id, c.x, c.y);
    await sleep(60);
    await fingers.up(id);
    await sleep(250);
  };
  const tapId = async (elId) => {
    const c = await page.evaluate((i) => {
      const r = document.getElementById(i).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, elId);
    await tapAt(c);
  };
  // A touch brings the controls back after the key that hid them.
  await page.setViewport(small(640, 360));
  await tapAt({ x: 5, y: 5 });
  const p640 = await pageGeometry(page);
  check(p640.shown, 'a touch brings the controls back after a key hid them');
  await checkLayout(page, 'phone 640x360');
  await page.setViewport(small(568, 320));
  await sleep(300);
  const p568 = await checkSharp(page, 'phone 568x320', 592, 444);
  console.log(`the picture: ${p640.picture.w.toFixed(1)} x ${p640.picture.h.toFixed(1)} CSS px on 640 x 360, ` +
              `${p568.picture.w.toFixed(1)} x ${p568.picture.h.toFixed(1)} on 568 x 320 (1x would be 106.7 x 80)`);

  // The page's copy of the rule gives what the game's gives.
  const differ = await page.evaluate(() => {
    const out = [];
    const m = window.Module, rule = window.bkPage.pictureRule;
    for (const [width, height] of [[640, 360], [568, 320], [390, 844], [844, 390], [1024, 768], [800, 600],
      [300, 200], [2560, 1440], [412, 915], [915, 412]])
      for (const dpr of [1, 2, 2.625, 3])
        for (const [controls, side, below] of [[0, 0, 0], [1, 192, 172], [1, 164, 148], [1, 280, 240]])
          for (const choice of [0, 1, 2]) {
            const page = rule(320, 240, { width, height, dpr, controls: !!controls, side, below }, choice);
            const game = [0, 1, 2, 3, 4].map((w) => m._bkweb_picture(w, 320, 240, width, height, dpr, controls,
                                                                       side, below, choice));
            const mine = [page.width, page.height, +page.beside, +page.whole, +page.sharpIsLarger];
            if (mine.join() !== game.join()) out.push(`${width}x${height}@${dpr} ${controls ? side : 'none'} ${choice}: ` +
                                                      `page ${mine} game ${game}`);
          }
    return out;
  });
  check(differ.length === 0, 'the page places the picture by the game\'s own rule (page_fit.h)' +
        (differ.length ? ': ' + differ.slice(0, 3).join('; ') : ''));

  // The menu: the Esc button and the menu's close have icons of their own.
  await page.setViewport(small(640, 360));
  await sleep(300);
  const icon = (sel) => page.evaluate((q) => document.querySelector(q).innerHTML, sel);
  const escIcon = await icon('#touch-esc svg');
  await tapId('touch-menu');
  const closeIcon = await icon('#touch-menu svg');
  check(escIcon !== closeIcon, 'the Esc button and the menu\'s close have icons of their own');
  // Whole pixels to the sharp scale: 256 x 192 CSS px.
  await tapId('touch-scale');
  const sharp640 = await checkSharp(page, 'phone 640x360, the sharp scale chosen', 768, 576);
  console.log(`the picture on 640 x 360 with the sharp scale chosen: ${sharp640.picture.w.toFixed(1)} x ` +
              `${sharp640.picture.h.toFixed(1)} CSS px`);
  // Medium to large; right hand to left.
  await tapId('touch-size');
  await tapId('touch-hand');
  const kept = await page.evaluate(() => [localStorage.getItem('blueknight.touch'), localStorage.getItem('blueknight.picture')]);
  check(kept[0] === '{"size":"large","left":true}' && kept[1] === 'sharp',
        `the choices are kept in local storage (${kept.join(', ')})`);
  await tapId('touch-menu');  // closed
  const lefty = await pageGeometry(page);
  const at = (label) => lefty.controls.find((c) => c.label === label);
  const pic = lefty.picture;
  const clear = lefty.controls.filter((c) => overlap(c, pic) || c.x < 0 || c.x + c.w > lefty.width || c.y + c.h > lefty.height);
  check(at('Left') && at('Gun (W)') && at('Left').x > at('Fire (Space)').x + at('Fire (Space)').w && clear.length === 0,
        'left-handed: the d-pad on the right, the buttons on the left, in the viewport and clear of the picture');
  check(at('Fire (Space)') && at('Fire (Space)').w === 65 && at('Right').w === 65,
        `large controls: the buttons and the d-pad grow by a quarter (${at('Fire (Space)') && at('Fire (Space)').w} CSS px from 52)`);
  await checkSharp(page, 'phone 640x360 sharp, large, left-handed', 596, 447);
  // Remembered on the next visit.
  await page.reload({ waitUntil: 'load' });
  await sleep(500);
  await tapAt({ x: 5, y: 5 });
  const again = await pageGeometry(page);
  check(JSON.stringify(again.picture) === JSON.stringify(lefty.picture) &&
        JSON.stringify(again.controls.map((c) => [c.label, c.x, c.y, c.w])) ===
        JSON.stringify(lefty.controls.map((c) => [c.label, c.x, c.y, c.w])),
        'the next visit has the same controls and picture');
  // Back to the middle size, right-handed, the rule's scale.
  await page.evaluate(() => {
    localStorage.removeItem('blueknight.touch');
    localStorage.removeItem('blueknight.picture');
  });

  // The notches: with insets of 44 px left and right (as a notched phone
  // gives in landscape) nothing lies under them.
  await page.reload({ waitUntil: 'load' });
  await sleep(500);
  await page.addStyleTag({ content: '#safe { padding: 0 44px 21px 44px !important; }' });
  await page.evaluate(() => window.bkPage.layout());
  await tapAt({ x: 320, y: 5 });
  const notched = await pageGeometry(page);
  const under = [...notched.controls, { label: 'the picture', ...notched.picture }]
    .filter((c) => c.x < 44 - 0.01 || c.x + c.w > notched.width - 44 + 0.01 || c.y + c.h > notched.height - 21 + 0.01);
  check(notched.shown && under.length === 0, 'with notches the controls and the picture keep to the safe area' +
        (under.length ? ': not ' + under.map((c) => c.label || 'the d-pad').join(', ') : ''));
  const css = await page.evaluate(() => getComputedStyle(document.getElementById('safe')).paddingLeft);
  check(css === '44px', `the page reads the insets from its safe-area element (${css})`);

  // A pad's button hides the controls; a touch brings them back.
  await setPad('Button', 4, 1);
  await sleep(400);
  await setPad('Button', 4, 0);
  const padded = await pageGeometry(page);
  await tapAt({ x: 320, y: 5 });
  check(!padded.shown && (await pageGeometry(page)).shown, 'a pad in use hides the touch controls, a touch brings them back');
}

// ---- touch -----------------------------------------------------------------
async function touch(server) {
  const browser = await openBrowser(true);
  const { page, problems } = await watchedTouchPage(browser, PHONE_LANDSCAPE);
  // The screen's wake lock, as a phone's browser offers it.
  await page.evaluateOnNewDocument(() => {
    window.__locks = { asked: 0, held: 0 };
    Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => ({
      request: async () => {
        window.__locks.asked++;
        window.__locks.held++;
        const lock = new EventTarget();
        lock.release = async () => { window.__locks.held--; lock.dispatchEvent(new Event('release')); };
        return lock;
      } }) });
  });
  const fingers = await touchScreen(page);
  const g = randomGame(page);
  // The random play is drawn from the seed before the game starts: a fixed
  // number of moves, each with a seed of its own for what it does within
  // (where a finger lands, how long it holds, what a second finger does),
  // so that a seed repeats the same moves however fast the machine is. The
  // taps whose number depends on the game's pace (the intro's, Esc until the
  // game ends, the menu's) draw from a generator of their own.
  const other = makeRandom(g.seed + 1);
  const BUTTONS = ['Fire (Space)', 'Fire (Space)', 'Gun (W)', 'Sword (K)'];
  const DIRS = [[0, -1], [0, 1], [-1, 0], [1, 0], [-1, -1], [1, -1], [-1, 1], [1, 1]];
  const moves = (n) => Array.from({ length: n }, () => ({
    action: g.pick(['walk', 'walk', 'walk', 'fire', 'gun', 'sword', 'aim']),
    seed: Math.floor(g.rnd() * 4294967296),
  }));
  const plans = [moves(12), moves(8)];
  const using = (r) => ({
    pick: (list) => list[Math.floor(r() * list.length)],
    between: (lo, hi) => lo + Math.floor(r() * (hi - lo)),
  });
  let nextId = 1;
  const at = {};
  async function where(label) {
    if (!at[label]) at[label] = await controlAt(page, label);
    if (!at[label]) throw new Error('no control "' + label + '"');
    return at[label];
  }
  async function tap(label, r, hold) {
    const { between } = using(r);
    const c = await where(label), id = nextId++;
    await fingers.down(id, c.x + between(-8, 8), c.y + between(-8, 8));
    await sleep(hold || between(40, 130));
    await fingers.up(id);
    await sleep(between(30, 120));
  }
  // A thumb on the d-pad in direction `d` for `steps` steps, each a wait, a
  // tap of a second finger or (once) a slide on to another direction or a
  // diagonal, without lifting.
  async function walk(r, d, steps) {
    const { pick, between } = using(r);
    const up = await where('Up'), left = await where('Left');
    const mid = { x: up.x, y: left.y }, reach = up.w;
    const id = nextId++;
    await fingers.down(id, mid.x + d[0] * reach, mid.y + d[1] * reach);
    let slid = false;
    for (let i = 0; i < steps; i++) {
      const x = r();
      if (x < 0.25) {
        await tap(pick(BUTTONS), r);
      } else if (x < 0.4 && !slid) {
        const e = pick(DIRS);
        for (let j = 1; j <= 4; j++) {
          await fingers.move(id, mid.x + (d[0] + (e[0] - d[0]) * j / 4) * reach, mid.y + (d[1] + (e[1] - d[1]) * j / 4) * reach);
          await sleep(20);
        }
        slid = true;
      } else {
        await sleep(between(60, 200));
      }
    }
    await fingers.up(id);
    await sleep(between(30, 120));
  }
  async function move(m) {
    const r = makeRandom(m.seed), { pick, between } = using(r);
    if (m.action === 'walk') await walk(r, pick(DIRS), between(2, 9));
    if (m.action === 'fire') await tap('Fire (Space)', r);
    if (m.action === 'gun') await tap('Gun (W)', r);
    if (m.action === 'sword') await tap('Sword (K)', r);
    if (m.action === 'aim') await tap(pick(['Up', 'Down']), r);
  }
  // Every control of the game's once, a diagonal, and a button while walking.
  async function opening() {
    const r = makeRandom(g.seed + 2);
    for (const label of ['Up', 'Down', 'Left', 'Right']) await tap(label, r, 200);
    for (const label of ['Fire (Space)', 'Gun (W)', 'Sword (K)']) await tap(label, r);
    const up = await where('Up'), left = await where('Left');
    const id = nextId++;
    await fingers.down(id, up.x - up.w, left.y - up.w);  // the upper left corner: Up and Left
    await sleep(150);
    await tap('Fire (Space)', r);
    await fingers.up(id);
    await sleep(100);
  }
  async function menuItem(label) {
    await tap('Menu', other);
    await sleep(150);
    const c = await controlAt(page, label);
    if (!c) throw new Error('the menu has no "' + label + '"');
    const id = nextId++;
    await fingers.down(id, c.x, c.y);
    await sleep(80);
    await fingers.up(id);
    await sleep(200);
  }
  // The last line of the recording for `code`.
  const lastOf = async (code) => (await page.evaluate(() => window.blueknight.recording())).trim().split('\n')
    .filter((l) => l.endsWith(' ' + code)).pop() || '';
  const soon = async (what, test) => {
    try {
      await g.until(what, test, 10000);
      return true;
    } catch (e) {
      return false;
    }
  };
  const kept = () => page.evaluate(() => localStorage.getItem('blueknight.settings') || '');
  let advances = 0, played = 0;
  const io = {
    async started() {
      const locks = await page.evaluate(() => window.__locks);
      check(locks.asked === 1 && locks.held === 1, 'the screen is kept awake while the game runs');
    },
    // Enter first, then Fire and Enter by turns.
    advance: () => tap(advances++ % 2 ? 'Fire (Space)' : 'Enter: go on', other),
    async randomPlay(ms, promptsBefore) {
      const plan = plans[played++];
      if (played === 1) await opening();
      for (const m of plan) {
        if ((await g.prompts()) !== promptsBefore) break;  // the knight fell: the prompt waits
        await move(m);
      }
    },
    // Esc held until the game sees it, but let go before it repeats: a
    // repeat would answer the prompt that follows.
    escape: (ended) => g.until('the end of the game', async () => {
      if (await ended()) return true;
      await tap('Escape: end the game', other, 300);
      return false;
    }, 10000),
    enter: () => tap('Enter: go on', other),
    another: () => tap('Fire (Space)', other),
    async beforeLast() {
      // The menu's pause: the game stands still, PAUSED over it, until
      // Menu -> Pause again lets it go on (a touch on the menu is no click
      // that ends the pause: else the menu's second Pause would pause anew).
      const pausedShown = async () => pausedWord(await canvasPixels(page)) >= 300;
      await menuItem('Pause');
      await g.until('the pause', pausedShown, 10000);
      const still = await g.trace();
      await sleep(1000);
      const stood = (await g.trace()) === still && (await pausedShown());
      await menuItem('Pause');
      let goesOn = true;
      try {
        // Going on, and still going on once the menu's taps have all been taken.
        await g.until('the game to go on', async () => (await g.trace()) !== still && !(await pausedShown()), 10000);
        const on = await g.trace();
        await g.until('the game to go on further', async () => (await g.trace()) !== on, 10000);
        await sleep(500);
        goesOn = !(await pausedShown());
      } catch (e) {
        goesOn = false;
      }
      check(stood && goesOn, `the menu's pause holds the game (${stood}) and Menu -> Pause lets it go on (${goesOn})`);
      await menuItem('Mute (M)');
      const muted = await soon('the mute kept', async () => /^mute = 1$/m.test(await kept()));
      await menuItem('Mute (M)');
      const unmuted = await soon('the sound kept', async () => /^mute = 0$/m.test(await kept()));
      check(muted && unmuted, `the menu's mute mutes (${muted}) and unmutes (${unmuted})`);
      // The pause menu by touch, on the picture: Sound turns the sound off;
      // the page menu's Controls opens the controls screen, where Fire
      // tapped twice waits for a key and Clear clears its keys, and Back
      // comes back, the change kept; Go on goes on. Then the page menu's
      // Controls while playing pauses on the controls screen: Restore the
      // defaults, Back, and a tap outside the menu goes on.
      const touchAt = async (at) => {
        const p = await pageAt(page, at), id = nextId++;
        await fingers.down(id, p.x, p.y);
        await sleep(80);
        await fingers.up(id);
        await sleep(250);
      };
      await menuItem('Pause');
      await g.until('the pause', pausedShown, 10000);
      const still2 = await g.trace();
      await touchAt(MENU.entry(1));
      const soundOff = await soon('the sound off', async () => /^mute = 1$/m.test(await kept()));
      const menuShot = await canvasPixels(page);
      await menuItem('Controls');
      const opened = await soon('the controls screen', async () => !(await canvasPixels(page)).data.equals(menuShot.data));
      const screenShot = await canvasPixels(page);
      // Each tap changes the screen; the next waits for that, as a tap that
      // came while the game had not yet taken the one before (under load)
      // would be read in the wrong state.
      const tapSeen = async (what, at) => {
        const before = await canvasPixels(page);
        await touchAt(at);
        return soon(what, async () => !(await canvasPixels(page)).data.equals(before.data));
      };
      await tapSeen('Fire chosen', MENU.controlsRow(5));
      await tapSeen('Fire waiting for a key', MENU.controlsRow(5));
      await tapSeen('Fire cleared on the screen', MENU.controlsClear);
      await touchAt(MENU.controlsBack);
      const back = await soon('the menu again', async () => (await pausedShown()) && !(await canvasPixels(page)).data.equals(screenShot.data));
      const cleared = await soon('Fire\'s keys cleared', async () => /^fire = $/m.test(await kept()));
      await touchAt(MENU.entry(1));
      const soundOn = await soon('the sound on', async () => /^mute = 0$/m.test(await kept()));
      const stood2 = (await g.trace()) === still2;
      await touchAt(MENU.entry(0));
      const goneOn = await soon('Go on', async () => (await g.trace()) !== still2 && !(await pausedShown()));
      check(soundOff && opened && back && cleared && soundOn && stood2 && goneOn,
            `the pause menu by touch: Sound off (${soundOff}) and on (${soundOn}), the page menu's Controls opens ` +
            `its screen (${opened}), Clear clears Fire's keys (${cleared}) and Back comes back (${back}), the game ` +
            `still meanwhile (${stood2}), Go on goes on (${goneOn})`);
      await menuItem('Controls');
      await sleep(300);
      const still3 = await g.trace();
      await touchAt(MENU.controlsDefaults);
      await touchAt(MENU.controlsBack);
      const restored = await soon('the defaults kept', async () => /^fire = Space$/m.test(await kept()));
      const stood3 = (await g.trace()) === still3 && (await pausedShown());
      await touchAt(MENU.outside);
      const onAgain = await soon('going on', async () => (await g.trace()) !== still3 && !(await pausedShown()));
      check(stood3 && restored && onAgain,
            `the page menu's Controls pauses on the controls screen (${stood3}), Restore the defaults and Back keep ` +
            `today's keys (${restored}); a tap outside goes on (${onAgain})`);
      // A lost touch lets go of everything: Right, held until the game has it.
      const c = await where('Right');
      await fingers.down(nextId, c.x, c.y);
      const held = await soon('Right held', async () => / down 77$/.test(await lastOf(77)));
      await fingers.cancel();
      nextId++;
      const letGo = await soon('Right let go', async () => / up 77$/.test(await lastOf(77)));
      check(held && letGo, `a cancelled touch lets go of its key (${await lastOf(77)})`);
      // A finger that slides off a button lets go of it, still touching.
      const gun = await where('Gun (W)'), id = nextId++;
      await fingers.down(id, gun.x, gun.y);
      const gunHeld = await soon('W held', async () => / down 17$/.test(await lastOf(17)));
      await fingers.move(id, gun.x, 8);
      const slidOff = await soon('W let go', async () => / up 17$/.test(await lastOf(17)));
      const lastW = await lastOf(17);
      await fingers.up(id);
      check(gunHeld && slidOff, 'a finger sliding off a button lets go of it (' + lastW + ')');
    },
    // The menu's Quit, in the middle of the second game.
    async quitNow() {
      await menuItem('Quit');
    },
    async afterEnd() {
      check(await soon('the wake lock let go', async () => (await page.evaluate(() => window.__locks.held)) === 0),
            'and may sleep once it has ended');
      const geo = await pageGeometry(page);
      check(geo.zoom === 1 && geo.scroll[0] === 0 && geo.scroll[1] === 0 &&
            (await page.evaluate(() => window.__loaded)) === 1, 'the page neither zoomed nor scrolled nor reloaded');
    },
  };
  try {
    await g.play(server.url, io);
    await compareReplay(page, problems);
    // Every control's press and release came as its key; some at once.
    const held = new Set();
    const downs = new Set(), ups = new Set();
    let arrows = 0, walkAndAct = false;
    for (const l of fs.readFileSync(path.join(work, 'page.keys'), 'utf8').split('\n')) {
      const m = /^\d+ (down|up|repeat) (\d+)$/.exec(l);
      if (!m) continue;
      const code = Number(m[2]);
      if (m[1] === 'down') { held.add(code); downs.add(code); }
      if (m[1] === 'up') { held.delete(code); ups.add(code); }
      const a = [...held].filter((k) => [72, 80, 75, 77].includes(k)).length;
      arrows = Math.max(arrows, a);
      if (a && [...held].some((k) => [57, 17, 37].includes(k))) walkAndAct = true;
    }
    const missing = Object.entries(CODES).filter(([n, k]) => n !== 'Q' && (!downs.has(k) || !ups.has(k)))
      .map(([n]) => n);
    check(missing.length === 0, 'every control pressed and let go as its key in the recording' +
          (missing.length ? ': not ' + missing.join(', ') : ''));
    // The menu's Quit ended the game as a closed window does: no key of it
    // in the recording, which ends with the note and is kept whole.
    const recording = fs.readFileSync(path.join(work, 'page.keys'), 'utf8');
    const keptCopy = await page.evaluate(() => {
      const names = JSON.parse(localStorage.getItem('blueknight.replays') || '[]');
      return localStorage.getItem('blueknight.replay.' + names[names.length - 1]);
    });
    check(!downs.has(CODES.Q) && /\n# window closed at \d+ \(blueknight-sim: --until \d+\)\n$/.test(recording) &&
          keptCopy === recording,
          'the menu\'s Quit ends the game mid-play as a closed window does, sending no key; the kept recording ' +
          'is the whole game (' + JSON.stringify(recording.trim().split('\n').pop()) + ')');
    check(arrows >= 2 && walkAndAct,
          `several fingers at once: ${arrows} cursor keys held together (a diagonal), a button while walking: ${walkAndAct}`);
  } finally {
    await browser.close();
  }
}

// ---- pad -------------------------------------------------------------------
// A pad of the standard mapping that the page finds through
// navigator.getGamepads, plugged in from the start when `plugged`; set()
// moves a button (0/1) or an axis (-32767..32767) of it. As a browser does,
// a pad plugged in is announced once (gamepadconnected) to a page that
// listens for pads, as if a button of it were held; `reads` counts the
// page's looks at it.
async function scriptedPad(page, plugged) {
  await page.evaluateOnNewDocument((on) => {
    const pad = { index: 0, id: 'scripted pad', connected: true, mapping: 'standard', timestamp: 0,
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
                  axes: [0, 0, 0, 0] };
    const state = window.__pad = { pad, plugged: on, announced: false, listeners: new Set(), reads: 0 };
    Object.defineProperty(Navigator.prototype, 'getGamepads', {
      configurable: true, value: () => {
        if (state.plugged) state.reads++;
        return [state.plugged ? pad : null, null, null, null];
      } });
    const add = window.addEventListener, remove = window.removeEventListener;
    window.addEventListener = function (type, f, ...rest) {
      if (type === 'gamepadconnected') state.listeners.add(f);
      return add.call(this, type, f, ...rest);
    };
    window.removeEventListener = function (type, f, ...rest) {
      if (type === 'gamepadconnected') state.listeners.delete(f);
      return remove.call(this, type, f, ...rest);
    };
    setInterval(() => {
      if (!state.plugged) state.announced = false;
      else if (!state.announced && state.listeners.size) {
        state.announced = true;
        dispatchEvent(new Event('gamepadconnected'));
      }
    }, 16);
  }, plugged);
  return (kind, which, value) => page.evaluate((k, i, v) => {
    const pad = window.__pad.pad;
    if (k === 'Button') pad.buttons[i] = { pressed: !!v, touched: !!v, value: v ? 1 : 0 };
    else pad.axes[i] = Math.max(-1, Math.min(1, v / 32767));
    pad.timestamp = performance.now();
  }, kind, which, value);
}

// The steps of the SDL gamepad test, read from its source: the SDL names
// become the standard mapping's buttons and axes of the Gamepad API.
function padSteps() {
  const src = fs.readFileSync(path.join(__dirname, '../platform/gamepad_test.cpp'), 'utf8');
  const button = { A: 0, B: 1, X: 2, Y: 3, LEFTSHOULDER: 4, RIGHTSHOULDER: 5, BACK: 8, START: 9, LEFTSTICK: 10,
                   RIGHTSTICK: 11, DPAD_UP: 12, DPAD_DOWN: 13, DPAD_LEFT: 14, DPAD_RIGHT: 15, GUIDE: 16 };
  const axis = { LEFTX: 0, LEFTY: 1, RIGHTX: 2, RIGHTY: 3 };
  const key = { kKeySpace: 57, kKeyK: 37, kKeyW: 17, kKeyEsc: 1, kKeyQ: 16, kEnter: 28, kKeyUp: 72, kKeyDown: 80,
                kKeyLeft: 75, kKeyRight: 77 };
  const keys = (list) => list.split(',').map((k) => k.trim()).filter((k) => k).map((k) => {
    if (!(k in key)) throw new Error('gamepad_test.cpp: an unknown key ' + k);
    return key[k];
  }).sort((a, b) => a - b);
  const re = /\{"([^"]*)", PadStep::k(Button|Axis), SDL_CONTROLLER_(?:BUTTON|AXIS)_(\w+), (-?\d+), \{([^}]*)\}, \{([^}]*)\}\}/g;
  const steps = [];
  for (let m; (m = re.exec(src));) {
    const which = m[2] === 'Button' ? button[m[3]] : axis[m[3]];
    if (which === undefined) throw new Error('gamepad_test.cpp: an unknown ' + m[3]);
    steps.push({ what: m[1], kind: m[2], which, value: Number(m[4]), held: keys(m[5]), buffered: keys(m[6]) });
  }
  if (steps.length < 10) throw new Error('gamepad_test.cpp: its table was not found');
  return steps;
}

async function pad(server) {
  const steps = padSteps();
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    const set = await scriptedPad(page, false);
    const recording = () => page.evaluate(() => window.blueknight.recording());
    // The keys held and those pressed since `from` lines of the recording
    // (a key held for a while repeats, as the keyboard's do).
    const keysOf = (text, from) => {
      const lines = text.split('\n').filter((l) => /^\d+ /.test(l));
      const held = new Set();
      const pressed = [];
      lines.forEach((l, n) => {
        const [, what, code] = l.split(' ');
        if (what === 'down') held.add(Number(code));
        if (what === 'up') held.delete(Number(code));
        if (n >= from && what === 'down') pressed.push(Number(code));  // a held key's repeats aside
      });
      return { held: [...held].sort((a, b) => a - b), pressed: pressed.sort((a, b) => a - b), lines: lines.length };
    };
    const settle = async () => {
      await sleep(120);  // a few of the game's waits
    };
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await page.waitForFunction(() => window.blueknight && window.blueknight.trace().length > 0);
    // Plugged in: the page reads it soon, though it listens for pads only
    // now and then while it knows none.
    const plug = async (reset) => {
      const reads = await page.evaluate((r) => {
        if (r) {
          for (const b of window.__pad.pad.buttons) b.pressed = false;
          window.__pad.pad.axes.fill(0);
        }
        window.__pad.plugged = true;
        return window.__pad.reads;
      }, reset);
      await page.waitForFunction((n) => window.__pad.reads > n + 1, { timeout: 15000, polling: 20 }, reads);
    };
    await plug(false);
    let seen = 0, wrong = [], was = [];
    for (const s of steps) {
      await set(s.kind, s.which, s.value);
      // The lines the step should give (its presses, and a release of each
      // key no longer held), or 2 s; then a little more for any stray ones.
      const want = s.buffered.length + was.filter((k) => !s.held.includes(k)).length;
      const end = Date.now() + 2000;
      const given = async () => {
        const k = keysOf(await recording(), seen);
        return k.pressed.length + was.filter((c) => !k.held.includes(c)).length;
      };
      while (Date.now() < end && (await given()) < want) await sleep(20);
      await settle();
      was = s.held;
      const k = keysOf(await recording(), seen);
      seen = k.lines;
      if (JSON.stringify(k.held) !== JSON.stringify(s.held) || JSON.stringify(k.pressed) !== JSON.stringify(s.buffered))
        wrong.push(`${s.what}: held ${k.held} pressed ${k.pressed}, the SDL test wants ${s.held} and ${s.buffered}`);
    }
    check(wrong.length === 0, `the ${steps.length} steps of the SDL gamepad table give the same keys` +
          (wrong.length ? ':\n  ' + wrong.join('\n  ') : ''));
    // Unplugged while the stick and a button are held: the keys are let go.
    await set('Axis', 0, 30000);
    await set('Button', 0, 1);
    await settle();
    const before = keysOf(await recording(), 0).held;
    await page.evaluate(() => { window.__pad.plugged = false; });
    await settle();
    const after = keysOf(await recording(), 0).held;
    check(before.includes(57) && before.includes(77) && after.length === 0,
          `a pad unplugged while holding ${before} lets go (held after: ${after})`);
    // Start is the pause: the game stands still, and no key reaches it.
    await plug(true);
    await settle();
    const lines = keysOf(await recording(), 0).lines;
    const trace = () => page.evaluate(() => window.blueknight.trace());
    await set('Button', 9, 1);
    await settle();
    await set('Button', 9, 0);
    await sleep(300);
    const paused = pausedWord(await canvasPixels(page)), still = await trace();
    await sleep(700);
    const stood = (await trace()) === still;
    await set('Button', 9, 1);
    await settle();
    await set('Button', 9, 0);
    await sleep(500);
    check(paused >= 300 && stood && (await trace()) !== still && keysOf(await recording(), 0).lines === lines,
          `Start pauses (${paused} white pixels of PAUSED, the game stood still: ${stood}) and Start again ` +
          'goes on, no key reaching the game');
    // The pause menu by the pad: Start opens it, the d-pad moves, A turns
    // the sound off, Left on Volume steps it down; a key of the keyboard
    // changes the hint's words and a pad's button brings the pad's back; B
    // goes on. No key reaches the game.
    const kept = () => page.evaluate(() => localStorage.getItem('blueknight.settings') || '');
    const press = async (i) => {
      await set('Button', i, 1);
      await settle();
      await set('Button', i, 0);
      await settle();
    };
    const before2 = keysOf(await recording(), 0).lines;
    await press(9);
    await sleep(200);
    const padHint = pixelsIn(await canvasPixels(page), MENU.hint), still2 = await trace();
    await press(13);
    await press(0);
    const soundOff = (await until(3000, async () => /^mute = 1$/m.test(await kept()))) || false;
    await press(13);
    await press(14);
    const stepped = (await until(3000, async () => /^mute = 0$/m.test(await kept()) && /^volume = 7$/m.test(await kept()))) || false;
    await page.keyboard.press('ArrowUp');
    await sleep(300);
    const keyHint = pixelsIn(await canvasPixels(page), MENU.hint);
    await press(13);
    await sleep(300);
    const padAgain = pixelsIn(await canvasPixels(page), MENU.hint);
    const stood2 = (await trace()) === still2;
    await press(1);
    await sleep(500);
    const goesOn = pausedWord(await canvasPixels(page)) < 50 && (await trace()) !== still2;
    check(soundOff && stepped && !keyHint.equals(padHint) && padAgain.equals(padHint) && stood2 && goesOn &&
          keysOf(await recording(), 0).lines === before2,
          `the pause menu by the pad: A turns the sound off (${soundOff}), Left steps the volume down (${stepped}), ` +
          `the hint speaks of the keyboard after a key (${!keyHint.equals(padHint)}) and of the pad after a ` +
          `button (${padAgain.equals(padHint)}), the game stood still (${stood2}), B goes on (${goesOn}), ` +
          'no key reaching the game');
    // The controls screen by the pad: Up to Controls, A opens it on the
    // pad's page, A waits, LB binds to Walk left, B leaves (kept), B goes on.
    const before3 = keysOf(await recording(), 0).lines;
    await press(9);
    await sleep(200);
    for (const b of [12, 0, 0, 4, 1]) await press(b);
    const padBound = (await until(3000, async () => /\[pad\][^[]*^walk_left = [^\n]*\bLB\b/m.test(await kept()))) || false;
    await press(1);
    await sleep(500);
    const goesOn3 = pausedWord(await canvasPixels(page)) < 50;
    check(padBound && goesOn3 && keysOf(await recording(), 0).lines === before3,
          `the controls screen by the pad: LB bound to Walk left and kept (${padBound}), B and B go on ` +
          `(${goesOn3}), no key reaching the game: ${JSON.stringify(await kept())}`);
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- labels ----------------------------------------------------------------
// Keys of a French layout, as the browser reports them (the key's place in
// e.code, its label in e.key): the letters reach the game by their labels,
// the rest by their places; the recording holds the game's own codes.
async function labels(server) {
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await page.waitForFunction(() => window.blueknight && window.blueknight.trace().length > 0);
    const keys = [['KeyZ', 'w', 17], ['KeyW', 'z', 44], ['KeyQ', 'a', 30], ['KeyA', 'q', 16],
                  ['KeyM', ',', 51], ['Space', ' ', 57], ['ArrowUp', 'ArrowUp', 72], ['Digit1', '&', 2]];
    const wrong = [];
    for (const [code, key, want] of keys) {
      const before = (await page.evaluate(() => window.blueknight.recording())).split('\n').length;
      await page.evaluate((c, k) => {
        dispatchEvent(new KeyboardEvent('keydown', { code: c, key: k }));
        dispatchEvent(new KeyboardEvent('keyup', { code: c, key: k }));
      }, code, key);
      await sleep(300);
      const lines = (await page.evaluate(() => window.blueknight.recording())).split('\n').slice(before - 1);
      const got = lines.filter((l) => / down /.test(l)).map((l) => Number(l.split(' ')[2]));
      if (got.length !== 1 || got[0] !== want) wrong.push(`${code} labelled ${key}: ${got}, not ${want}`);
    }
    check(wrong.length === 0, 'letter keys by their labels, the rest by their places' +
          (wrong.length ? ': ' + wrong.join('; ') : ''));
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- padplay ---------------------------------------------------------------
// What the trace shows the knight did: walked (moved from where a game put
// him), drew the gun, aimed (the crosshair off his level) and fired.
function knightDid(trace) {
  const did = { walked: false, gun: false, aimed: false, fired: false };
  const places = new Set();  // every game puts him at one place
  for (const line of trace.split('\n')) {
    if (line.includes('"sample":"gun2.wav"') && line.includes('PlaySound')) did.fired = true;
    if (!line.includes('"ev":"turn"')) continue;
    const e = JSON.parse(line);
    const k = e.actors[0];
    places.add(k[1] + ',' + k[2]);
    did.walked = places.size > 1;
    if (k[4] === 1) did.gun = true;
    // The gun is drawn with the crosshair level with the knight; Up and
    // Down move it off that line.
    if (e.cross && e.cross[1] !== k[2]) did.aimed = true;
  }
  return did;
}

async function padplay(server) {
  const browser = await openBrowser(true);
  const { page, problems } = await watchedPage(browser);
  const set = await scriptedPad(page, true);
  const g = randomGame(page);
  const { pick, between } = g;
  // The standard mapping: A 0, B 1, X 2, Y 3, a shoulder 4, Back 8, the d-pad 12-15.
  const A = 0, B = 1, X = 2, Y = 3, SHOULDER = 4, BACK = 8, UP = 12, DOWN = 13, LEFT = 14, RIGHT = 15;
  async function tap(button) {
    await set('Button', button, 1);
    await sleep(between(40, 130));
    await set('Button', button, 0);
    await sleep(between(30, 120));
  }
  // Held for `ms`, or until `done()` says so: the page repeats it.
  async function hold(button, ms, done) {
    await set('Button', button, 1);
    const end = Date.now() + ms;
    while (Date.now() < end && !(done && (await done()))) await sleep(30);
    await set('Button', button, 0);
  }
  async function stick(axis, value, ms) {
    await set('Axis', axis, value);
    await sleep(ms);
    await set('Axis', axis, 0);
  }
  const weapon = async () => {
    const turns = (await g.trace()).split('\n').filter((l) => l.includes('"ev":"turn"'));
    return turns.length ? JSON.parse(turns[turns.length - 1]).actors[0][4] : 0;
  };
  let scripted = false;
  const io = {
    advance: () => tap(pick([A, SHOULDER])),
    async randomPlay(ms, promptsBefore) {
      if (!scripted) {
        // Each of the knight's moves once for sure: walk, the gun, aim, fire.
        scripted = true;
        await hold(RIGHT, 1500);
        await stick(1, 32767, 800);
        // Y until the gun shows, looked at in the first turn after the press
        // (an earlier one would not show it yet, and Y again would put it away).
        for (let i = 0; i < 12 && (await weapon()) !== 1; i++) {
          await hold(Y, 300);
          const turns = await g.turns();
          await g.until('a turn', async () => (await g.turns()) > turns || (await g.over()), 15000);
        }
        // A press may fall where the game does not look: held until it shows.
        const did = async () => knightDid(await g.trace());
        for (let i = 0; i < 10 && !(await did()).fired; i++) await hold(A, 700);
        for (let i = 0; i < 5 && !(await did()).aimed; i++) await hold(UP, 1200);
      }
      const end = Date.now() + ms;
      while (Date.now() < end && (await g.prompts()) === promptsBefore) {
        const action = pick(['walk', 'walk', 'stick', 'gun', 'fire', 'fire', 'sword', 'aim']);
        if (action === 'walk') await hold(pick([LEFT, RIGHT, UP, DOWN]), between(120, 1200));
        if (action === 'stick') await stick(pick([0, 1]), pick([-32767, 32767]), between(120, 1200));
        if (action === 'gun') await tap(Y);
        if (action === 'fire') await hold(A, between(60, 700));
        if (action === 'sword') await tap(X);
        if (action === 'aim') await hold(pick([UP, DOWN]), between(60, 900));
      }
    },
    escape: (ended) => hold(B, 10000, ended),
    enter: () => tap(SHOULDER),
    another: () => tap(A),
    async quit(settled) {
      await set('Button', BACK, 1);
      await settled();
      await set('Button', BACK, 0);
    },
  };
  try {
    await g.play(server.url, io);
    const did = knightDid(fs.readFileSync(path.join(work, 'page.trace'), 'utf8'));
    const recording = fs.readFileSync(path.join(work, 'page.keys'), 'utf8');
    check(did.walked && did.gun && did.aimed && did.fired && / repeat /.test(recording),
          `with the pad alone the knight walks, draws the gun, aims and fires (${JSON.stringify(did)}), ` +
          'its held buttons repeating in the recording');
    await compareReplay(page, problems);
  } finally {
    await browser.close();
  }
}

// ---- bound -----------------------------------------------------------------
// docs/playing.md's own keys, as a player copies them into settings.ini.
function docsBindings() {
  const text = fs.readFileSync(path.join(__dirname, '../../docs/playing.md'), 'utf8');
  const from = text.indexOf('```ini\n', text.indexOf('## Your own keys'));
  const to = text.indexOf('```', from + 7);
  if (from < 0 || to < 0) throw new Error('docs/playing.md: no own keys');
  return text.slice(from + 7, to);
}

async function bound(server) {
  const browser = await openBrowser(true);
  const { page, problems } = await watchedPage(browser);
  const settings = docsBindings();
  // Where the page keeps the settings' text, before the page is there.
  await page.evaluateOnNewDocument((text) => { localStorage.setItem('blueknight.settings', text); }, settings);
  const set = await scriptedPad(page, true);
  const g = randomGame(page);
  const kb = page.keyboard;
  const A = 0, B = 1;  // the standard mapping's bottom and right buttons
  async function key(k, ms) {
    await kb.down(k);
    const start = Date.now();
    let next = start + 500;
    while (Date.now() - start < ms) {
      await sleep(Math.min(33, Math.max(1, next - Date.now())));
      if (Date.now() >= next && Date.now() - start < ms) {
        await kb.down(k);  // a second down of a held key is an auto-repeat
        next += 33;
      }
    }
    await kb.up(k);
    await sleep(60);
  }
  async function hold(button, ms, done) {
    await set('Button', button, 1);
    const end = Date.now() + ms;
    while (Date.now() < end && !(done && (await done()))) await sleep(30);
    await set('Button', button, 0);
    await sleep(60);
  }
  const weapon = async () => {
    const turns = (await g.trace()).split('\n').filter((l) => l.includes('"ev":"turn"'));
    return turns.length ? JSON.parse(turns[turns.length - 1]).actors[0][4] : 0;
  };
  const did = async () => knightDid(await g.trace());
  let played = false;
  const io = {
    advance: () => key('Enter', 80),
    async randomPlay() {
      if (played) return;
      played = true;
      await key('KeyD', 900);  // walk right
      await key('KeyW', 600);  // and up
      for (let i = 0; i < 12 && (await weapon()) !== 1; i++) {
        await key('KeyJ', 300);  // the gun
        const turns = await g.turns();
        await g.until('a turn', async () => (await g.turns()) > turns || (await g.over()), 15000);
      }
      for (let i = 0; i < 10 && !(await did()).fired; i++) await hold(B, 700);  // B fires now
      for (let i = 0; i < 5 && !(await did()).aimed; i++) await key('KeyS', 900);  // down aims down
    },
    escape: (ended) => hold(A, 10000, ended),  // A ends the game now
    enter: () => key('Enter', 80),
    another: () => key('KeyE', 80),
    async quit(settled) {
      await kb.down('KeyQ');
      await settled();
      await kb.up('KeyQ');
    },
  };
  try {
    await g.play(server.url, io);
    const knight = knightDid(fs.readFileSync(path.join(work, 'page.trace'), 'utf8'));
    check(knight.walked && knight.gun && knight.aimed && knight.fired,
          `with the keys and the pad moved the knight walks, draws the gun, aims and fires (${JSON.stringify(knight)})`);
    const recording = fs.readFileSync(path.join(work, 'page.keys'), 'utf8');
    const pressed = new Set(recording.split('\n').filter((l) => / down /.test(l)).map((l) => Number(l.split(' ')[2])));
    const heard = [17, 57, 1, 72, 77].filter((c) => !pressed.has(c));
    const own = [36, 31, 32].filter((c) => pressed.has(c));
    check(heard.length === 0 && own.length === 0,
          'the recording holds the game\'s own codes (the gun from J, fire from B, Esc from A, the cursor ' +
          'keys from W and D), none of the moved keys\' own' +
          (heard.length ? `; no press of ${heard}` : '') + (own.length ? `; presses of ${own}` : ''));
    const kept = await page.evaluate(() => localStorage.getItem('blueknight.settings') || '');
    check(kept.includes('fire = K\n') && kept.includes('end_game = A\n'),
          'the page\'s settings keep the own keys');
    await compareReplay(page, problems);
  } finally {
    await browser.close();
  }
}

// ---- offline ---------------------------------------------------------------
async function offline() {
  // A copy of the site of our own, served on a port kept for the new build.
  const dir = path.join(work, 'site');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.cpSync(site, dir, { recursive: true });
  let server = await serve(dir);
  const port = Number(new URL(server.url).port);
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    const kept = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      for (let i = 0; i < 100 && !navigator.serviceWorker.controller; i++) await new Promise((r) => setTimeout(r, 50));
      const names = await caches.keys();
      const files = names.length ? (await (await caches.open(names[0])).keys()).map((r) => r.url) : [];
      return { names, files, controlled: !!navigator.serviceWorker.controller };
    });
    const siteFiles = fs.readdirSync(dir).filter((f) => f !== 'sw.js' && f !== 'index.html');
    const missing = siteFiles.filter((f) => !kept.files.some((u) => u.endsWith('/' + f)));
    check(kept.controlled && kept.names.length === 1 && missing.length === 0,
          `the first visit keeps the site (${kept.names}: ${kept.files.length} files` +
          (missing.length ? ', not ' + missing.join(', ') : '') + ')');
    server.stop();
    await sleep(300);
    await page.reload({ waitUntil: 'load' });
    await sleep(5000);
    const shown = await canvasPixels(page);
    const snap = path.join(work, 'sim-5000.bmp');
    runSim(['--until', '5000', '--snap', '5000:' + snap]);
    const want = readBmp(snap);
    check(shown.w === want.w && shown.h === want.h && shown.data.equals(want.data),
          "with the server gone, a reload plays the intro: the canvas at 5 s is the simulator's picture at 5000 ms");
    const query = await page.evaluate(() => fetch('./?trace&another=1').then((r) => r.text()));
    check(query.includes('id="screen"'), 'offline, the page with any query string is the kept page');
    // A new build: another page (a mark in it) and so another version.
    const html = path.join(dir, 'index.html');
    fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<head>', '<head>\n<meta name="bk-build" content="next">'));
    execFileSync('bash', [path.join(__dirname, '../../tools/stamp-web.sh'), dir,
                          path.join(__dirname, '../../platform/web/sw.js')]);
    server = await serve(dir, port);
    await page.reload({ waitUntil: 'load' });
    const end = Date.now() + 20000;
    let now = null;
    while (Date.now() < end) {
      now = await page.evaluate(async () => ({
        mark: !!document.querySelector('meta[name="bk-build"]'), names: await caches.keys(),
        playing: !!window.blueknight && window.blueknight.trace().includes('"sample":"intro1.wav"') })).catch(() => null);
      if (now && now.mark && now.playing && now.names.length === 1 && now.names[0] !== kept.names[0]) break;
      await sleep(200);
    }
    check(now && now.mark && now.playing && now.names.length === 1 && now.names[0] !== kept.names[0],
          `a new build served takes over: its page plays, its cache alone is kept (${now && now.names})`);
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
    server.stop();
  }
}


// ---- replay -----------------------------------------------------------------
// A short recording: the intro skipped, a walk, the gun drawn and fired, the
// window closed at `closedAt` (a replay ends there, as the simulator's
// --until closedAt-1 does).
function shortRecording(closedAt) {
  return '# Blue Knight, a recorded game: blueknight-sim --keys FILE replays it\n' +
         '#! start 2026-03-04 05:06:07\n#! repeat off\n' +
         '3300 down 28\n3310 up 28\n3400 down 28\n3410 up 28\n3500 down 28\n3510 up 28\n' +
         '3700 down 77\n4300 up 77\n4400 down 17\n4450 up 17\n4600 down 57\n4650 up 57\n' +
         '5000 down 72\n5300 up 72\n' +
         `# window closed at ${closedAt} (blueknight-sim: --until ${closedAt - 1})\n`;
}
// The simulator's trace of the recording `text` (named `name` in the work
// folder), as far as the recording goes.
function simTraceOf(name, text) {
  const file = path.join(work, name);
  fs.writeFileSync(file, text);
  const m = /^# window closed at \d+ \(blueknight-sim: --until (\d+)\)$/m.exec(text);
  // The simulator's own "stop" at --until is no event of the game's.
  return runSim(['--keys', file, ...(m ? ['--until', m[1]] : []), '--trace', '-'])
    .replace(/^\{"t":\d+,"ev":"stop"\}\n$/m, '');
}
// A replay watched at x8 (the viewer's Up, three times): the trace is the
// same at any pace, and the run is short.
async function fastest(page) {
  await until(5000, () => page.evaluate(() => window.bkPage.playing()));
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('ArrowUp');
    await sleep(50);
  }
}
// Waits for the page's replay (at x8) to end; its trace against `want`.
async function replayed(page, want, what) {
  await fastest(page);
  const done = await until(30000, () => page.evaluate(() => window.blueknight && window.blueknight.ended()));
  const got = await page.evaluate(() => ({ trace: window.blueknight.trace(), code: window.blueknight.exitCode(),
    end: document.getElementById('endText').innerText, kept: window.blueknight.kept() }));
  const a = got.trace.split('\n'), b = want.split('\n');
  let line = 0;
  while (line < a.length && a[line] === b[line]) line++;
  check(!!done && got.code === 0 && got.trace === want,
        `${what}: the page's trace (${a.length - 1} events) equals the simulator's replay of the file` +
        (got.trace === want ? '' : ` (first difference at line ${line + 1}:\n  page: ${a[line]}\n  sim:  ${b[line]})`));
  return got;
}
async function replay(server) {
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    // A game kept in the page's storage, watched from the Games menu.
    const kept = shortRecording(7000);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await page.evaluate((text) => {
      localStorage.setItem('blueknight.replays', JSON.stringify(['2026-03-04_05-06-07']));
      localStorage.setItem('blueknight.replay.2026-03-04_05-06-07', text);
    }, kept);
    await page.click('#gamesButton');
    const listed = await page.$$eval('#gamesList li', (lis) => lis.map((li) => li.innerText));
    check(listed.length === 1 && /2026-03-04 05:06:07/.test(listed[0]), `the menu lists the kept game: ${listed}`);
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
                       page.click('#gamesList li[data-game="2026-03-04_05-06-07"] button')]);
    const watched = await replayed(page, simTraceOf('kept.keys', kept), 'a kept game watched');
    const keptAgain = watched.kept.filter(([, t]) => t.includes('#! start 2026-03-04 05:06:07')).length;
    check(watched.end === 'The end of the replay' && keptAgain === 1,
          `the replay ends with "${watched.end}" and is not kept again (${keptAgain} kept)`);
    // A file opened by the menu's picker.
    const opened = shortRecording(6000).replace('05:06:07', '05:16:07').replace('4400 down 17', '4400 down 37')
      .replace('4450 up 17', '4450 up 37');
    fs.writeFileSync(path.join(work, 'opened.keys'), opened);
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#again')]);
    await page.click('#gamesButton');
    const input = await page.$('#gamesFile');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), input.uploadFile(path.join(work, 'opened.keys'))]);
    await replayed(page, simTraceOf('opened-sim.keys', opened), 'a file opened by the picker');
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
    // Files dropped on the page: a recording plays; a malformed one gives
    // the native game's message ("recording 'FILE' (--replay): why") and
    // no game.
    const drop = (where, name, text) => where.evaluate((n, t) => {
      const dt = new DataTransfer();
      dt.items.add(new File([t], n, { type: 'text/plain' }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, name, text);
    const dropped = shortRecording(5500);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), drop(page, 'dropped.keys', dropped)]);
    await replayed(page, simTraceOf('dropped.keys', dropped), 'a file dropped on the page');
    const bad = '#! repeat off\n100 down 28\n50 up 28\n';
    fs.writeFileSync(path.join(work, 'bad.keys'), bad);
    let why = '';
    try {
      execFileSync(sim, ['--dir', assets, '--keys', path.join(work, 'bad.keys')], { stdio: 'pipe' });
    } catch (e) {
      why = String(e.stderr).replace(/^[^]*?key script [^:]*: /, '').trim();
    }
    const { page: page2, problems: problems2 } = await watchedPage(browser);
    await page2.goto(server.url + '?trace', { waitUntil: 'load' });
    await Promise.all([page2.waitForNavigation({ waitUntil: 'load' }), drop(page2, 'bad.keys', bad)]);
    const refused = await until(10000, () => page2.evaluate(() => window.blueknight.ended() && {
      end: document.getElementById('endText').innerText, trace: window.blueknight.trace(),
      code: window.blueknight.exitCode() }));
    const want = `recording 'bad.keys' (--replay): ${why}`;
    check(!!refused && refused.end === want && refused.code === 2 && refused.trace === '',
          `a malformed file dropped says "${refused && refused.end}" (the game's "${want}"), status 2, no game`);
    // On the console the file has its place among the program's files.
    check(problems2.length === 1 && problems2[0] === 'console: blueknight: ' + want.replace("'", "'/replay/"),
          'its one console error is the game\'s message' + (problems2.length ? ': ' + problems2.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- viewer ----------------------------------------------------------------
async function viewer(server) {
  const golden = path.join(__dirname, '..', 'game', 'golden');
  const keys = fs.readFileSync(path.join(golden, 'two-games.keys'), 'utf8');
  const want = fs.readFileSync(path.join(golden, 'two-games.jsonl'), 'utf8');
  // The actions at random, from a seed printed (BK_VIEWER_SEED=N again).
  let seed = Number(process.env.BK_VIEWER_SEED || Date.now() % 32768);
  console.log(`  viewer: seed ${seed} (BK_VIEWER_SEED=${seed} repeats these actions)`);
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 65536) % n; };
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    await page.goto(server.url + '?trace', { waitUntil: 'load' });
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.evaluate((t) => {
      const dt = new DataTransfer();
      dt.items.add(new File([t], 'two-games.keys', { type: 'text/plain' }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, keys)]);
    const started = await until(20000, () => page.evaluate(() => !!window.blueknight &&
      window.blueknight.trace().includes('"ev":"cls"')));
    const shown = await page.evaluate(() => !document.getElementById('viewer').hidden);
    check(!!started && shown, `the replay plays with the viewer's bar shown (${!!started}, ${shown})`);
    const ended = () => page.evaluate(() => window.blueknight.ended());
    const key = (k) => page.keyboard.press(k);
    const tap = (code) => page.click(`#viewer button[data-code="${code}"]`);
    for (let i = 0; i < 3; i++) await key('ArrowUp');  // x8: the game takes seconds
    let speed = 8;
    // Paused (by the key, then by the bar), the viewer's line stands over
    // the picture at the bottom left: its box's own dark blue, which the
    // game never draws.
    const boxShown = async () => {
      const c = await canvasPixels(page);
      for (let y = c.h - 40; y < c.h; y++) {
        for (let x = 0; x < 120; x++) {
          const i = (y * c.w + x) * 4;
          if (c.data[i] === 16 && c.data[i + 1] === 16 && c.data[i + 2] === 24) return true;
        }
      }
      return false;
    };
    for (const [how, pause] of [['Space', () => key('Space')], ['the bar\'s pause', () => tap(57)]]) {
      await pause();
      const boxed = await until(5000, boxShown);
      await pause();
      check(!!boxed, `paused by ${how}: the viewer's line over the picture`);
    }
    const done = [];
    for (let i = 0; i < 14 && !(await ended()); i++) {
      const byTouch = random(2) === 0;
      switch (random(7)) {
        case 0: case 1: await (byTouch ? tap(75) : key('ArrowLeft')); done.push('back'); break;
        case 2: await (byTouch ? tap(77) : key('ArrowRight')); done.push('on'); break;
        case 3: {
          await (byTouch ? tap(57) : key('Space'));
          const steps = random(4);
          for (let k = 0; k < steps; k++) await (byTouch ? tap(52) : key('Period'));
          await sleep(200);
          await (byTouch ? tap(57) : key('Space'));
          done.push(`pause, ${steps} steps, play`);
          break;
        }
        case 4:
          if (speed > 1) { await (byTouch ? tap(80) : key('ArrowDown')); speed /= 2; done.push('x' + speed); }
          break;
        case 5:
          if (speed < 8) { await (byTouch ? tap(72) : key('ArrowUp')); speed *= 2; done.push('x' + speed); }
          break;
        case 6: if (random(3) === 0) { await (byTouch ? tap(19) : key('KeyR')); done.push('restart'); } break;
      }
      await sleep(100 + random(400));
    }
    while (speed < 8 && !(await ended())) { await key('ArrowUp'); speed *= 2; }
    console.log(`  viewer: actions ${done.join(', ')}`);
    const over = await until(60000, ended);
    const got = await page.evaluate(() => ({ trace: window.blueknight.trace(), code: window.blueknight.exitCode(),
      bar: !document.getElementById('viewer').hidden }));
    const a = got.trace.split('\n'), b = want.split('\n');
    let line = 0;
    while (line < a.length && a[line] === b[line]) line++;
    check(!!over && got.code === 0 && got.trace === want,
          `the watched replay's trace (${a.length - 1} events) is the golden one` +
          (got.trace === want ? '' : ` (first difference at line ${line + 1}:\n  page: ${a[line]}\n  golden: ${b[line]})`));
    check(!got.bar, 'the viewer\'s bar is gone once the replay has ended');
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- share -----------------------------------------------------------------
async function share(server) {
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    await page.goto(server.url, { waitUntil: 'load' });
    const text = shortRecording(5500);
    const good = await page.evaluate((t) => window.bkPage.replays.packLink(new TextEncoder().encode(t)), text);
    const [, size, crc, data] = good.split('.');
    const head = `bk1.${size}.${crc}.`;
    const flip = (at) => head + data.slice(0, at) + (data[at] === 'A' ? 'B' : 'A') + data.slice(at + 1);
    // A stated size of 1000 over a stream that unpacks to 3 MB.
    const bomb = `bk1.1000.00000000.${require('zlib').deflateRawSync(Buffer.alloc(3 << 20, 120))
      .toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')}`;
    const WHY = {
      none: 'the link holds no game (a game\'s link has #bk1. and the game after it)',
      head: 'the link is damaged: its head is not a game\'s',
      chars: 'the link is damaged: it has a character that no game\'s link has',
      large: 'the link\'s game is too large: over 4194304 bytes',
      cut: 'the link is cut or damaged: its game does not unpack whole',
    };
    const cases = [
      ['no game in the fragment', 'top', WHY.none],
      ['a newer version', 'bk2.' + good.slice(4), 'the link is of a newer version (bk2) than this game reads (bk1)'],
      ['cut inside the head', good.slice(0, 6), WHY.head],
      ['cut after the head', head, WHY.cut],
      ['cut by one character', good.slice(0, -1), WHY.cut],
      ['cut in half', head + data.slice(0, data.length >> 1), WHY.cut],
      ['a bit flipped at the start', flip(0), WHY.cut],
      ['a bit flipped in the middle', flip(data.length >> 1), WHY.cut],
      ['a bit flipped near the end', flip(data.length - 2), WHY.cut],
      ['another size', `bk1.${Number(size) + 1}.${crc}.${data}`, WHY.cut],
      ['another checksum', `bk1.${size}.${crc[0] === '0' ? '1' : '0'}${crc.slice(1)}.${data}`, WHY.cut],
      ['a space in it', head + data.slice(0, 5) + '%20' + data.slice(5), WHY.chars],
      ['a size over the bound', `bk1.4194305.${crc}.${data}`, WHY.large],
      ['more than its stated size unpacked', bomb, WHY.cut],
    ];
    let n = 0;
    for (const [what, fragment, why] of cases) {
      await page.goto(`${server.url}?trace&case=${++n}#${fragment}`, { waitUntil: 'load' });
      const shown = await until(10000, () => page.evaluate(() => window.blueknight.refused() && {
        refused: window.blueknight.refused(), end: !document.getElementById('end').hidden }));
      if (n === 1) await sleep(1000);  // time for a game that should not start
      const trace = await page.evaluate(() => window.blueknight.trace());
      const want = `This link's game cannot be played: ${why}.`;
      // The game's own reader on the same link, as --replay 'URL' reads it.
      let native = '';
      try {
        runSim(['--link', `${server.url}#${decodeURIComponent(fragment)}`]);
      } catch (e) {
        native = String(e.stderr).trim();
      }
      check(!!shown && shown.refused === want && shown.end && trace === '' &&
            native === `blueknight-sim: this link's game cannot be played (--link): ${why}`,
            `${what}: "${shown && shown.refused}", no game; the game's reader: "${native}"`);
    }
    // The good link plays, as the game's own reader plays it.
    await page.goto(`${server.url}?trace#${good}`, { waitUntil: 'load' });
    const want = runSim(['--link', `${server.url}#${good}`, '--until', '5499', '--trace', '-'])
      .replace(/^\{"t":\d+,"ev":"stop"\}\n$/m, '');
    await replayed(page, want, `the page's own link (${good.length + server.url.length + 1} characters)`);
    const logged = problems.filter((p) => !/^console: blueknight: This link's game cannot be played/.test(p));
    check(logged.length === 0, 'no console or page errors' + (logged.length ? ': ' + logged.join('; ') : ''));
  } finally {
    await browser.close();
  }
}

// ---- a static server of our own --------------------------------------------
// Serves `dir` on 127.0.0.1; `hook(path, body)` may answer with other bytes.
function serveStatic(dir, hook) {
  const http = require('http');
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.css': 'text/css', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
                  '.txt': 'text/plain', '.data': 'application/octet-stream' };
  const server = http.createServer((req, res) => {
    let p = decodeURIComponent(new URL(req.url, 'http://host').pathname);
    if (p.endsWith('/')) p += 'index.html';
    const file = path.join(dir, p);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    let body = fs.readFileSync(file);
    if (hook) body = hook(p, body) || body;
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': body.length, 'Cache-Control': 'no-cache' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port, url: 'http://127.0.0.1:' + server.address().port + '/',
    stop: () => { server.closeAllConnections(); server.close(); } })));
}

// Polls `probe` (an async function) until it gives a true value or `ms` pass.
async function until(ms, probe) {
  const end = Date.now() + ms;
  let v = null;
  while (Date.now() < end) {
    v = await probe().catch(() => null);
    if (v) return v;
    await sleep(200);
  }
  return v;
}

// Whether the game in `where` (a page or a frame) has started its intro.
const playsIntro = (where) => where.evaluate(() => !!window.blueknight &&
  window.blueknight.trace().includes('"sample":"intro1.wav"'));

// A copy of the site as another build: its page marked, its worker stamped anew.
function nextBuild(dir, mark) {
  const html = path.join(dir, 'index.html');
  fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<head>', `<head>\n<meta name="bk-build" content="${mark}">`));
  execFileSync('bash', [path.join(__dirname, '../../tools/stamp-web.sh'), dir,
                        path.join(__dirname, '../../platform/web/sw.js')]);
}

// ---- worker ----------------------------------------------------------------
async function worker() {
  const dir = path.join(work, 'origin');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir);
  fs.cpSync(site, path.join(dir, 'a'), { recursive: true });
  fs.cpSync(site, path.join(dir, 'b'), { recursive: true });
  nextBuild(path.join(dir, 'b'), 'b');
  const whole = fs.statSync(path.join(site, 'blueknight.data.pack')).size;
  // A transfer that breaks off: a 200 with a third of the bytes.
  let cutting = true;
  const server = await serveStatic(dir, (p, body) =>
    cutting && p === '/a/blueknight.data.pack' ? body.subarray(0, Math.floor(body.length / 3)) : null);
  const browser = await openBrowser(true);
  try {
    const { page, problems } = await watchedPage(browser);
    const a = server.url + 'a/', b = server.url + 'b/';
    await page.goto(a + '?trace', { waitUntil: 'load' });
    await sleep(4000);  // the page fails on the cut data; the worker's install tries
    problems.length = 0;  // those failures are the cut transfer's
    cutting = false;
    await page.reload({ waitUntil: 'load' });
    check(await until(15000, () => playsIntro(page)),
          'after a cut blueknight.data.pack on the first visit, the next visit plays: the cut copy was not kept');
    const keptSize = () => page.evaluate(async (url) => {
      if (!navigator.serviceWorker.controller) return 0;
      const r = await caches.match(url);
      return r ? (await r.arrayBuffer()).byteLength : 0;
    }, a + 'blueknight.data.pack');
    const size1 = await until(20000, async () => (await keptSize()) === whole && whole);
    check(size1 === whole, `the worker then keeps the whole blueknight.data.pack (${size1} of ${whole} bytes)`);

    // A kept copy damaged on the disk: fetched again at the next visit.
    await page.evaluate(async (url) => {
      for (const name of await caches.keys()) {
        const c = await caches.open(name);
        const r = await c.match(url);
        if (r) await c.put(url, new Response((await r.arrayBuffer()).slice(0, 1000)));
      }
    }, a + 'blueknight.data.pack');
    await page.reload({ waitUntil: 'load' });
    check(await until(15000, () => playsIntro(page)), 'a damaged kept blueknight.data.pack: the visit plays all the same');
    const size2 = await until(10000, async () => (await keptSize()) === whole && whole);
    check(size2 === whole, `the damaged copy is replaced by the whole one (${size2} of ${whole} bytes)`);

    // Another build on the same origin keeps its own cache beside /a/'s.
    await page.goto(b + '?trace', { waitUntil: 'load' });
    check(await until(15000, () => playsIntro(page)), '/b/ plays');
    const both = await until(20000, () => page.evaluate(async (pages) => {
      const names = await caches.keys();
      const a = await caches.match(pages[0]), b = await caches.match(pages[1]);
      return navigator.serviceWorker.controller && a && b ? names : null;
    }, [a, b]));
    check(!!both, `after /b/'s worker took over, /a/'s offline copy is still kept (${both || 'not so'})`);
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
    server.stop();
  }
}

// ---- portal ----------------------------------------------------------------
// Every src and href of the page and the manifest's icons and the worker's
// files: relative, and a file of that name (case too) in `dir`.
function relativePaths(dir) {
  const names = new Set(fs.readdirSync(dir));
  const html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
  const refs = [...html.matchAll(/\b(?:src|href)="([^"]*)"/g)].map((m) => m[1]);
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.webmanifest'), 'utf8'));
  refs.push(...manifest.icons.map((i) => i.src));
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  const files = /^const FILES = \{(.*)\};$/m.exec(sw);
  if (files) refs.push(...[...files[1].matchAll(/'([^']+)':/g)].map((m) => m[1]).filter((f) => f !== './'));
  return refs.filter((r) => /^[a-z]+:|^\/|^\.\.\//i.test(r) || !names.has(r.split(/[?#]/)[0]));
}

async function portal() {
  const zips = fs.readdirSync(path.dirname(site)).filter((f) => /^blueknight-.*-web\.zip$/.test(f));
  check(zips.length === 1, 'the portal zip was made: ' + (zips.join(', ') || 'none'));
  if (zips.length !== 1) return;
  const game = path.join(work, 'game');
  fs.rmSync(game, { recursive: true, force: true });
  fs.mkdirSync(game);
  execFileSync('python3', ['-m', 'zipfile', '-e', path.join(path.dirname(site), zips[0]), game]);
  check(fs.existsSync(path.join(game, 'index.html')), 'the zip has index.html at its root');
  const wrong = relativePaths(game);
  check(wrong.length === 0, 'every path the page names is relative and a file of its case' +
        (wrong.length ? ': not ' + wrong.join(', ') : ''));
  // What the README says the site weighs on the wire, against the site.
  const bytes = fs.readdirSync(site).reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
  const said = /\(([\d.]+) MB to download\)/.exec(fs.readFileSync(path.join(__dirname, '../../README.md'), 'utf8'));
  check(said && Math.abs(Number(said[1]) * 1e6 - bytes) <= 0.05 * bytes,
        `the README's size of the site (${said ? said[1] + ' MB' : 'none'}) is the site's ` +
        `${(bytes / 1e6).toFixed(2)} MB, within 5 %`);
  const host = path.join(work, 'host');
  fs.mkdirSync(host, { recursive: true });
  const gameServer = await serveStatic(game);
  const hostServer = await serveStatic(host);
  // Another origin than the host's (localhost against 127.0.0.1).
  const gameUrl = 'http://localhost:' + gameServer.port + '/';
  fs.writeFileSync(path.join(host, 'index.html'), `<!doctype html>
<html><head><meta charset="utf-8"><title>A portal</title><link rel="icon" href="data:,"></head>
<body style="margin:0; font: 16px sans-serif">
<div style="height:40px">A portal's page</div>
<iframe id="game" src="${gameUrl}?trace" width="640" height="480" style="border:0; display:block"></iframe>
<div style="height:3000px">More of the portal</div>
</body></html>
`);
  const browser = await openBrowser(false);
  try {
    const { page, problems } = await watchedPage(browser);
    const frameOf = () => page.frames().find((f) => f.url().startsWith(gameUrl));
    const hostStill = () => page.evaluate(() => ({ y: scrollY, x: scrollX, scale: visualViewport.scale }));
    const still = (h) => h.x === 0 && h.y === 0 && h.scale === 1;
    await page.goto(hostServer.url, { waitUntil: 'load' });
    let frame = await until(10000, async () => frameOf());
    const gate = await until(15000, () => frame.evaluate(() => !document.getElementById('gate').hidden));
    check(!!gate, 'in the frame, the gate asks for a click or key: ' +
          (gate ? await frame.evaluate(() => document.getElementById('gate').textContent) : 'no gate'));
    // One click into the frame: the gate opens and the intro plays.
    await page.mouse.click(320, 40 + 240);
    check(await until(10000, () => playsIntro(frame)), 'one click into the frame opens the gate; the intro plays');
    await sleep(500);
    // A key at once reaches the game: the click gave the frame the focus.
    await page.keyboard.press('ArrowDown');
    await sleep(300);
    check(/ down 80$/m.test(await frame.evaluate(() => window.blueknight.recording())),
          'after that one click a key reaches the game in the frame');
    // A click outside pauses; a click back goes on.
    const trace = () => frame.evaluate(() => window.blueknight.trace().length);
    await page.mouse.click(720, 300);
    await sleep(500);
    const paused = pausedWord(await canvasPixels(frame));
    const t1 = await trace();
    await sleep(1000);
    const t2 = await trace();
    await page.mouse.click(320, 40 + 400);
    await sleep(1000);
    const goesOn = pausedWord(await canvasPixels(frame));
    const t3 = await trace();
    check(paused >= 300 && t1 === t2, `a click outside the frame pauses (${paused} white pixels of PAUSED, the trace still)`);
    check(goesOn < 50 || t3 > t2, `a click back into the frame goes on (${goesOn} white pixels, the trace from ${t2} to ${t3})`);
    // Full screen, which this frame does not allow: the button says so.
    const full = await frame.evaluate(() => {
      const r = document.getElementById('full').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.click(full.x, 40 + full.y);
    await sleep(500);
    const refused = await frame.evaluate(() => ({ on: !!document.fullscreenElement,
                                                  says: document.getElementById('full').textContent }));
    check(!refused.on && /not allowed/.test(refused.says),
          `a frame without full screen: the button says "${refused.says}"`);
    // Keys reach the game and scroll nothing of the host.
    const before = await frame.evaluate(() => window.blueknight.recording());
    for (const key of ['ArrowDown', 'ArrowDown', 'Space', 'ArrowUp', 'PageDown', 'ArrowDown']) {
      await page.keyboard.press(key);
      await sleep(120);
    }
    const rec = (await frame.evaluate(() => window.blueknight.recording())).slice(before.length);
    const h1 = await hostStill();
    check(/ down 80$/m.test(rec) && / down 57$/m.test(rec), 'keys reach the game in the frame (Down, Space in its recording)');
    check(still(h1), `arrow keys, Space and Page Down scroll nothing of the host page (scroll ${h1.x},${h1.y})`);
    // The service worker keeps the site inside the frame.
    const controlled = await until(15000, () => frame.evaluate(() => !!navigator.serviceWorker.controller));
    check(!!controlled, 'the service worker controls the page in the frame');

    // Where the frame allows full screen, the button works.
    await page.evaluate(() => {
      const f = document.getElementById('game');
      f.setAttribute('allow', 'fullscreen; autoplay');
      f.src = f.src;
    });
    await sleep(1000);
    frame = await until(10000, async () => frameOf());
    await until(15000, () => frame.evaluate(() => !!window.blueknight || !document.getElementById('gate').hidden));
    await frame.evaluate(() => { const g = document.getElementById('gate'); return g.hidden; }).then(async (open) => {
      if (!open) await page.mouse.click(320, 40 + 240);
    });
    await sleep(500);
    const full2 = await frame.evaluate(() => {
      const r = document.getElementById('full').getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.click(full2.x, 40 + full2.y);
    const went = await until(5000, () => frame.evaluate(() => !!document.fullscreenElement));
    check(!!went, 'a frame that allows full screen: the button takes the game full screen');
    await frame.evaluate(() => document.fullscreenElement && document.exitFullscreen()).catch(() => {});
    await sleep(500);

    // Touches on the frame: a pinch and a pull neither zoom nor scroll the host.
    await page.setViewport({ width: 800, height: 600, hasTouch: true, isMobile: false });
    await sleep(1000);
    frame = await until(10000, async () => frameOf());
    const fingers = await touchScreen(page);
    const cx = 320, cy = 40 + 240;
    await fingers.down(11, cx - 20, cy);
    await fingers.down(12, cx + 20, cy);
    for (let i = 1; i <= 8; i++) {
      await fingers.move(11, cx - 20 - 10 * i, cy - 5 * i);
      await fingers.move(12, cx + 20 + 10 * i, cy + 5 * i);
      await sleep(16);
    }
    await fingers.up(11);
    await fingers.up(12);
    await fingers.down(13, cx, cy + 150);
    for (let i = 1; i <= 10; i++) { await fingers.move(13, cx, cy + 150 - 25 * i); await sleep(16); }
    await fingers.up(13);
    await sleep(500);
    const h2 = await hostStill();
    check(still(h2), `touches on the frame neither zoom nor scroll the host (scroll ${h2.x},${h2.y}, zoom ${h2.scale})`);

    // A new zip uploaded: the next visit plays the new build, not the kept one.
    nextBuild(game, 'next');
    await page.reload({ waitUntil: 'load' });
    const fresh = await until(25000, async () => {
      const f = frameOf();
      return f && f.evaluate(() => !!document.querySelector('meta[name="bk-build"]') && !!window.blueknight);
    });
    check(!!fresh, 'after a new zip is uploaded, the frame plays the new build');
    check(problems.length === 0, 'no console or page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
  } finally {
    await browser.close();
    gameServer.stop();
    hostServer.stop();
  }
}

(async () => {
  const cases = { intro, play, gate, pause, mute, layout, touch, pad, padplay, labels, bound, replay, viewer,
                  share, offline, worker, portal };
  if (!cases[which]) throw new Error('unknown case ' + which);
  const server = await serve(site);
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
