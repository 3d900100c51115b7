// The game's side of the page: what library.js calls (Module.bk), the test
// hooks (?trace), the end screen and the start, at once where sound may
// play, else after a key, click or tap.
'use strict';
(function () {
  const page = window.bkPage;
  const { audio, runAudio, makeAudio, queuedFrames, pushFrames } = page.sound;
  const tracing = new URLSearchParams(location.search).has('trace');
  const { canvas, surface } = page;
  const gc = surface.getContext('2d', { alpha: false });
  const gate = document.getElementById('gate');
  const endScreen = document.getElementById('end');
  const layout = page.layout;

  // ---- the game's files: its data and its wasm cross the network packed
  // (unpack.js); the game's script comes once its data is here, for the
  // script takes the data the moment it runs.
  const packed = (name) => fetch(name).then((res) => page.unpack.unpackResponse(res, name));
  const dataReady = packed('blueknight.data.pack'), wasmReady = packed('blueknight.wasm.pack');
  let data = null;
  function notLoaded(err) {
    console.error('blueknight: the game could not be loaded: ' + err.message);
    document.getElementById('endText').textContent = 'The game could not be loaded (' + err.message + ')';
    document.getElementById('again').textContent = 'Try again';
    endScreen.hidden = false;
  }
  dataReady.then((bytes) => {
    data = bytes;
    const script = document.createElement('script');
    script.src = 'blueknight.js';
    script.onerror = () => notLoaded(new Error('blueknight.js did not load'));
    document.body.appendChild(script);
  }, notLoaded);

  // ---- the game's side: what library.js calls -----------------------------
  const traceLines = [], recordLines = [], errorLines = [];
  const SETTINGS = 'blueknight.settings';
  let ended = null;
  // What this page plays (replays.js): null for a game, { name, bytes } for a
  // replay, { refused } for a link that cannot be played.
  let launch = null;
  const recordingBytes = () => launch && launch.bytes ? launch.bytes : new TextEncoder().encode(recordingText());
  window.Module = {
    bk: {
      tracing: tracing,
      setMode(w, h) {
        surface.width = w;
        surface.height = h;
        gc.fillStyle = '#000';
        gc.fillRect(0, 0, w, h);
        layout();
      },
      present(bytes, w, h) {
        gc.putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset,
                                                            w * h * 4), w, h), 0, 0);
      },
      takeKey() { return page.takeKey(); },
      viewing(on) { page.viewing(on); },
      sleep(ms, wake) { page.sleep(ms, wake); },
      showPointer(shown) { page.showPointer(shown); },
      audioOpen(rate) { return !!audio.ctx && rate === audio.rate; },
      audioQueued() { return queuedFrames(); },
      audioPush(s16) { pushFrames(s16); },
      audioClose() {},
      audioPause(paused) {
        audio.paused = paused;
        runAudio();
      },
      audioRest(resting) {
        audio.resting = resting;
        if (resting) audio.rested = true;  // the queue's running dry is no underrun
        runAudio();
      },
      // A screenshot (F12): the PNG offered as a download, named by the time.
      download(bytes, type) {
        try {
          const p = (n) => String(n).padStart(2, '0'), d = new Date();
          const a = document.createElement('a');
          a.href = URL.createObjectURL(new Blob([bytes], { type }));
          a.download = `blueknight-${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}-` +
                       `${p(d.getHours())}${p(d.getMinutes())}${p(d.getSeconds())}.png`;
          a.click();
          setTimeout(() => URL.revokeObjectURL(a.href), 10000);
          return true;
        } catch (err) {
          return false;
        }
      },
      // The settings file's text, kept by the browser; null without storage.
      settingsLoad() {
        try {
          return localStorage.getItem(SETTINGS) || '';
        } catch (err) {
          return null;
        }
      },
      settingsSave(text) {
        try {
          localStorage.setItem(SETTINGS, text);
          return true;
        } catch (err) {
          return false;
        }
      },
      traceLine(line) { traceLines.push(line); },
      recordLine(line) { recordLines.push(line); },
      ended(code) {
        ended = code;
        keepGame();
        kept.done = true;
        offerRecording();
        page.ended();
        const said = errorLines.filter((l) => /^blueknight: /.test(l)).pop();
        if (code !== 0) document.getElementById('endText').textContent = said
          ? said.replace(/^blueknight: /, '').replace(/'\/replay\//g, '\'') : 'The game stopped (status ' + code + ')';
        else if (launch) document.getElementById('endText').textContent = 'The end of the replay';
        if (code === 0 || !launch) offerShare();
        endScreen.hidden = false;
        document.getElementById('again').focus();
      },
    },
    // The data file, unpacked: handed over once, as the packer made it.
    getPreloadedPackage(name, size) {
      const bytes = data;
      data = null;
      if (!bytes || bytes.length !== size) {
        notLoaded(new Error(`${name} unpacked to ${bytes ? bytes.length : 0} bytes, not ${size}`));
        return null;
      }
      return bytes.buffer;
    },
    instantiateWasm(imports, done) {
      wasmReady.then((bytes) => WebAssembly.instantiate(bytes, imports))
               .then((made) => done(made.instance, made.module), notLoaded);
      return {};
    },
    print: (text) => console.log(text),
    printErr: (text) => {
      errorLines.push(text);
      console.error(text);
    },
    canvas: canvas,
  };
  // Another go: a game, whatever this page played.
  document.getElementById('again').addEventListener('click', () => page.replays.playGame());
  // "Share this game": the link to what was played.
  function offerShare() {
    const b = document.getElementById('share');
    if (!recordLines.length && !(launch && launch.bytes)) return;
    b.hidden = false;
    b.onclick = () => {
      page.replays.showPanel(true);
      page.replays.share(new TextDecoder().decode(recordingBytes()));
    };
  }

  // ---- every game kept, in the page's own storage: the recording of each
  // run under blueknight.replay.NAME (NAME its start time, as a kept file's
  // on the PC), the names oldest first in blueknight.replays, the newest 20
  // within 2 MB. Written as it grows, when the page is hidden or left and
  // at the end, so that a trap or a closed tab leaves it too; a trap adds
  // the note "# ended by a trap at MS" (the time of its last key).
  const KEPT = 'blueknight.replays', KEPT_ITEM = 'blueknight.replay.', CRASHED = 'blueknight.crashed';
  const KEPT_RUNS = 20, KEPT_BYTES = 2 << 20;
  const kept = { name: null, done: false, warned: false, timer: 0 };
  const recordingText = (note) => recordLines.join('\n') + '\n' + (note ? note + '\n' : '');
  function keptNames() {
    try {
      const names = JSON.parse(localStorage.getItem(KEPT) || '[]');
      return Array.isArray(names) ? names.filter((n) => typeof n === 'string') : [];
    } catch (err) {
      return [];
    }
  }
  function keepGame(note) {
    if (!recordLines.length || kept.done) return;
    try {
      let names = keptNames();
      if (!kept.name) {
        const m = /^#! start (\d{4}-\d\d-\d\d) (\d\d):(\d\d):(\d\d)$/.exec(recordLines[1] || '');
        const base = m ? `${m[1]}_${m[2]}-${m[3]}-${m[4]}` : 'game';
        let name = base;
        for (let n = 2; names.includes(name); n++) name = `${base}-${n}`;
        kept.name = name;
      }
      const text = recordingText(note);
      names = names.filter((n) => n !== kept.name).concat([kept.name]);
      const size = (n) => n === kept.name ? text.length : (localStorage.getItem(KEPT_ITEM + n) || '').length;
      let total = names.reduce((sum, n) => sum + size(n), 0);
      for (;;) {
        // The oldest go first, past the bound or when the storage is full.
        while (names.length > 1 && (names.length > KEPT_RUNS || total > KEPT_BYTES)) {
          total -= size(names[0]);
          localStorage.removeItem(KEPT_ITEM + names.shift());
        }
        try {
          localStorage.setItem(KEPT_ITEM + kept.name, text);
          localStorage.setItem(KEPT, JSON.stringify(names));
          return;
        } catch (err) {
          if (names.length <= 1) throw err;
          total = KEPT_BYTES + 1;  // one more goes
        }
      }
    } catch (err) {
      if (!kept.warned) console.warn('blueknight: this game is not kept in the page\'s storage: ' + err.message);
      kept.warned = true;
    }
  }
  // The end screen's link: the recording as a file.
  function offerRecording() {
    const save = document.getElementById('save');
    if (!recordLines.length) return;  // a replay is a recording already
    save.href = URL.createObjectURL(new Blob([recordingText()], { type: 'text/plain' }));
    save.download = (kept.name || 'blueknight') + '.keys';
    save.hidden = false;
  }
  function trapped() {
    if (kept.done) return;
    let ms = 0;
    for (let i = recordLines.length - 1; i >= 0; i--) {
      const m = /^(\d+) /.exec(recordLines[i]);
      if (m) {
        ms = Number(m[1]);
        break;
      }
    }
    keepGame(`# ended by a trap at ${ms} (blueknight-sim: --until ${ms})`);
    kept.done = true;
    try { localStorage.setItem(CRASHED, kept.name || ''); } catch (err) {}
    document.getElementById('endText').textContent = 'The game stopped (a fault); its recording is kept';
    offerRecording();
    endScreen.hidden = false;
  }
  window.Module.onAbort = trapped;
  addEventListener('error', (e) => { if (e.error instanceof WebAssembly.RuntimeError) trapped(); });
  addEventListener('pagehide', () => keepGame());
  document.addEventListener('visibilitychange', () => { if (document.hidden) keepGame(); });
  try {
    const crashed = localStorage.getItem(CRASHED);
    if (crashed !== null) {
      localStorage.removeItem(CRASHED);
      console.warn(`blueknight: the last game ended abnormally; its recording is kept in this page's storage as ${KEPT_ITEM}${crashed} (the Games menu saves it as a file or shares its link): please attach it to your bug report`);
    }
  } catch (err) {}

  if (tracing) {
    const joined = (lines) => lines.length ? lines.join('\n') + '\n' : '';
    window.blueknight = {
      trace: () => joined(traceLines),
      recording: () => joined(recordLines),
      // What stopped a link or a replay before its game began ('' if none).
      refused: () => launch && launch.refused ? launch.refused : '',
      // The games kept in the page's storage, oldest first: [name, text].
      kept: () => keptNames().map((n) => [n, localStorage.getItem(KEPT_ITEM + n)]),
      ended: () => ended !== null,
      exitCode: () => ended,
      // The loudest sample since the last call.
      takePeak: () => { const p = audio.peak; audio.peak = 0; return p; },
      // `state` is the context's, but a context resting through a silence
      // counts as running (`resting` tells): the next sound plays.
      audio: () => ({ peak: audio.peak, underruns: audio.underruns, pushed: audio.pushed,
                      queued: audio.ctx ? queuedFrames() : 0, resting: audio.resting,
                      context: audio.ctx ? audio.ctx.state : 'none',
                      state: !audio.ctx ? 'none' : audio.resting && !audio.paused ? 'running' : audio.ctx.state }),
    };
  }

  // ---- start: at once where sound may play, else after a key, click or tap
  const runtimeReady = new Promise((resolve) => { window.Module.onRuntimeInitialized = resolve; });
  page.ready = runtimeReady.then(() => window.Module);
  function start() {
    page.start();
    if (launch) {
      // A replay, as --replay FILE plays it: the file among the program's.
      // A name of its own in the folder: no path, never '.' or '..'.
      const name = launch.name.replace(/[/\\\0]/g, '_').replace(/^\.*$/, 'recording.keys');
      const FS = window.Module.FS, file = '/replay/' + name;
      try { FS.mkdir('/replay'); } catch (err) {}
      FS.writeFile(file, launch.bytes);
      window.Module.callMain(['--replay', file]);
      return;
    }
    kept.timer = setInterval(() => keepGame(), 3000);
    window.Module.callMain([]);
  }
  // A link that cannot be played: its reason, and no game in its place.
  function refuse(why) {
    document.getElementById('endText').textContent = why;
    document.getElementById('again').textContent = 'Play a game';
    endScreen.hidden = false;
    console.warn('blueknight: ' + why);
  }
  async function boot() {
    launch = page.replays ? await page.replays.launch() : null;
    if (launch && launch.refused) {
      refuse(launch.refused);
      return;
    }
    makeAudio();
    let allowed = !audio.ctx || audio.ctx.state === 'running';
    if (!allowed) {
      // resume() settles at once where sound is allowed without a gesture.
      allowed = await Promise.race([audio.ctx.resume().then(() => true, () => false),
                                    new Promise((r) => setTimeout(() => r(false), 100))]);
    }
    await runtimeReady;
    if (allowed) {
      start();
      return;
    }
    if (page.touching && page.touching()) gate.textContent = 'Press a key or tap to play';
    if (launch) gate.textContent = gate.textContent.replace('play', 'watch');
    gate.hidden = false;
    // A pad's button opens it too (pads.js): the pads are looked at while it
    // shows. Where the browser counts no pad as a gesture, the sound starts
    // with the first key, click or tap.
    const padLook = setInterval(() => {
      if (page.padPressed && page.padPressed()) go({ type: 'pad', preventDefault() {}, stopImmediatePropagation() {} });
    }, 50);
    const go = (e) => {
      // A touch lets sound start only once the finger lifts.
      if (e.type === 'pointerdown' && e.pointerType !== 'mouse') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      // The default a click's focus would have had: in a frame (a game
      // portal's) the keys come here from now on.
      if (e.type === 'pointerdown' || e.type === 'pointerup') window.focus();
      if (e.type === 'keydown') for (const f of page.hooks.keyboard) f(e);
      clearInterval(padLook);
      removeEventListener('keydown', go, true);
      gate.removeEventListener('pointerdown', go);
      gate.removeEventListener('pointerup', go);
      gate.hidden = true;
      // The key that opened the gate is not the game's (its release is
      // dropped too: that key is not held as far as the game knows).
      audio.ctx.resume().catch(() => {});
      start();
    };
    addEventListener('keydown', go, true);
    gate.addEventListener('pointerdown', go);
    gate.addEventListener('pointerup', go);
  }
  boot();
})();
