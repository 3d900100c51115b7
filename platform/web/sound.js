// The game's mixer into Web Audio (bkPage.sound): what the backend pushes
// is played from a queue, and the context is suspended while the game is
// paused or its output rests.
'use strict';
(function () {
  const page = window.bkPage;
  // An AudioWorklet plays a queue of the mixer's frames; where there is
  // none (pages not served from localhost or https), buffers are scheduled
  // back to back instead. The page learns what was played, and its loudest
  // sample, to keep the queue short.
  // The context runs unless the game is paused or the output rests (the
  // mixer has made nothing but silence for a while, and what was queued has
  // played): then it is suspended, and it resumes with the next sound.
  const audio = { ctx: null, node: null, rate: 44100, pushed: 0, played: 0, playedAt: 0,
                  peak: 0, underruns: 0, next: 0, paused: false, resting: false, rested: false };
  function runAudio() {
    if (!audio.ctx) return;
    const run = !audio.paused && !audio.resting;
    if (run === (audio.ctx.state === 'running')) return;
    (run ? audio.ctx.resume() : audio.ctx.suspend()).catch(() => {});
  }
  function makeAudio() {
    try {
      // The output's buffer: the native game's (1024 frames), not the
      // smallest the system has, whose wake-ups cost a good part of the
      // page's CPU.
      audio.ctx = new AudioContext({ sampleRate: 44100, latencyHint: 1024 / 44100 });
    } catch (err) {
      audio.ctx = null;
    }
  }
  async function addWorklet() {
    if (!audio.ctx || !audio.ctx.audioWorklet) return;
    try {
      await audio.ctx.audioWorklet.addModule('audio-worklet.js');
      audio.node = new AudioWorkletNode(audio.ctx, 'blueknight-out',
                                        { numberOfInputs: 0, outputChannelCount: [2] });
      audio.node.port.onmessage = (m) => {
        audio.played = m.data.played;
        audio.playedAt = m.data.time;
        audio.peak = Math.max(audio.peak, m.data.peak);
        audio.underruns = m.data.underruns;
      };
      audio.node.connect(audio.ctx.destination);
    } catch (err) {
      audio.node = null;
    }
  }
  function queuedFrames() {
    if (audio.node) {
      const since = Math.max(0, audio.ctx.currentTime - audio.playedAt) * audio.rate;
      return Math.max(0, Math.round(audio.pushed - audio.played - since));
    }
    return Math.max(0, Math.round((audio.next - audio.ctx.currentTime) * audio.rate));
  }
  function pushFrames(s16) {
    const frames = s16.length / 2;
    if (audio.node) {
      const f = new Float32Array(s16.length);
      for (let i = 0; i < s16.length; i++) f[i] = s16[i] / 32768;
      audio.node.port.postMessage(f, [f.buffer]);
      audio.pushed += frames;
      return;
    }
    const buf = audio.ctx.createBuffer(2, frames, audio.rate);
    const l = buf.getChannelData(0), r = buf.getChannelData(1);
    let peak = 0;
    for (let i = 0; i < frames; i++) {
      l[i] = s16[2 * i] / 32768;
      r[i] = s16[2 * i + 1] / 32768;
      peak = Math.max(peak, Math.abs(l[i]), Math.abs(r[i]));
    }
    const src = audio.ctx.createBufferSource();
    src.buffer = buf;
    src.connect(audio.ctx.destination);
    const now = audio.ctx.currentTime;
    if (audio.next < now) {
      if (audio.pushed > 0 && !audio.rested) audio.underruns++;  // a rest's gap is none
      audio.next = now + 0.01;
    }
    audio.rested = false;
    src.start(audio.next);
    audio.next += frames / audio.rate;
    audio.pushed += frames;
    audio.peak = Math.max(audio.peak, peak);
  }

  page.sound = { audio, runAudio, makeAudio, addWorklet, queuedFrames, pushFrames };
})();
