// The game's side of the page: what library.js calls (Module.bk), the test
// hooks (?trace), the end screen and the start, at once where sound may
// play, else after a key, click or tap.
'use strict';
(function () {
  const page = window.bkPage;
  const { audio, runAudio, makeAudio, addWorklet, queuedFrames, pushFrames } = page.sound;
  const tracing = new URLSearchParams(location.search).has('trace');
  const { canvas, surface } = page;
  const gc = surface.getContext('2d', { alpha: false });
  const gate = document.getElementById('gate');
  const endScreen = document.getElementById('end');
  const layout = page.layout;

  // ---- the game's side: what library.js calls -----------------------------
  const traceLines = [], recordLines = [];
  const SETTINGS = 'blueknight.settings';
  let ended = null;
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
        if (resting) {
          audio.rested = true;  // the queue's running dry is no underrun
          if (audio.node) audio.node.port.postMessage('rest');
        }
        runAudio();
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
        page.ended();
        if (code !== 0) document.getElementById('endText').textContent =
            'The game stopped (status ' + code + ')';
        endScreen.hidden = false;
        document.getElementById('again').focus();
      },
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    canvas: canvas,
  };
  document.getElementById('again').addEventListener('click', () => location.reload());

  if (tracing) {
    const joined = (lines) => lines.length ? lines.join('\n') + '\n' : '';
    window.blueknight = {
      trace: () => joined(traceLines),
      recording: () => joined(recordLines),
      ended: () => ended !== null,
      exitCode: () => ended,
      // The loudest sample since the last call.
      takePeak: () => { const p = audio.peak; audio.peak = 0; return p; },
      // `state` is the context's, but a context resting through a silence
      // counts as running (`resting` tells): the next sound plays.
      audio: () => ({ peak: audio.peak, underruns: audio.underruns, pushed: audio.pushed,
                      queued: audio.ctx ? queuedFrames() : 0, resting: audio.resting,
                      context: audio.ctx ? audio.ctx.state : 'none',
                      state: !audio.ctx ? 'none' : audio.resting && !audio.paused ? 'running' : audio.ctx.state,
                      worklet: !!audio.node }),
    };
  }

  // ---- start: at once where sound may play, else after a key, click or tap
  const runtimeReady = new Promise((resolve) => { window.Module.onRuntimeInitialized = resolve; });
  page.ready = runtimeReady.then(() => window.Module);
  function start() {
    page.start();
    window.Module.callMain([]);
  }
  async function boot() {
    makeAudio();
    const worklet = addWorklet();
    let allowed = !audio.ctx || audio.ctx.state === 'running';
    if (!allowed) {
      // resume() settles at once where sound is allowed without a gesture.
      allowed = await Promise.race([audio.ctx.resume().then(() => true, () => false),
                                    new Promise((r) => setTimeout(() => r(false), 100))]);
    }
    await Promise.all([worklet, runtimeReady]);
    if (allowed) {
      start();
      return;
    }
    if (page.touching && page.touching()) gate.textContent = 'Press a key or tap to play';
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
