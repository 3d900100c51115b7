// Gamepads through the Gamepad API, as keys: the same mapping and stick
// thresholds as every other build, which the game hands over
// (page_rules.cpp): the standard mapping's buttons each stand for a key (or
// for the pause), the d-pad and the left stick for the cursor keys.
//
// Each pad holds its keys through the page's holders, a name for each of its
// buttons and one for its stick, so a key held by two of them (a direction
// by the d-pad and the stick, Enter by two of the other buttons) stays held
// until both let go. Pads are read at the game's waits once one has shown
// itself; a pad that is gone lets go of what it held. A button counts when
// it goes down, the stick when it moves: after the page let go of
// everything, what is still held counts again once pressed anew or moved. A
// key a pad holds repeats as a held key of the keyboard does (the key
// feed's delay and interval, as a held touch control repeats): once,
// however many of the pads' buttons and sticks hold it.
//
// While the page listens for pads the browser reads the system's pads many
// times a second, a good part of the page's CPU. So it listens all the time
// only while a pad is known; without one, for half a second in every two
// and a half: a pad shows itself by a button held or pressed again then.
'use strict';
(function () {
  const page = window.bkPage;
  let rules = null;  // { key(index), press, release }
  const pads = new Map();  // Gamepad.index -> { buttons: [pressed], axes: [value] }
  let polling = false, lastPoll = 0;  // read from the first pad that shows itself on
  const LISTEN_MS = 500, EVERY_MS = 2500;  // without a pad: how long the page listens, how often

  page.ready.then((m) => {
    const keys = [];
    rules = {
      key: (i) => keys[i] !== undefined ? keys[i] : (keys[i] = m._bkweb_pad_key(i)),
      press: m._bkweb_pad_stick(0),
      release: m._bkweb_pad_stick(1),
      delay: m._bkweb_key_repeat(0),
      interval: m._bkweb_key_repeat(1),
    };
  });

  const names = (index) => ({ button: (i) => 'pad' + index + ':button' + i, stick: 'pad' + index + ':stick' });

  // code -> { names: the pads' holders of it, timer: its next repeat }
  const repeating = new Map();
  function press(name, code) {
    if (page.holds(name, code)) return;
    page.press(name, code);
    if (!page.holds(name, code)) return;  // the page takes no keys now
    let r = repeating.get(code);
    if (!r) {
      const again = () => {
        const first = r.names.values().next().value;
        page.repeat(first, code);
        r.timer = setTimeout(again, rules.interval);
      };
      repeating.set(code, r = { names: new Set(), timer: setTimeout(again, rules.delay) });
    }
    r.names.add(name);
  }
  function release(name, code) {
    page.release(name, code);
    const r = repeating.get(code);
    if (!r || !r.names.delete(name) || r.names.size) return;
    clearTimeout(r.timer);
    repeating.delete(code);
  }
  // The page let go of everything: the repeats end with it.
  page.hooks.releaseAll.push(() => {
    for (const r of repeating.values()) clearTimeout(r.timer);
    repeating.clear();
  });

  function button(index, i, down) {
    const key = rules.key(i);
    if (key === 0) {
      if (down) page.pause();
      return;
    }
    if (down) press(names(index).button(i), key);
    else release(names(index).button(i), key);
  }

  // One axis of the left stick, -32767 to 32767: toward each end, pressed
  // beyond `press` and let go under `release`.
  function axis(index, which, value) {
    const less = rules.key(which === 0 ? 14 : 12), more = rules.key(which === 0 ? 15 : 13);
    const name = names(index).stick;
    const toward = (code, amount) => {
      const was = page.holds(name, code);
      if (was ? amount > rules.release : amount > rules.press) press(name, code);
      else release(name, code);
    };
    toward(less, -value);
    toward(more, value);
  }

  function gone(index) {
    const pad = pads.get(index);
    if (!pad) return;
    const n = names(index);
    for (const code of [rules.key(12), rules.key(13), rules.key(14), rules.key(15)]) release(n.stick, code);
    pad.buttons.forEach((down, i) => { if (down) button(index, i, false); });
    pads.delete(index);
  }

  function poll() {
    if (!polling || !rules || !page.playing()) return;
    const now = performance.now();
    if (now - lastPoll < 4) return;
    lastPoll = now;
    const list = navigator.getGamepads ? navigator.getGamepads() : [];
    const seen = new Set();
    for (const gp of list) {
      if (!gp || !gp.connected) continue;
      seen.add(gp.index);
      let pad = pads.get(gp.index);
      if (!pad) pads.set(gp.index, pad = { buttons: [], axes: [0, 0] });
      gp.buttons.forEach((b, i) => {
        const down = !!(b && b.pressed);
        if (down !== !!pad.buttons[i]) {
          pad.buttons[i] = down;
          button(gp.index, i, down);
        }
      });
      for (let which = 0; which < 2 && which < gp.axes.length; which++) {
        const value = Math.round(Math.max(-1, Math.min(1, gp.axes[which])) * 32767);
        if (value !== pad.axes[which]) {
          pad.axes[which] = value;
          axis(gp.index, which, value);
        }
      }
    }
    for (const index of [...pads.keys()]) if (!seen.has(index)) gone(index);
    if (seen.size === 0) {  // none left: back to listening now and then
      polling = false;
      listenNowAndThen();
    }
  }
  page.hooks.take.push(poll);
  // The sound gate: true when a pad's button is down. What the pads hold
  // then is taken as where they rest, so the button that opened the gate
  // reaches the game only when pressed anew, as a key that opens it does not.
  page.padPressed = () => {
    const list = navigator.getGamepads ? navigator.getGamepads() : [];
    let down = false;
    for (const gp of list) {
      if (!gp || !gp.connected) continue;
      if (gp.buttons.some((b) => b && b.pressed)) down = true;
    }
    if (!down) return false;
    for (const gp of list) {
      if (!gp || !gp.connected) continue;
      const axes = [0, 1].map((w) => Math.round(Math.max(-1, Math.min(1, gp.axes[w] || 0)) * 32767));
      pads.set(gp.index, { buttons: gp.buttons.map((b) => !!(b && b.pressed)), axes });
    }
    shown();
    return true;
  };

  let timer = 0;
  const shown = () => {  // listened for as long as it is there
    clearTimeout(timer);
    addEventListener('gamepadconnected', shown);
    polling = true;
  };
  function listenNowAndThen() {
    clearTimeout(timer);
    addEventListener('gamepadconnected', shown);
    timer = setTimeout(() => {
      // A pad the browser has shown before shows itself by being there.
      const list = navigator.getGamepads ? navigator.getGamepads() : [];
      if ([...list].some((gp) => gp && gp.connected)) return shown();
      removeEventListener('gamepadconnected', shown);
      timer = setTimeout(listenNowAndThen, EVERY_MS - LISTEN_MS);
    }, LISTEN_MS);
  }
  listenNowAndThen();
})();
