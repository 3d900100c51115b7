// The touch controls: a d-pad and the game's buttons, drawn by the page in
// the bars beside or below the picture (index.html leaves them the room).
// Shown where the primary pointer is coarse or once a touch arrives, hidden
// again by a key of a real keyboard or a pad's button. Their size (small,
// medium, large) and a left-handed layout (the buttons left, the d-pad
// right) are the player's, chosen in their menu and kept in local storage
// with the picture's scale.
//
// Every control holds the key it stands for through the page's holders, as
// a key of the keyboard does: the game hears the same press, repeats and
// release, and the recording has them as keys. A finger may slide from one
// control to another (on the d-pad between directions, the corners pressing
// two); a finger that leaves a control lets go of it; a lost touch lets go
// of everything. A held control repeats by the key feed's rule, which the
// game hands over (page_rules.cpp).
'use strict';
(function () {
  const page = window.bkPage;
  const K = page.KEYS;
  const root = document.getElementById('controls');
  const SVG = 'http://www.w3.org/2000/svg';

  // Symbols in a 24-unit square: strokes, or "solid" shapes.
  const arrow = '<path class="solid" d="M12 5 20 17H4z"/>';
  const SYMBOLS = {
    up: arrow,
    down: '<g transform="rotate(180 12 12)">' + arrow + '</g>',
    left: '<g transform="rotate(-90 12 12)">' + arrow + '</g>',
    right: '<g transform="rotate(90 12 12)">' + arrow + '</g>',
    gun: '<path class="solid" d="M2 8h17v2h2v3h-9l-1.5 2H9l-1 5H4l1.5-7H2z"/>',
    sword: '<path d="M20 4 9 15M17 4h3v3M6 12l6 6M7.5 16.5 4 20"/>',
    fire: '<circle class="solid" cx="12" cy="12" r="4.5"/><circle cx="12" cy="12" r="9"/>',
    esc: '<text class="solid" x="12" y="15.5" text-anchor="middle" font-size="9" font-family="monospace" font-weight="bold">ESC</text>',
    enter: '<path d="M19 5v8H6M10 9l-4 4 4 4"/>',
    menu: '<path d="M4 7h16M4 12h16M4 17h16"/>',
    close: '<path d="M7 7l10 10M17 7 7 17"/>',
    quit: '<path d="M12 3v8M7 6.3a8 8 0 1 0 10 0"/>',
    pause: '<path class="solid" d="M6 5h4v14H6zM14 5h4v14h-4z"/>',
    mute: '<path class="solid" d="M3 9h4l5-4v14l-5-4H3z"/><path d="M15 9l6 6M21 9l-6 6"/>',
    full: '<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5"/>',
    controls: '<rect x="2" y="7" width="20" height="11" rx="2"/><path d="M6 11h2M6 14h2M11 11h2M16 11h2M10 14h6"/>',
  };

  function makeButton(id, label, symbol, cls) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'touch-' + id;
    b.tabIndex = -1;  // Space and Enter belong to the game, never to a focused button
    b.setAttribute('aria-label', label);
    if (cls) b.className = cls;
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    svg.innerHTML = SYMBOLS[symbol];
    b.appendChild(svg);
    root.appendChild(b);
    return b;
  }

  // The d-pad's four arrows, and the buttons: [id, label, symbol, key, slot]
  // with slot [column, row] in the buttons' block (row 0 the small row).
  const base = document.createElement('div');
  base.className = 'padbase';
  root.appendChild(base);
  const pad = {
    up: { el: makeButton('up', 'Up', 'up', 'pad'), code: K.ArrowUp },
    down: { el: makeButton('down', 'Down', 'down', 'pad'), code: K.ArrowDown },
    left: { el: makeButton('left', 'Left', 'left', 'pad'), code: K.ArrowLeft },
    right: { el: makeButton('right', 'Right', 'right', 'pad'), code: K.ArrowRight },
  };
  const keys = [
    ['esc', 'Escape: end the game', 'esc', K.Escape, [0, 0], 'small'],
    ['enter', 'Enter: go on', 'enter', K.Enter, [1, 0], 'small'],
    ['gun', 'Gun (W)', 'gun', K.KeyW, [0, 1]],
    ['sword', 'Sword (K)', 'sword', K.KeyK, [1, 1]],
    ['fire', 'Fire (Space)', 'fire', K.Space, [2, 1]],
  ].map(([id, label, symbol, code, slot, cls]) => ({ el: makeButton(id, label, symbol, cls), code, slot }));
  // Behind the menu button: the rarely wanted, so that they are not hit by accident.
  // They are the page's own buttons: a touch on them does not end a pause.
  const menuButton = { el: makeButton('menu', 'Menu', 'menu', 'small'), slot: [2, 0] };
  const menu = [
    // Quit ends the game at any moment as closing the window does (its
    // recording kept and offered); the game hears no key of it.
    ['quit', 'Quit', 'quit', [0, 0], () => page.quit()],
    ['pause', 'Pause', 'pause', [0, 1], () => page.pause()],
    ['mute', 'Mute (M)', 'mute', [1, 1], () => page.tap(K.KeyM)],
    ['full', 'Full screen', 'full', [2, 1], () => page.toggleFullscreen()],
    ['controls', 'Controls', 'controls', [1, 0], () => page.controls()],
  ].map(([id, label, symbol, slot, act]) => ({ el: makeButton(id, label, symbol, 'small'), slot, act }));
  // The settings, in the d-pad's place while the menu is open: each tap the
  // next choice; the menu stays open.
  const SETTINGS_ITEM = 'blueknight.touch';
  const SIZES = { small: 0.8, medium: 1, large: 1.25 };
  const prefs = { size: 'medium', left: false };
  try {
    const kept = JSON.parse(localStorage.getItem(SETTINGS_ITEM) || '{}');
    if (kept && SIZES[kept.size]) prefs.size = kept.size;
    if (kept && typeof kept.left === 'boolean') prefs.left = kept.left;
  } catch (err) {}
  function keepPrefs() {
    try { localStorage.setItem(SETTINGS_ITEM, JSON.stringify(prefs)); } catch (err) {}
  }
  function textButton(id, act) {
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'touch-' + id;
    b.tabIndex = -1;
    b.className = 'setting';
    root.appendChild(b);
    return { el: b, act };
  }
  const sizeNames = Object.keys(SIZES);
  const settings = [
    textButton('size', () => {
      prefs.size = sizeNames[(sizeNames.indexOf(prefs.size) + 1) % sizeNames.length];
      keepPrefs();
    }),
    textButton('hand', () => {
      prefs.left = !prefs.left;
      keepPrefs();
    }),
    // The picture: whole pixels or the sharp scale that fills more (the
    // rule's choice until the player makes one).
    textButton('scale', () => page.setScaleChoice(shownScale() === 'sharp' ? 1 : 2)),
  ];
  const shownScale = () => {
    const l = page.lastLayout();
    return l && !l.fit.whole ? 'sharp' : 'whole';
  };
  function labelSettings() {
    const label = (b, text, what) => {
      b.el.textContent = text;
      b.el.setAttribute('aria-label', what + ': ' + text);
    };
    label(settings[0], 'Size: ' + prefs.size, 'The controls\' size');
    label(settings[1], prefs.left ? 'Left hand' : 'Right hand', 'The layout');
    label(settings[2], shownScale() === 'sharp' ? 'Fill: sharp' : 'Whole pixels', 'The picture');
    // Offered where the sharp scale would show the picture larger.
    const l = page.lastLayout();
    settings[2].el.hidden = !menuOpen || !(l && l.fit.sharpIsLarger);
  }
  for (const b of [menuButton, ...menu, ...settings]) b.el.dataset.pageButton = '';

  let menuOpen = false;
  function showMenu(open) {
    menuOpen = open;
    menuButton.el.innerHTML = '';
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    svg.innerHTML = SYMBOLS[open ? 'close' : 'menu'];
    menuButton.el.appendChild(svg);
    menuButton.el.setAttribute('aria-label', open ? 'Close the menu' : 'Menu');
    menuButton.el.setAttribute('aria-expanded', String(open));
    for (const k of keys) k.el.hidden = open;
    for (const c of Object.values(pad)) c.el.hidden = open;
    base.hidden = open;
    for (const m of [...menu, ...settings]) m.el.hidden = !open;
    labelSettings();
    if (open) {  // the controls give way to the menu: fingers on them let go
      for (const [id] of [...fingers]) move(id, []);
      shade();
    }
  }

  // ---- the geometry, in CSS pixels ----------------------------------------
  let geo = null;  // the last layout: cell, gap, the blocks' places
  function sizes(w, h) {
    const f = SIZES[prefs.size];
    const cell = Math.max(44, Math.round(f * Math.max(52, Math.min(76, Math.round(Math.min(w, h) / 7.5)))));
    const gap = f < 1 ? 8 : 10, margin = 8, small = Math.max(f < 1 ? 36 : 44, Math.round(cell * 0.75));
    return { cell, gap, margin, small, pad: { w: 3 * cell, h: 3 * cell },
             keys: { w: 3 * cell + 2 * gap, h: small + gap + cell } };
  }
  page.controlsRoom = (w, h) => {
    if (root.hidden) return null;
    const s = sizes(w, h);
    return { side: Math.max(s.pad.w, s.keys.w) + 2 * s.margin,
             below: Math.max(s.pad.h, s.keys.h) + 2 * s.margin };
  };
  function place(el, x, y, w, h) {
    el.style.left = x + 'px';
    el.style.top = y + 'px';
    el.style.width = w + 'px';
    el.style.height = h + 'px';
  }
  page.hooks.layout.push((v) => {
    if (root.hidden) return;
    const s = sizes(v.width, v.height);
    const p = v.picture;
    // The safe area's corner: nothing goes under a notch.
    const ox = v.inset.left, oy = v.inset.top;
    // The d-pad on the left and the buttons on the right, or for the left
    // hand the other way round.
    let leftAt, rightAt;
    const leftW = prefs.left ? s.keys.w : s.pad.w, rightW = prefs.left ? s.pad.w : s.keys.w;
    const leftH = prefs.left ? s.keys.h : s.pad.h, rightH = prefs.left ? s.pad.h : s.keys.h;
    if (v.beside) {
      // Each block in the middle of its bar, a little below half height.
      const bar = p.left - ox;
      const y = (bh) => Math.round(oy + (v.height - bh) * 0.6);
      leftAt = [Math.round(ox + (bar - leftW) / 2), y(leftH)];
      rightAt = [Math.round(p.left + p.width + (bar - rightW) / 2), y(rightH)];
    } else {
      // Below the picture: one block at each edge.
      const top = p.top + p.height + s.margin, room = oy + v.height - s.margin - top;
      const y = (bh) => Math.round(top + Math.max(0, (room - bh) / 2));
      leftAt = [ox + s.margin, y(leftH)];
      rightAt = [ox + v.width - s.margin - rightW, y(rightH)];
    }
    const padAt = prefs.left ? rightAt : leftAt, keysAt = prefs.left ? leftAt : rightAt;
    const c = s.cell;
    place(base, padAt[0], padAt[1], 3 * c, 3 * c);
    place(pad.up.el, padAt[0] + c, padAt[1], c, c);
    place(pad.left.el, padAt[0], padAt[1] + c, c, c);
    place(pad.right.el, padAt[0] + 2 * c, padAt[1] + c, c, c);
    place(pad.down.el, padAt[0] + c, padAt[1] + 2 * c, c, c);
    const slot = (item) => {
      const [col, row] = item.slot;
      place(item.el, keysAt[0] + col * (c + s.gap), keysAt[1] + (row ? s.small + s.gap : 0),
            c, row ? c : s.small);
    };
    keys.forEach(slot);
    menu.forEach(slot);
    slot(menuButton);
    const rowH = Math.round((3 * c - 2 * s.gap) / 3);
    settings.forEach((item, i) => place(item.el, padAt[0], padAt[1] + i * (rowH + s.gap), 3 * c, rowH));
    labelSettings();
    geo = { s, pad: { x: padAt[0], y: padAt[1] } };
  });

  // ---- touches --------------------------------------------------------------
  const REPEAT = {};  // the game's own rule; nothing is pressed before it runs
  page.ready.then((m) => {
    REPEAT.delay = m._bkweb_key_repeat(0);
    REPEAT.interval = m._bkweb_key_repeat(1);
  });

  // What a finger at (x, y) holds: the d-pad's directions by the angle from
  // its middle (the corners two), or a button; the controls reach a little
  // beyond what is drawn, so that a sliding thumb does not slip off.
  function under(x, y) {
    if (!geo) return [];
    const c = geo.s.cell;
    const cx = geo.pad.x + 1.5 * c, cy = geo.pad.y + 1.5 * c;
    const dx = x - cx, dy = y - cy;
    if (!base.hidden && Math.abs(dx) < 2 * c && Math.abs(dy) < 2 * c) {
      if (dx * dx + dy * dy < (0.3 * c) ** 2) return [];
      const out = [];
      const t = Math.tan(Math.PI / 8);  // eight equal sectors
      if (Math.abs(dy) > t * Math.abs(dx)) out.push(dy < 0 ? pad.up : pad.down);
      if (Math.abs(dx) > t * Math.abs(dy)) out.push(dx < 0 ? pad.left : pad.right);
      return out;
    }
    const slack = geo.s.gap / 2;
    for (const k of keys) {
      const r = k.el.getBoundingClientRect();
      if (!k.el.hidden && x >= r.left - slack && x < r.right + slack && y >= r.top - slack &&
          y < r.bottom + slack) return [k];
    }
    return [];
  }

  const fingers = new Map();  // touch identifier -> the controls it holds
  const timers = new Map();   // "identifier code" -> the repeat's timer
  function hold(id, control) {
    const name = 't' + id;
    page.press(name, control.code);
    const key = id + ' ' + control.code;
    const again = () => {
      page.repeat(name, control.code);
      timers.set(key, setTimeout(again, REPEAT.interval));
    };
    timers.set(key, setTimeout(again, REPEAT.delay));
  }
  function letGo(id, control) {
    page.release('t' + id, control.code);
    const key = id + ' ' + control.code;
    clearTimeout(timers.get(key));
    timers.delete(key);
  }
  function shade() {
    const down = new Set();
    for (const held of fingers.values()) for (const c of held) down.add(c.el);
    for (const c of [...Object.values(pad), ...keys]) c.el.classList.toggle('down', down.has(c.el));
  }
  function move(id, now) {
    const before = fingers.get(id) || [];
    for (const c of before) if (!now.includes(c)) letGo(id, c);
    for (const c of now) if (!before.includes(c)) hold(id, c);
    if (now.length) fingers.set(id, now);
    else fingers.delete(id);
  }
  function releaseTouches() {
    for (const [id, held] of fingers) for (const c of held) letGo(id, c);
    fingers.clear();
    shade();
  }
  // The page let go of everything (a lost focus, a hidden page): so do the
  // fingers, until they touch anew.
  const lost = new Set();
  page.hooks.releaseAll.push(() => {
    for (const id of fingers.keys()) lost.add(id);
    releaseTouches();
  });

  // The menu's buttons act when a finger lifts where it came down.
  const menuTouch = new Map();   // touch identifier -> the menu's button it came down on
  const tracked = new Set();     // touches that came down on the game's controls
  const menuEls = () => [menuButton.el, ...menu.map((m) => m.el), ...settings.map((m) => m.el)];
  function onTouch(e) {
    if (root.hidden) return;
    let ours = false;
    for (const t of e.changedTouches) {
      const id = t.identifier, end = e.type === 'touchend' || e.type === 'touchcancel';
      if (e.type === 'touchstart') {
        lost.delete(id);
        const el = t.target instanceof Element && t.target.closest('button');
        if (el && menuEls().includes(el)) {
          menuTouch.set(id, el);
          ours = true;
          continue;
        }
        if ((el && root.contains(el)) || under(t.clientX, t.clientY).length) tracked.add(id);
      }
      if (menuTouch.has(id)) {
        ours = true;
        if (e.type === 'touchend') menuTap(id, t);
        if (end) menuTouch.delete(id);
        continue;
      }
      if (!tracked.has(id)) continue;
      ours = true;
      if (end) tracked.delete(id);
      if (lost.has(id)) {
        if (end) lost.delete(id);
        continue;
      }
      move(id, end ? [] : under(t.clientX, t.clientY));
    }
    if (ours && e.cancelable) e.preventDefault();  // no mouse events, no click: the touch is the control's
    if (e.type === 'touchcancel') releaseTouches();  // a lost touch: everything
    shade();
  }
  function menuTap(id, t) {
    const el = menuTouch.get(id);
    const r = el.getBoundingClientRect();
    if (t.clientX >= r.left && t.clientX < r.right && t.clientY >= r.top && t.clientY < r.bottom) activate(el);
  }
  // The menu button opens and shuts the menu; the menu's others act and shut it.
  function activate(el) {
    if (el === menuButton.el) return showMenu(!menuOpen);
    const m = menu.find((item) => item.el === el);
    if (m) {
      m.act();
      showMenu(false);
    }
    const setting = settings.find((item) => item.el === el);
    if (setting) {
      setting.act();
      page.layout();
      labelSettings();
    }
  }
  for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
    document.addEventListener(type, onTouch, { passive: false });
  // A click (a mouse, or an assistive tool): a tap of the control.
  root.addEventListener('click', (e) => {
    const el = e.target.closest('button');
    if (!el) return;
    const k = [...Object.values(pad), ...keys].find((c) => c.el === el);
    if (k) {
      page.press('click', k.code);
      page.release('click', k.code);
    } else {
      activate(el);
    }
  });

  // ---- shown and hidden ------------------------------------------------------
  function show(on) {
    if (root.hidden === !on) return;
    root.hidden = !on;
    document.getElementById('full').hidden = on;  // the menu has its own
    if (!on) {
      releaseTouches();
      showMenu(false);
    }
    page.layout();
  }
  page.touching = () => !root.hidden;
  const coarse = window.matchMedia ? matchMedia('(pointer: coarse)') : null;
  addEventListener('touchstart', () => show(true), { capture: true, passive: true });
  page.hooks.keyboard.push((e) => { if (e.isTrusted) show(false); });
  page.hooks.pad.push(() => show(false));
  if (coarse) coarse.addEventListener('change', () => { if (coarse.matches) show(true); });
  showMenu(false);
  show(!!(coarse && coarse.matches));
})();
