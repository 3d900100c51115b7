// The page: the picture's place and size, full screen, and every key,
// touch, pad button, click and lost focus in one queue for the game (which
// decides what each means), the screen kept awake and the site kept
// offline. The page's other scripts (sound.js, game.js, touch.js, pads.js)
// share window.bkPage with this one.
'use strict';
(function () {
  const canvas = document.getElementById('screen');
  // The game draws on an offscreen surface whose pictures go straight to
  // the compositor: a new picture costs the page no paint of its own (about
  // a tenth of the page's CPU while playing). The canvas element stays for
  // the layout. Browsers without 2-D offscreen canvases draw on the element.
  const surface = canvas.transferControlToOffscreen && window.OffscreenCanvasRenderingContext2D
    ? canvas.transferControlToOffscreen() : canvas;

  const page = window.bkPage = { canvas, surface, hooks: { layout: [], releaseAll: [], take: [], keyboard: [], pad: [] } };

  // ---- the picture: its size and place, in device pixels -------------------
  // The largest whole factor that fits, every pixel of the game a whole
  // square of device pixels; where that leaves the picture at less than half
  // the area the room would hold (a small phone beside the controls), a sharp
  // non-whole scale: nearest neighbour at a size of whole device pixels in
  // the game's shape, so its edges are even. The player may choose either
  // (the touch controls' menu). With the touch controls shown, the picture
  // keeps out of their way: they go in the bars beside it or below it,
  // whichever leaves the larger picture (in landscape the bars beside it on
  // a tie, below it in portrait). All of it inside the safe area, out of the
  // notches. The rule is the game's own (page_fit.h), which the browser test
  // holds this copy to; the page needs it before the game is loaded.
  function picture(pw, ph, room, choice) {
    const dev = (css) => Math.max(0, Math.floor(css * room.dpr + 1e-6));
    const gcd = (a, b) => (b ? gcd(b, a % b) : a);
    const whole = (aw, ah) => {
      const s = Math.max(1, Math.min(Math.floor(dev(aw) / pw), Math.floor(dev(ah) / ph)));
      return { w: s * pw, h: s * ph };
    };
    const sharp = (aw, ah) => {
      const g = gcd(pw, ph), uw = pw / g, uh = ph / g;
      const k = Math.max(g, Math.min(Math.floor(dev(aw) / uw), Math.floor(dev(ah) / uh)));
      return { w: k * uw, h: k * uh };
    };
    const landscape = room.width > room.height;
    const aw = room.controls ? room.width - 2 * room.side : room.width, ah = room.height;
    const bw = room.width, bh = room.controls ? room.height - room.below : room.height;
    const pick = (a, b) => {
      const beside = !room.controls || a.w > b.w || (a.w === b.w && landscape);
      return { ...(beside ? a : b), beside };
    };
    const w = pick(whole(aw, ah), whole(bw, bh)), s = pick(sharp(aw, ah), sharp(bw, bh));
    const sharpIsLarger = s.w > w.w;
    const useSharp = sharpIsLarger && (choice === SHARP || (choice === AUTO && w.w * w.h * 2 < s.w * s.h));
    const f = useSharp ? s : w;
    return { width: f.w, height: f.h, beside: f.beside, whole: f.w % pw === 0 && f.h % ph === 0, sharpIsLarger };
  }
  const AUTO = 0, WHOLE = 1, SHARP = 2;
  page.pictureRule = picture;
  // The player's choice of scale, kept in local storage: AUTO (the rule
  // above), WHOLE or SHARP.
  const SCALE_ITEM = 'blueknight.picture';
  let scaleChoice = AUTO;
  try { scaleChoice = ['auto', 'whole', 'sharp'].indexOf(localStorage.getItem(SCALE_ITEM) || 'auto'); } catch (err) {}
  if (scaleChoice < 0) scaleChoice = AUTO;
  page.scaleChoice = () => scaleChoice;
  page.setScaleChoice = (choice) => {
    scaleChoice = choice;
    try { localStorage.setItem(SCALE_ITEM, ['auto', 'whole', 'sharp'][choice]); } catch (err) {}
    layout();
  };
  // The notches: env(safe-area-inset-*) as a hidden element's padding.
  const safe = document.getElementById('safe');
  function insets() {
    const st = getComputedStyle(safe), px = (v) => parseFloat(v) || 0;
    return { top: px(st.paddingTop), right: px(st.paddingRight), bottom: px(st.paddingBottom), left: px(st.paddingLeft) };
  }
  let last = null;  // the last layout, for the test hooks
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const inset = insets();
    const w = Math.max(0, innerWidth - inset.left - inset.right), h = Math.max(0, innerHeight - inset.top - inset.bottom);
    const c = page.controlsRoom ? page.controlsRoom(w, h) : null;  // { side, below } in CSS px
    const fit = picture(surface.width, surface.height,
                        { width: w, height: h, dpr, controls: !!c, side: c ? c.side : 0, below: c ? c.below : 0 },
                        scaleChoice);
    const beside = fit.beside;
    const cw = fit.width, ch = fit.height;  // device pixels
    const above = c && !beside ? h - c.below : h;
    const left = Math.max(0, Math.round(inset.left * dpr + (w * dpr - cw) / 2));
    const top = Math.max(0, Math.round(inset.top * dpr + (above * dpr - ch) / 2));
    const box = { left: left / dpr, top: top / dpr, width: cw / dpr, height: ch / dpr };
    // Placed and enlarged by a transform, which (unlike a box's size, kept
    // in 1/64 px) lands on whole device pixels at any ratio.
    canvas.style.width = surface.width + 'px';
    canvas.style.height = surface.height + 'px';
    canvas.style.transform = `translate(${box.left}px, ${box.top}px) scale(${cw / surface.width / dpr})`;
    last = { fit, box, inset };
    for (const f of page.hooks.layout) f({ width: w, height: h, inset, dpr, beside, picture: box });
  }
  page.lastLayout = () => last;
  page.layout = layout;
  addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  // Full screen on a touch screen turns the picture sideways where the
  // browser lets a page choose (landscape plays best).
  // Where the page may not go full screen (a frame that does not allow it,
  // as on a game portal), the button says so for a moment.
  const fullButton = document.getElementById('full');
  let refusedTimer = 0;
  function fullscreenRefused() {
    fullButton.textContent = 'Full screen is not allowed here';
    fullButton.classList.add('refused');
    clearTimeout(refusedTimer);
    refusedTimer = setTimeout(() => {
      fullButton.textContent = 'Full screen';
      fullButton.classList.remove('refused');
    }, 4000);
  }
  page.fullscreenRefused = fullscreenRefused;
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen && document.fullscreenEnabled !== false) {
      document.documentElement.requestFullscreen().then(() => {
        if (page.touching && page.touching() && screen.orientation && screen.orientation.lock)
          return screen.orientation.lock('landscape').catch(() => {});
      }, fullscreenRefused);
    } else {
      fullscreenRefused();
    }
  }
  page.toggleFullscreen = toggleFullscreen;
  document.getElementById('full').addEventListener('click', (e) => {
    e.currentTarget.blur();  // Space and Enter belong to the game
    toggleFullscreen();
  });

  // ---- keys: KeyboardEvent.code to the set-1 codes the game reads --------
  const KEYS = { Escape: 1, Minus: 12, Equal: 13, Backspace: 14, Tab: 15,
    BracketLeft: 26, BracketRight: 27, Enter: 28, NumpadEnter: 28, ControlLeft: 29,
    ControlRight: 29, Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42, Backslash: 43,
    Comma: 51, Period: 52, Slash: 53, NumpadDivide: 53, ShiftRight: 54, NumpadMultiply: 55,
    PrintScreen: 55, AltLeft: 56, AltRight: 56, Space: 57, CapsLock: 58, NumLock: 69,
    ScrollLock: 70, Numpad7: 71, Home: 71, Numpad8: 72, ArrowUp: 72, Numpad9: 73, PageUp: 73,
    NumpadSubtract: 74, Numpad4: 75, ArrowLeft: 75, Numpad5: 76, Numpad6: 77, ArrowRight: 77,
    NumpadAdd: 78, Numpad1: 79, End: 79, Numpad2: 80, ArrowDown: 80, Numpad3: 81,
    PageDown: 81, Numpad0: 82, Insert: 82, NumpadDecimal: 83, Delete: 83, IntlBackslash: 86,
    F11: 87, F12: 88, MetaLeft: 91, MetaRight: 92, ContextMenu: 93 };
  '1234567890'.split('').forEach((d, i) => { KEYS['Digit' + d] = 2 + i; });
  'QWERTYUIOP'.split('').forEach((c, i) => { KEYS['Key' + c] = 16 + i; });
  'ASDFGHJKL'.split('').forEach((c, i) => { KEYS['Key' + c] = 30 + i; });
  'ZXCVBNM'.split('').forEach((c, i) => { KEYS['Key' + c] = 44 + i; });
  for (let i = 1; i <= 10; i++) KEYS['F' + i] = 58 + i;
  page.KEYS = KEYS;
  // The browser keeps these (help, reload, the system keys); F12 is the
  // game's screenshot.
  const browserKeys = new Set([59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 55, 91, 92, 93]);

  // Every key, touch, pad button and click goes into one queue that the
  // game takes at its waits, where it is decided what each means (the
  // player's bindings; P, M, - and = are the platform keys by default,
  // Alt+Enter and F11 the full screen, a click chooses in the pause menu).
  // The Pause key, a lost focus, a click (where it fell on the picture), the
  // pads' buttons and sticks, the page's Quit, the mouse's moves and the
  // page menu's Controls come as kinds of their own. The touch controls'
  // keys are the game's own codes, which no binding changes (DIRECT).
  const DOWN = 1, REPEAT = 2, UP = 3, PAUSE = 4, FOCUS_LOST = 5, CLICK = 6;
  const PAD_BUTTON = 7, PAD_AXIS = 8, PAD_GONE = 9, QUIT = 10, POINTER = 11, CONTROLS = 12;
  const ALT = 1 << 16;      // an Enter with Alt held
  const DIRECT = 1 << 17;   // a touch control's key
  const LET_GO = 1 << 18, AGAIN = 1 << 19;  // the Pause key's release, its repeat
  // flags | kind << 8 | code; a pad's: extra << 16 | kind << 8 | low; a
  // click's: ((x + 1) * 2 + touch) << 16 | CLICK << 8 | (y + 1), x + 1 and
  // y + 1 0 off the picture
  const queue = [];
  let playing = false;
  page.playing = () => playing;

  // The game's sleeps (library.js): each ends at its time, or as soon as an
  // event is queued for the game, once the page's handler that queued it
  // has run; the game then takes it and sleeps again to its deadline. While
  // something must be looked at though it sends no event (a pad the page
  // reads), a sleep lasts at most as long as page.lookEveryMs() says.
  let sleeping = null;      // { wake, timer }
  function wakeUp(s) {
    if (sleeping !== s) return;
    sleeping = null;
    clearTimeout(s.timer);
    s.wake();
  }
  page.sleep = (ms, wake) => {
    const look = page.lookEveryMs ? page.lookEveryMs() : 0;
    if (look > 0 && (ms < 0 || ms > look)) ms = look;
    const s = sleeping = { wake, timer: 0 };
    if (ms >= 0) s.timer = setTimeout(() => wakeUp(s), ms);
    if (queue.length) queueMicrotask(() => wakeUp(s));
  };
  function put(...events) {
    queue.push(...events);
    const s = sleeping;
    if (s) queueMicrotask(() => wakeUp(s));
  }
  // The next event for the game (0: none); the pads are read first.
  page.takeKey = () => {
    if (!queue.length) for (const f of page.hooks.take) f();
    if (!queue.length) return 0;
    if (queue[0] !== POINTER << 8) page.heardKeys = true;
    return queue.shift();
  };

  // Who holds each set-1 code: keys of the keyboard ("key:" and its event
  // code) and touches, each by a name of its own (the keyboard's codes and
  // the touches' apart, for the bindings tell the keyboard's what they
  // are). The game hears a press when the first takes a code and the
  // release when the last lets go; a later one's press is nothing, or with
  // `again` (a second key of the keyboard with the code) a repeat, as the
  // keyboard gives it.
  const holders = new Map();  // code | DIRECT for a touch's -> Set of names
  const slot = (name, code) => (name.startsWith('key:') ? 0 : DIRECT) | code;
  page.holds = (name, code) => { const s = holders.get(slot(name, code)); return !!s && s.has(name); };
  page.pressedAt = -Infinity;  // when a key or touch last went down or repeated
  page.press = (name, code, again) => {
    if (!playing) return;
    page.pressedAt = performance.now();
    const k = slot(name, code);
    let s = holders.get(k);
    if (!s) holders.set(k, s = new Set());
    if (s.has(name)) return;
    s.add(name);
    if (s.size === 1 || again) put((s.size === 1 ? DOWN : REPEAT) << 8 | k);
  };
  page.repeat = (name, code) => {
    page.pressedAt = performance.now();
    if (page.holds(name, code)) put(REPEAT << 8 | slot(name, code));
  };
  page.release = (name, code) => {
    const k = slot(name, code);
    const s = holders.get(k);
    if (!s || !s.delete(name)) return;
    if (s.size === 0) {
      holders.delete(k);
      put(UP << 8 | k);
    }
  };
  // A platform key (M, P) of the touch controls tapped: it never reaches the game.
  page.tap = (code) => { if (playing) put(DIRECT | DOWN << 8 | code, DIRECT | UP << 8 | code); };
  // The pause itself (a touch control's); the keyboard's Pause key is a key.
  page.pause = () => { if (playing) put(DIRECT | PAUSE << 8); };
  // The Pause key, which the player's bindings may give another action.
  const pauseKey = (flags) => { if (playing) put(flags | PAUSE << 8); };
  // The pause menu's controls screen, from the page's own menu.
  page.controls = () => { if (playing) put(DIRECT | CONTROLS << 8); };
  // A pad's button (the standard mapping's index) or stick (axis 0 or 1,
  // -32767..32767), or the pad gone: the game's bindings decide what they do.
  page.padButton = (pad, i, down) => {
    if (playing) put((pad * 2 + (down ? 1 : 0)) << 16 | PAD_BUTTON << 8 | (i & 0xFF));
  };
  page.padAxis = (pad, which, value) => {
    if (playing) put((value + 32768) << 16 | PAD_AXIS << 8 | ((pad * 2 + which) & 0xFF));
  };
  page.padGone = (pad) => { if (playing) put(PAD_GONE << 8 | (pad & 0xFF)); };

  // The replay viewer's bar: its keys by touch (or mouse) while a replay is
  // watched, tapped as the platform keys are (the viewer takes them).
  const viewerBar = document.getElementById('viewer');
  for (const [code, label, title] of [[19, '|<', 'Start again (R)'], [75, '<<', '10 s back (Left)'],
    [57, '||', 'Pause (Space)'], [52, '>|', 'Step (.)'], [77, '>>', '10 s on (Right)'],
    [80, '-', 'Slower (Down)'], [72, '+', 'Faster (Up)']]) {
    const b = document.createElement('button');
    b.textContent = label;
    b.title = title;
    b.dataset.pageButton = '';
    b.dataset.code = code;
    b.addEventListener('pointerdown', (e) => { e.preventDefault(); page.tap(code); });
    viewerBar.appendChild(b);
  }
  page.viewing = (on) => { viewerBar.hidden = !on; };
  // The page's Quit: the game ends as by closing the window, its recording
  // kept and offered; the game hears no key of it.
  page.quit = () => { if (playing) put(QUIT << 8); };

  // The pointer over the picture: the game decides when it goes (while
  // playing in full screen, once the mouse stood still a while) from the
  // mouse's moves, one in the queue at a time.
  addEventListener('pointermove', (e) => {
    if (playing && e.pointerType === 'mouse' && (e.movementX || e.movementY) &&
        queue[queue.length - 1] !== POINTER << 8) put(POINTER << 8);
  });
  page.showPointer = (shown) => { document.documentElement.classList.toggle('nopointer', !shown); };
  // In or out of full screen (also by the browser's own Esc): the game looks
  // at the pointer anew, as after a move.
  document.addEventListener('fullscreenchange', () => { if (playing) put(POINTER << 8); });

  function releaseAll() {   // focus lost or tab hidden: nothing stays held, and the game pauses
    for (const code of holders.keys()) put(UP << 8 | code);
    holders.clear();
    for (const f of page.hooks.releaseAll) f();
    if (playing) put(FOCUS_LOST << 8);
  }
  page.releaseAll = releaseAll;
  addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
  // A click or a touch chooses in the pause menu by where it falls on the
  // picture, unless it is on the page's own buttons or the touch controls
  // (those act for the page, or as keys). The menu's Full screen is the
  // page's to ask for, inside the event as the browser wants: on the press
  // of a mouse button, on the lift of a touch.
  function pictureAt(x, y) {
    const r = canvas.getBoundingClientRect();
    const px = Math.floor((x - r.left) * surface.width / r.width);
    const py = Math.floor((y - r.top) * surface.height / r.height);
    return px >= 0 && py >= 0 && px < surface.width && py < surface.height ? { x: px, y: py } : null;
  }
  const menuFullscreen = (x, y, code) => {
    const m = window.Module;
    return !!(m && m._bkweb_menu_fullscreen && m._bkweb_menu_fullscreen(x, y, code));
  };
  let fullOnLift = -1;  // the touch whose lift asks for full screen
  addEventListener('pointerdown', (e) => {
    if (!playing || (e.target instanceof Element && e.target.closest('[data-page-button], #controls'))) return;
    const at = pictureAt(e.clientX, e.clientY);
    const mouse = e.pointerType === 'mouse';
    if (at && menuFullscreen(at.x, at.y, 0)) {
      if (mouse) toggleFullscreen();
      else fullOnLift = e.pointerId;
    }
    put(((at ? at.x + 1 : 0) * 2 + (mouse ? 0 : 1)) << 16 | CLICK << 8 | (at ? at.y + 1 : 0));
  });
  addEventListener('pointerup', (e) => {
    if (e.pointerId !== fullOnLift) return;
    fullOnLift = -1;
    toggleFullscreen();
  });

  // A letter key by its label on the player's layout (e.key), any other by
  // its place (e.code), by the game's own rule (page_rules.cpp).
  function keyCode(e) {
    const place = KEYS[e.code];
    const label = e.key && e.key.length === 1 ? e.key.charCodeAt(0) : 0;
    const m = window.Module;
    return place && m && m._bkweb_labelled_key ? m._bkweb_labelled_key(place, label) : place;
  }
  // The platform's key a key is under the player's bindings (0: none; 5:
  // the full screen), as the game decides (page_rules.cpp).
  const FULLSCREEN = 5;
  function platformOf(code) {
    const m = window.Module;
    if (m && m._bkweb_key_platform) return m._bkweb_key_platform(code);
    return code === 87 ? FULLSCREEN : 0;  // before the game is up: today's F11
  }
  addEventListener('keydown', (e) => {
    for (const f of page.hooks.keyboard) f(e);
    const altEnter = (e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey;
    const code = keyCode(e);
    if (altEnter || (code && platformOf(code) === FULLSCREEN)) {
      // The browser grants full screen only inside the key's own event; the
      // game hears of it as of every key, and does nothing more.
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      if (playing) put((altEnter ? ALT | 28 : code) | (e.repeat ? REPEAT : DOWN) << 8);
      return;
    }
    if (e.code === 'Pause') {
      e.preventDefault();
      pauseKey(e.repeat ? AGAIN : 0);
      return;
    }
    if (code && !e.repeat && playing && menuFullscreen(-1, -1, code)) toggleFullscreen();
    if (!code) return;
    if (!browserKeys.has(code) && !e.ctrlKey && !e.metaKey) e.preventDefault();
    const name = 'key:' + e.code;
    if (e.repeat && page.holds(name, code)) page.repeat(name, code);
    else page.press(name, code, true);
  });
  addEventListener('keyup', (e) => {
    if (e.code === 'Pause') {
      e.preventDefault();
      pauseKey(LET_GO);
      return;
    }
    const code = keyCode(e);
    if (!code) return;
    if (!browserKeys.has(code)) e.preventDefault();
    page.release('key:' + e.code, code);
  });

  // ---- the screen kept awake while a game runs, where the browser can ----
  let wakeLock = null;
  function keepAwake() {
    if (!playing || document.hidden || wakeLock || !navigator.wakeLock) return;
    navigator.wakeLock.request('screen').then((lock) => {
      wakeLock = lock;
      lock.addEventListener('release', () => { wakeLock = null; });
      if (!playing) lock.release().catch(() => {});
    }, () => {});
  }
  document.addEventListener('visibilitychange', keepAwake);
  // A game begins and ends.
  page.start = () => {
    playing = true;
    keepAwake();
  };
  page.ended = () => {
    playing = false;
    page.showPointer(true);
    if (wakeLock) wakeLock.release().catch(() => {});
  };

  // ---- offline: the service worker keeps the site; a new version that
  // takes over before the game heard a key is loaded at once, else it
  // serves the next visit.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    const hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker && !page.heardKeys) location.reload();
    });
    addEventListener('load', () => { navigator.serviceWorker.register('sw.js').catch(() => {}); });
  }

})();
