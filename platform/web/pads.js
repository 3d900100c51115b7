// Gamepads through the Gamepad API: each pad's buttons (the standard
// mapping's) and its left stick go to the game as they are, which gives
// them their keys by the player's bindings, repeats a held one as the
// keyboard repeats, and takes the pause, as every other build does.
//
// Pads are read at the game's waits once one has shown itself; a pad that
// is gone lets go of what it held. A button counts when it goes down, the
// stick when it moves: after the page let go of everything, what is still
// held counts again once pressed anew or moved.
//
// While the page listens for pads the browser reads the system's pads many
// times a second, a good part of the page's CPU. So it listens all the time
// only while a pad is known; without one, for half a second in every two
// and a half, and not while the keyboard or the touch controls play (a key
// or touch pressed within the last two seconds): a pad shows itself by a
// button held or pressed again then.
'use strict';
(function () {
  const page = window.bkPage;
  const pads = new Map();  // Gamepad.index -> { buttons: [pressed], axes: [value] }
  let polling = false, lastPoll = 0;  // read from the first pad that shows itself on
  const LISTEN_MS = 500, EVERY_MS = 2500;  // without a pad: how long the page listens, how often
  const BUSY_MS = 2000;  // a key or touch this recent: the player plays by them

  // A pad in use (a button pressed, the stick pushed half way): the touch
  // controls give way, as they do for a keyboard.
  const STICK_USED = 16384;
  const used = () => { for (const f of page.hooks.pad) f(); };

  function gone(index) {
    if (!pads.has(index)) return;
    page.padGone(index);
    pads.delete(index);
  }

  function poll() {
    if (!polling || !page.playing()) return;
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
          if (down) used();
          page.padButton(gp.index, i, down);
        }
      });
      for (let which = 0; which < 2 && which < gp.axes.length; which++) {
        const value = Math.round(Math.max(-1, Math.min(1, gp.axes[which])) * 32767);
        if (value !== pad.axes[which]) {
          if (Math.abs(value) >= STICK_USED && Math.abs(pad.axes[which]) < STICK_USED) used();
          pad.axes[which] = value;
          page.padAxis(gp.index, which, value);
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
  // A pad sends the page no event for its buttons: while one is read, the
  // game's sleeps end this often to read it.
  const LOOK_MS = 16;
  page.lookEveryMs = () => (polling ? LOOK_MS : 0);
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
    if (performance.now() - page.pressedAt < BUSY_MS) {
      timer = setTimeout(listenNowAndThen, EVERY_MS - LISTEN_MS);
      return;
    }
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
