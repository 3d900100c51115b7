// The browser backend's side in JavaScript: each call hands over to the
// page's object Module.bk (index.html), which owns the canvas, the keyboard
// queue, Web Audio and the test hooks.
mergeInto(LibraryManager.library, {
  bkweb_set_mode: function (w, h) {
    Module['bk']['setMode'](w, h);
  },
  bkweb_present: function (rgba, w, h) {
    Module['bk']['present'](HEAPU8.subarray(rgba, rgba + w * h * 4), w, h);
  },
  // Sleeps `ms` (< 0: with no end of its own), or less when the page queues
  // an event for the game meanwhile (page.js).
  bkweb_sleep__deps: ['$Asyncify'],
  bkweb_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['bk']['sleep'](ms, wakeUp);
    });
  },
  bkweb_now_ms: function () {
    return performance.now();
  },
  bkweb_start_time: function (out) {
    var d = new Date();
    var parts = [d.getFullYear(), d.getMonth() + 1, d.getDate(),
                 d.getHours(), d.getMinutes(), d.getSeconds()];
    for (var i = 0; i < 6; i++) HEAP32[(out >> 2) + i] = parts[i];
  },
  bkweb_tracing: function () {
    return Module['bk']['tracing'] ? 1 : 0;
  },
  bkweb_take_key: function () {
    return Module['bk']['takeKey']();
  },
  bkweb_audio_open: function (rate) {
    return Module['bk']['audioOpen'](rate) ? 1 : 0;
  },
  bkweb_audio_queued: function () {
    return Module['bk']['audioQueued']();
  },
  bkweb_audio_push: function (frames, count) {
    Module['bk']['audioPush'](HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2));
  },
  bkweb_audio_close: function () {
    Module['bk']['audioClose']();
  },
  bkweb_audio_pause: function (paused) {
    Module['bk']['audioPause'](!!paused);
  },
  bkweb_audio_rest: function (resting) {
    Module['bk']['audioRest'](!!resting);
  },
  // The settings' text into `out` (room bytes): its length, 0 when nothing
  // is kept yet, -1 when it does not fit, -2 when there is no storage.
  bkweb_settings_load: function (out, room) {
    var text = Module['bk']['settingsLoad']();
    if (text === null) return -2;
    if (lengthBytesUTF8(text) + 1 > room) return -1;
    return stringToUTF8(text, out, room);
  },
  bkweb_settings_save: function (text) {
    return Module['bk']['settingsSave'](UTF8ToString(text)) ? 1 : 0;
  },
  // A file of `size` bytes offered as a download; 0 when it cannot be.
  bkweb_download: function (bytes, size, type) {
    return Module['bk']['download'](HEAPU8.slice(bytes, bytes + size), UTF8ToString(type)) ? 1 : 0;
  },
  bkweb_trace_line: function (line) {
    Module['bk']['traceLine'](UTF8ToString(line));
  },
  bkweb_record_line: function (line) {
    Module['bk']['recordLine'](UTF8ToString(line));
  },
  // A replay is watched in the viewer (on) or no longer (off).
  bkweb_viewing: function (on) {
    Module['bk']['viewing'](!!on);
  },
  bkweb_ended: function (code) {
    Module['bk']['ended'](code);
  },
  bkweb_fullscreen: function () {
    return document.fullscreenElement ? 1 : 0;
  },
  bkweb_show_pointer: function (shown) {
    Module['bk']['showPointer'](!!shown);
  },
});
