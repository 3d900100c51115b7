// The player's comforts around the game, the same for every real backend:
// the platform keys (pause, mute, volume, full screen), the settings file
// that remembers mute, volume and full screen, the overlay a backend draws
// over the shown frame (never into the kit's page), and the window size that
// fits the screen. A backend takes the platform keys before the kit sees
// them: they never enter the key buffer or the key state, so the game (and a
// trace or recording of it) never learns of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/comfort/bindings.h"
#include "platform/comfort/pause_menu.h"

// ---- settings ----------------------------------------------------------------
// The settings' text is read from a file (settings_file.cpp) or, where there
// are no files (a browser), from a store of the system's own.
constexpr size_t kMostSettingsBytes = 16384;  // ours is under 2000
struct Settings {
  bool muted = false;
  int volume = 8;  // 1..kVolumeSteps (fsound.h)
  bool fullscreen = true;
  Bindings bindings = defaultBindings();  // the [keyboard] and [pad] sections
};
// $XDG_CONFIG_HOME/blueknight/settings.ini, else
// $HOME/.config/blueknight/settings.ini; on Windows blueknight\settings.ini
// in the roaming application data folder (%APPDATA%). A relative
// XDG_CONFIG_HOME is passed over; a relative HOME or application data
// folder, or none, gives an empty path: the settings are not kept, and
// `why` says why in words. In UTF-8, as every path here is.
std::string settingsPath(std::string* why = nullptr);
// Reads `path`. A missing, unreadable, too large or binary file gives the
// defaults and `warning` says why in one line; a line of the [blueknight]
// section that is not understood gives that section's defaults and one
// line; each bad line of the bindings one line (bindings.h), that action
// keeping its default. Lines are separated by '\n'; no trouble leaves
// `warning` empty.
Settings readSettings(const std::string& path, std::string& warning);
// The settings in `text`, read from `where` (named in the warning); garbled
// text gives the defaults and the warning, as readSettings does.
Settings parseSettings(const std::string& text, const std::string& where, std::string& warning);
// The file's text for `s`; readSettings reads it back as `s`.
std::string settingsText(const Settings& s);
// Writes `s` to `path` through a temporary file in the same folder and a
// rename (replaceFile: created exclusively under a new name, flushed to the
// disk; a link at `path` is written through, never replaced), so a reader
// only ever sees the old file or the new one; makes the folder when it is
// missing. False with `error` set when it cannot.
bool writeSettings(const std::string& path, const Settings& s, std::string& error);

// ---- the platform keys -------------------------------------------------------
// (PlatformKey is bindings.h's.) For a set-1 code, by today's keys: P, M, -
// and = (and the keypad's - and +), F11, F12; what the player's bindings
// make of a key is routeKey's (bindings.h).
PlatformKey platformKeyOf(int setOneCode);

// Where a system without a settings file (a browser) keeps the file's text
// instead. Plain functions, so that a store needs no state of its own.
struct SettingsStore {
  std::string (*where)();  // the place, for the warnings: "settings WHERE: ..."
  // The text (empty: the defaults), or false with `why`.
  bool (*load)(std::string& text, std::string& why);
  // False with `error` set when it cannot be kept.
  bool (*save)(const std::string& text, std::string& error);
};

// The comforts' state while a real backend runs.
// Loads the settings (one line on stderr when they cannot be had; the
// defaults are then saved in their place) and gives the mixer its volume and
// mute. From the file at settingsPath() (settings_file.cpp), or from `store`
// (nullptr: the defaults, kept nowhere).
void comfortStart();
void comfortStart(const SettingsStore* store);
const Settings& comfortSettings();
// Mute on or off, volume a step up or down: the mixer follows, the settings
// are saved and the overlay shows the level for a moment from `nowNs` (the
// backend's real clock).
void comfortToggleMute(int64_t nowNs);
void comfortStepVolume(int by, int64_t nowNs);
// A platform key pressed (`repeat`: the system's auto-repeat of a held one)
// at real time `nowNs`: mute (a fresh press) and the volume keys take
// effect here, and so does the screenshot (a fresh press of F12,
// screenshot.h). What is left to the backend comes back: a fresh press of the
// pause key (kPause), of F11 (kFullscreen), or the overlay changed (kOverlay).
enum class PlatformAsk { kNothing, kPause, kFullscreen, kOverlay };
PlatformAsk comfortPlatformKey(PlatformKey key, bool repeat, int64_t nowNs);
// Remembers the full-screen choice (saved when it changes).
void comfortSetFullscreen(bool on);
// The pause: the mixer holds every sound; the overlay says "PAUSED".
void comfortSetPaused(bool paused);
bool comfortPaused();
// The pause menu shown while paused (the display drives it).
PauseMenu& comfortMenu();

// ---- the overlay -------------------------------------------------------------
// Two short lines at the top of the overlay for a few seconds from real
// time `nowNs` (what the screenshot key did).
void comfortNotice(const std::string& title, const std::string& line, int64_t nowNs);
// True while something is drawn over the frame at real time `nowNs`.
bool comfortOverlayShown(int64_t nowNs);
// The real time after `nowNs` at which the overlay changes by itself (the
// level bar goes), or -1 when nothing on it will.
int64_t comfortOverlayChangesAt(int64_t nowNs);
// `page` (w x h, 0x00RRGGBB) with the overlay drawn over it into `out`;
// paused: the picture dimmed under the pause menu (pause_menu.h); the level bar
// after a volume or mute change.
void comfortCompose(const uint32_t* page, int w, int h, int64_t nowNs, std::vector<uint32_t>& out);

// ---- the window --------------------------------------------------------------
// The largest whole scale of w x h whose window, with decorations of
// decoW x decoH, fits a usable area of areaW x areaH; never below 1.
int fittingScale(int w, int h, int areaW, int areaH, int decoW, int decoH);
// A rectangle of the desktop, in the system's pixels.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};
// Which of `count` displays a window at `window` stands on, and so goes full
// screen on: the one it overlaps most (the first of a tie); overlapping
// none, the one nearest its middle; -1 when there are none.
int displayOfWindow(const ScreenRect& window, const ScreenRect* displays, int count);
// Where a window of w x h (its frame included) goes in a display's usable
// area: in its middle, its top left corner never outside the area.
ScreenRect centredIn(const ScreenRect& area, int w, int h);
