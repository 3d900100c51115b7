// The page's replays: a game kept in the page's storage, a recording the
// player opens (the menu's file picker, or a file dropped on the page) and a
// game shared by a link, each played as `blueknight --replay FILE` plays it.
//
// A replay starts with a fresh page: the recording waits in the session's
// storage (blueknight.replay) across a reload, and game.js hands it to the
// game as --replay FILE, a file in the program's own files. A link holds the
// recording in its fragment, as this build's own link reader (and the
// native game's, platform/session/sharelink.cpp) takes it:
//
//   #bk1.SIZE.CRC.DATA
//
// SIZE the recording's length in bytes (at most 4 MiB), CRC its CRC-32 in 8
// lowercase hex digits, DATA the recording packed by the browser's own
// CompressionStream (raw deflate) in base64url without padding. A link cut
// short, with a character changed or a bit flipped, or holding more than
// the bound, is refused with its reason; no game starts in its place.
'use strict';
(function () {
  const page = window.bkPage;
  const NEXT = 'blueknight.replay';  // the replay the next page plays
  const KEPT = 'blueknight.replays', KEPT_ITEM = 'blueknight.replay.';
  const MAX_BYTES = 4 << 20;         // the longest recording a link may hold
  // Packing never grows a recording by more than a few bytes in 16 KiB
  // (its stored blocks): a link longer than this is refused before anything
  // is unpacked.
  const MAX_DATA = Math.ceil((MAX_BYTES + (MAX_BYTES >> 12) + 64) * 4 / 3);

  // ---- the link ------------------------------------------------------------
  const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return ((c ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
  }
  function toBase64url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  // The reasons a link is refused: the native reader gives the same words.
  const WHY = {
    none: 'the link holds no game (a game\'s link has #bk1. and the game after it)',
    head: 'the link is damaged: its head is not a game\'s',
    chars: 'the link is damaged: it has a character that no game\'s link has',
    large: 'the link\'s game is too large: over 4194304 bytes',
    cut: 'the link is cut or damaged: its game does not unpack whole',
  };
  const refused = (why) => Object.assign(new Error(why), { refused: true });

  // The recording's bytes packed into a link's fragment (without the '#').
  async function packLink(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    const packed = new Uint8Array(await new Response(stream).arrayBuffer());
    return `bk1.${bytes.length}.${crc32(bytes)}.${toBase64url(packed)}`;
  }
  // A fragment's recording (its bytes), or an Error with `refused` and the
  // reason. Never unpacks more than the SIZE it states (nor that beyond the
  // bound).
  async function unpackLink(fragment) {
    const m = /^bk(\d+)\./.exec(fragment);
    if (!m) throw refused(WHY.none);
    if (m[1] !== '1') throw refused(`the link is of a newer version (bk${m[1].slice(0, 9)}) than this game reads (bk1)`);
    const parts = fragment.split('.');
    if (parts.length !== 4 || !/^(0|[1-9]\d{0,9})$/.test(parts[1]) || !/^[0-9a-f]{8}$/.test(parts[2]))
      throw refused(WHY.head);
    const size = Number(parts[1]), data = parts[3];
    if (size > MAX_BYTES || data.length > MAX_DATA) throw refused(WHY.large);
    if (!/^[A-Za-z0-9_-]*$/.test(data)) throw refused(WHY.chars);
    if (data.length % 4 === 1) throw refused(WHY.cut);
    const bin = atob(data.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((data.length + 3) % 4));
    const packed = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) packed[i] = bin.charCodeAt(i);
    const out = new Uint8Array(size);
    let got = 0;
    try {
      const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (got + value.length > size) {
          reader.cancel().catch(() => {});
          throw refused(WHY.cut);
        }
        out.set(value, got);
        got += value.length;
      }
    } catch (err) {
      throw err.refused ? err : refused(WHY.cut);
    }
    if (got !== size || crc32(out) !== parts[2]) throw refused(WHY.cut);
    return out;
  }
  // The page's address (without its query) with `fragment` as its own.
  const linkTo = (fragment) => location.origin + location.pathname + '#' + fragment;
  async function shareLink(text) { return linkTo(await packLink(new TextEncoder().encode(text))); }

  // ---- what the page plays next --------------------------------------------
  // A replay { name, bytes } for the page to play, { refused } with the
  // message for a link that cannot be played, or null for a game.
  async function launch() {
    const fragment = location.hash.slice(1);
    if (fragment) {
      try {
        return { name: 'the link', bytes: await unpackLink(fragment), link: true };
      } catch (err) {
        return { refused: 'This link\'s game cannot be played: ' + err.message + '.' };
      }
    }
    try {
      const next = sessionStorage.getItem(NEXT);
      if (next === null) return null;
      sessionStorage.removeItem(NEXT);
      const { name, text } = JSON.parse(next);
      return { name: String(name), bytes: new TextEncoder().encode(String(text)) };
    } catch (err) {
      return null;
    }
  }
  // Plays the recording `text` (named `name`) in a fresh page.
  function watch(name, text) {
    try {
      sessionStorage.setItem(NEXT, JSON.stringify({ name, text }));
    } catch (err) {
      showMessage('This recording cannot be played: the browser\'s storage refuses it (' + err.message + ').');
      return;
    }
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    location.reload();
  }
  // A new game, without the link or the replay of this page.
  function playGame() {
    history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    location.reload();
  }

  // ---- the menu: the kept games, a file to open, a link to share ------------
  const panel = document.getElementById('games');
  const list = document.getElementById('gamesList');
  const picker = document.getElementById('gamesFile');
  const shareBox = document.getElementById('shareBox');
  const shareText = document.getElementById('shareLink');
  const message = document.getElementById('gamesMessage');
  function showMessage(text) {
    message.textContent = text;
    message.hidden = !text;
  }
  function keptGames() {
    try {
      const names = JSON.parse(localStorage.getItem(KEPT) || '[]');
      return (Array.isArray(names) ? names : []).filter((n) => typeof n === 'string')
        .map((n) => [n, localStorage.getItem(KEPT_ITEM + n)]).filter(([, t]) => typeof t === 'string');
    } catch (err) {
      return [];
    }
  }
  // Shows the link to `text` in the share box, selected, and copies it
  // where the browser lets the page.
  async function share(text) {
    showMessage('');
    let link;
    try {
      link = await shareLink(text);
    } catch (err) {
      showMessage('This game cannot be made a link here: ' + err.message);
      return null;
    }
    shareText.value = link;
    shareBox.hidden = false;
    shareText.focus();
    shareText.select();
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).catch(() => {});
    return link;
  }
  function button(label, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', action);
    return b;
  }
  function fillList() {
    list.textContent = '';
    const games = keptGames().reverse();  // the newest first
    if (!games.length) {
      const li = document.createElement('li');
      li.textContent = 'No game is kept yet.';
      list.appendChild(li);
    }
    for (const [name, text] of games) {
      const li = document.createElement('li');
      const label = document.createElement('span');
      label.textContent = name.replace(/^(\d{4}-\d\d-\d\d)_(\d\d)-(\d\d)-(\d\d)/, '$1 $2:$3:$4');
      const save = document.createElement('a');
      save.textContent = 'Save';
      save.download = name + '.keys';
      save.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      li.append(label, button('Watch', () => watch(name + '.keys', text)),
                button('Share', () => share(text)), save);
      li.dataset.game = name;
      list.appendChild(li);
    }
  }
  let open = false;
  function showPanel(want) {
    open = want;
    panel.hidden = !want;
    if (want) {
      page.releaseAll();  // the game pauses while the menu is open
      showMessage('');
      shareBox.hidden = true;
      fillList();
      document.getElementById('gamesClose').focus();
    } else {
      document.activeElement && document.activeElement.blur && document.activeElement.blur();
    }
  }
  document.getElementById('gamesButton').addEventListener('click', (e) => {
    e.currentTarget.blur();
    showPanel(!open);
  });
  document.getElementById('gamesClose').addEventListener('click', () => showPanel(false));
  document.getElementById('gamesOpen').addEventListener('click', () => picker.click());
  // The menu's keys are its own: none reaches the game while it is open.
  addEventListener('keydown', (e) => {
    if (!open) return;
    e.stopImmediatePropagation();
    if (e.key === 'Escape') showPanel(false);
  }, true);
  addEventListener('keyup', (e) => { if (open) e.stopImmediatePropagation(); }, true);

  // A recording from a file: read whole (within the native reader's bound),
  // then played in a fresh page.
  const MAX_FILE = 128 << 20;
  function openFile(file) {
    if (!file) return;
    if (file.size > MAX_FILE) {
      showPanel(true);
      showMessage(`'${file.name}' cannot be played: it is larger than a recording can be (128 MiB)`);
      return;
    }
    file.text().then((text) => watch(file.name.replace(/[/\\]/g, '_') || 'recording.keys', text),
                     (err) => { showPanel(true); showMessage(`'${file.name}' cannot be read: ${err.message}`); });
  }
  picker.addEventListener('change', () => {
    openFile(picker.files[0]);
    picker.value = '';
  });
  addEventListener('dragover', (e) => {
    if (e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files')) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  });
  addEventListener('drop', (e) => {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    openFile(e.dataTransfer.files[0]);
  });

  // A new link typed over this page's plays too.
  addEventListener('hashchange', () => { if (location.hash.length > 1) location.reload(); });

  page.replays = { launch, watch, share, playGame, packLink, unpackLink, linkTo, showPanel };
})();
