// The game's mixer into Web Audio (bkPage.sound): what the backend pushes
// is played from a queue, and the context is suspended while the game is
// paused or its output rests.
'use strict';
(function () {
  const page = window.bkPage;
  // Each push of the mixer's frames is a buffer scheduled right after the
  // one before, which the context plays on its own thread with no script of
  // ours: an AudioWorklet that played a queue instead cost a script call
  // every 128 frames and a message back to the page every 16 of them, a
  // tenth of the page's CPU in play. The page keeps the queue short from
  // what is scheduled ahead of the context's clock.
  // The context runs unless the game is paused or the output rests (the
  // mixer has made nothing but silence for a while, and what was queued has
  // played): then it is suspended, and it resumes with the next sound.
  const audio = { ctx: null, rate: 44100, pushed: 0, peak: 0, underruns: 0, next: 0,
                  paused: false, resting: false, rested: false };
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
  function queuedFrames() {
    return Math.max(0, Math.round((audio.next - audio.ctx.currentTime) * audio.rate));
  }
  function pushFrames(s16) {
    const frames = s16.length / 2;
    const buf = audio.ctx.createBuffer(2, frames, audio.rate);
    const l = buf.getChannelData(0), r = buf.getChannelData(1);
    let peak = 0;
    for (let i = 0; i < frames; i++) {
      const a = s16[2 * i] / 32768, b = s16[2 * i + 1] / 32768;
      l[i] = a;
      r[i] = b;
      peak = Math.max(peak, Math.abs(a), Math.abs(b));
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

  page.sound = { audio, runAudio, makeAudio, queuedFrames, pushFrames };
})();
