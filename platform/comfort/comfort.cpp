// The player's comforts: the settings' text, the platform keys' effects, the
// overlay over the shown frame and the window that fits. The settings file
// itself is settings_file.cpp's (a browser has none).
#include "platform/comfort/comfort.h"

#include <algorithm>
#include <cstdio>

#include "platform/backend.h"
#include "platform/comfort/gamepad.h"
#include "platform/comfort/canvas.h"
#include "platform/comfort/screenshot.h"
#include "platform/comfort/viewer.h"
#include "platform/sound/fsound.h"

namespace {

constexpr int64_t kLevelShownNs = 1500 * kNsPerMs;
constexpr int64_t kNoticeShownNs = 3000 * kNsPerMs;

struct Comfort {
  Settings settings;
  const SettingsStore* store = nullptr;
  bool paused = false;
  int64_t levelUntilNs = INT64_MIN;  // the level bar shows until then
  bool warnedSave = false;
  std::string noticeTitle, noticeLine;  // shown until noticeUntilNs
  int64_t noticeUntilNs = INT64_MIN;
  PauseMenu menu;  // shown while paused
};
Comfort g_comfort;

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool parseFlag(const std::string& v, bool& out) {
  if (v == "1" || v == "on" || v == "yes" || v == "true") return out = true, true;
  if (v == "0" || v == "off" || v == "no" || v == "false") return out = false, true;
  return false;
}

void save() {
  std::string error;
  if (g_comfort.store && !g_comfort.store->save(settingsText(g_comfort.settings), error) &&
      !g_comfort.warnedSave) {
    std::fprintf(stderr, "blueknight: cannot save the settings: %s\n", error.c_str());
    g_comfort.warnedSave = true;  // once a run is enough
  }
}

void showLevel(int64_t nowNs) { g_comfort.levelUntilNs = nowNs + kLevelShownNs; }

// ---- drawing the overlay -------------------------------------------------------
uint32_t dim(uint32_t p) { return (p >> 2) & 0x3F3F3F; }  // a quarter of the light

void drawLevel(Canvas& c) {
  const Settings& s = g_comfort.settings;
  const int steps = kVolumeSteps, cell = 6;
  const int boxW = 8 * 6 + 4 + steps * (cell + 2) + 8, boxH = 16;
  const int x0 = (c.w - boxW) / 2, y0 = c.h - boxH - 6;
  c.box(x0, y0, x0 + boxW - 1, y0 + boxH - 1, 0x101018);
  c.text(s.muted ? "MUTED " : "VOLUME", x0 + 4, y0 + 4, 1, s.muted ? 0xFF8080 : 0xFFFFFF);
  for (int i = 0; i < steps; ++i) {
    const int x = x0 + 4 + 8 * 6 + 4 + i * (cell + 2);
    const bool lit = !s.muted && i < s.volume;
    c.box(x, y0 + 4, x + cell - 1, y0 + 11, lit ? 0x60C0FF : 0x404050);
  }
}

// The replay viewer's line at the bottom left, its keys above it while paused.
void drawViewer(Canvas& c, const std::string& line) {
  const std::string hint = viewerOverlayHint();
  const int rows = hint.empty() ? 1 : 2;
  const int boxW = 8 * int(std::max(line.size(), hint.size())) + 8, boxH = 10 * rows + 4;
  const int x0 = 4, y0 = c.h - boxH - 4;
  c.box(x0, y0, x0 + boxW - 1, y0 + boxH - 1, 0x101018);
  if (!hint.empty()) c.text(hint.c_str(), x0 + 4, y0 + 3, 1, 0xB0B0C0);
  c.text(line.c_str(), x0 + 4, y0 + boxH - 11, 1, 0xFFFFFF);
}

void drawNotice(Canvas& c, int y0) {
  const std::string& a = g_comfort.noticeTitle;
  const std::string& b = g_comfort.noticeLine;
  const int boxW = 8 * int(std::max(a.size(), b.size())) + 8, boxH = 26;
  const int x0 = (c.w - boxW) / 2;
  c.box(x0, y0, x0 + boxW - 1, y0 + boxH - 1, 0x101018);
  c.text(a.c_str(), (c.w - 8 * int(a.size())) / 2, y0 + 4, 1, 0x80FF80);
  c.text(b.c_str(), (c.w - 8 * int(b.size())) / 2, y0 + 14, 1, 0xFFFFFF);
}

}  // namespace

// ---- settings -------------------------------------------------------------------

namespace {

// A text file of ours holds no control characters but tabs and line ends.
bool looksLikeText(const std::string& text) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 && c != '\n' && c != '\r' && c != '\t') return false;
    if (u == 127) return false;
  }
  return true;
}

// The warnings in one text, a line each; past the first few, how many more.
std::string joined(const std::vector<std::string>& lines, const std::string& where) {
  constexpr size_t kMostShown = 12;
  std::string out;
  for (size_t i = 0; i < lines.size() && i < kMostShown; ++i) out += (i ? "\n" : "") + lines[i];
  if (lines.size() > kMostShown)
    out += "\nsettings " + where + ": " + std::to_string(lines.size() - kMostShown) +
           " more lines like these";
  return out;
}

}  // namespace

Settings parseSettings(const std::string& text, const std::string& where, std::string& warning) {
  warning.clear();
  const Settings defaults;
  if (text.size() > kMostSettingsBytes) {
    warning = "settings " + where + ": too large: using the defaults";
    return defaults;
  }
  if (!looksLikeText(text)) {
    warning = "settings " + where + ": not a text file: using the defaults";
    return defaults;
  }
  Settings s;
  std::vector<std::string> warnings;
  std::vector<BindingLine> bindingLines;
  enum class Section { kMain, kKeyboard, kPad, kUnknown } section = Section::kMain;
  bool mainBroken = false;  // a bad line there: that section's defaults
  size_t lineNo = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::string at_line = "settings " + where + ": line " + std::to_string(lineNo);
    if (line[0] == '[') {
      const std::string name = line.back() == ']' ? trim(line.substr(1, line.size() - 2)) : "";
      section = name == "blueknight" ? Section::kMain
                : name == "keyboard" ? Section::kKeyboard
                : name == "pad"      ? Section::kPad
                                     : Section::kUnknown;
      if (section == Section::kUnknown)
        warnings.push_back(at_line + ": no such section: its lines are passed over");
      continue;
    }
    if (section == Section::kUnknown) continue;
    const size_t eq = line.find('=');
    if (section != Section::kMain) {
      if (eq == std::string::npos) {
        warnings.push_back(at_line + " is not understood: it is passed over");
        continue;
      }
      bindingLines.push_back(BindingLine{section == Section::kPad, trim(line.substr(0, eq)),
                                         trim(line.substr(eq + 1)), lineNo});
      continue;
    }
    if (mainBroken) continue;
    bool ok = eq != std::string::npos;
    if (ok) {
      const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
      if (key == "mute") {
        ok = parseFlag(value, s.muted);
      } else if (key == "fullscreen") {
        ok = parseFlag(value, s.fullscreen);
      } else if (key == "volume") {
        ok = value.size() == 1 && value[0] >= '1' && value[0] <= char('0' + kVolumeSteps);
        if (ok) s.volume = value[0] - '0';
      } else {
        ok = false;
      }
    }
    if (!ok) {
      warnings.push_back(at_line + " is not understood: using the defaults");
      mainBroken = true;
      s.muted = defaults.muted;
      s.volume = defaults.volume;
      s.fullscreen = defaults.fullscreen;
    }
  }
  s.bindings = bindingsOfLines(bindingLines, where, warnings);
  warning = joined(warnings, where);
  return s;
}

std::string settingsText(const Settings& s) {
  // clang-format off
  return "# Blue Knight remembers these between runs.\n"
         "[blueknight]\n"
         "mute = " + std::string(s.muted ? "1" : "0") + "\n" +
         "volume = " + std::to_string(s.volume) + "\n" +
         "fullscreen = " + (s.fullscreen ? "1" : "0") + "\n" +
         "\n"
         "# Your keys and pad buttons: one or two keys for each, any buttons,\n"
         "# separated by commas (nothing after '=': none).\n" +
         bindingsText(s.bindings);
  // clang-format on
}

// ---- the platform keys ------------------------------------------------------------

PlatformKey platformKeyOf(int code) {
  // clang-format off
  switch (code) {
    case 25: return PlatformKey::kPause;                 // P
    case 50: return PlatformKey::kMute;                  // M
    case 12: case 74: return PlatformKey::kVolumeDown;   // -, keypad -
    case 13: case 78: return PlatformKey::kVolumeUp;     // =, keypad +
    case 87: return PlatformKey::kFullscreen;            // F11
    case 88: return PlatformKey::kScreenshot;            // F12
    default: return PlatformKey::kNone;
  }
  // clang-format on
}

void comfortStart(const SettingsStore* store) {
  g_comfort = Comfort{};
  g_comfort.store = store;
  std::string warning;
  if (store) {
    std::string text, why;
    if (store->load(text, why)) {
      g_comfort.settings = parseSettings(text, store->where(), warning);
    } else {
      warning = "settings " + store->where() + ": " + why + ": using the defaults";
    }
  }
  if (!warning.empty()) {
    for (size_t at = 0; at < warning.size();) {
      size_t end = warning.find('\n', at);
      if (end == std::string::npos) end = warning.size();
      std::fprintf(stderr, "blueknight: %s\n", warning.substr(at, end - at).c_str());
      at = end + 1;
    }
    save();  // the defaults in place of what could not be read: warned once
  }
  fsoundSetVolume(g_comfort.settings.volume);
  fsoundSetMuted(g_comfort.settings.muted);
  fsoundSetPaused(false);
}

const Settings& comfortSettings() { return g_comfort.settings; }

const Bindings& comfortBindings() { return g_comfort.settings.bindings; }

bool comfortSetBindings(const Bindings& b, std::string& error) {
  padReleaseAll();  // what a pad holds was held under the old ones
  g_comfort.settings.bindings = b;
  error.clear();
  return !g_comfort.store || g_comfort.store->save(settingsText(g_comfort.settings), error);
}

void comfortToggleMute(int64_t nowNs) {
  g_comfort.settings.muted = !g_comfort.settings.muted;
  fsoundSetMuted(g_comfort.settings.muted);
  showLevel(nowNs);
  save();
}

void comfortStepVolume(int by, int64_t nowNs) {
  Settings& s = g_comfort.settings;
  s.volume = std::clamp(s.volume + by, 1, kVolumeSteps);
  s.muted = false;  // a volume key is meant to be heard
  fsoundSetVolume(s.volume);
  fsoundSetMuted(false);
  showLevel(nowNs);
  save();
}

PlatformAsk comfortPlatformKey(PlatformKey key, bool repeat, int64_t nowNs) {
  switch (key) {
    case PlatformKey::kPause:
      return repeat ? PlatformAsk::kNothing : PlatformAsk::kPause;
    case PlatformKey::kMute:
      if (repeat) return PlatformAsk::kNothing;
      comfortToggleMute(nowNs);
      return PlatformAsk::kOverlay;
    case PlatformKey::kVolumeDown:
    case PlatformKey::kVolumeUp:
      comfortStepVolume(key == PlatformKey::kVolumeUp ? 1 : -1, nowNs);
      return PlatformAsk::kOverlay;
    case PlatformKey::kFullscreen:
      return repeat ? PlatformAsk::kNothing : PlatformAsk::kFullscreen;
    case PlatformKey::kScreenshot:
      if (repeat) return PlatformAsk::kNothing;
      {
        const ScreenshotNotice notice = takeScreenshot();
        comfortNotice(notice.title, notice.line, nowNs);
      }
      return PlatformAsk::kOverlay;
    case PlatformKey::kNone:
      break;
  }
  return PlatformAsk::kNothing;
}

void comfortSetFullscreen(bool on) {
  if (g_comfort.settings.fullscreen == on) return;
  g_comfort.settings.fullscreen = on;
  save();
}

void comfortSetPaused(bool paused) {
  g_comfort.paused = paused;
  fsoundSetPaused(paused);
}

bool comfortPaused() { return g_comfort.paused; }

PauseMenu& comfortMenu() { return g_comfort.menu; }

// ---- the overlay ------------------------------------------------------------------

void comfortNotice(const std::string& title, const std::string& line, int64_t nowNs) {
  g_comfort.noticeTitle = title;
  g_comfort.noticeLine = line;
  g_comfort.noticeUntilNs = nowNs + kNoticeShownNs;
}

bool comfortOverlayShown(int64_t nowNs) {
  return g_comfort.paused || nowNs < g_comfort.levelUntilNs || nowNs < g_comfort.noticeUntilNs ||
         !viewerOverlayLine(nowNs).empty();
}

int64_t comfortOverlayChangesAt(int64_t nowNs) {
  int64_t at = -1;
  for (const int64_t until :
       {g_comfort.levelUntilNs, g_comfort.noticeUntilNs, viewerOverlayChangesAt(nowNs)})
    if (nowNs < until && (at < 0 || until < at)) at = until;
  return at;
}

void comfortCompose(const uint32_t* page, int w, int h, int64_t nowNs, std::vector<uint32_t>& out) {
  const size_t n = size_t(w) * size_t(h);
  out.assign(page, page + n);
  Canvas c{out.data(), w, h};
  if (g_comfort.paused) {
    for (uint32_t& p : out) p = dim(p);
    // The pause's own key and button, by the player's bindings, for its words.
    const auto first = [](const std::string& names) { return names.substr(0, names.find(',')); };
    const Bindings& b = comfortBindings();
    const MenuView view{g_comfort.settings.muted, g_comfort.settings.volume,
                        first(keysText(b, Action::kPause)), first(padText(b, Action::kPause))};
    drawPauseMenu(g_comfort.menu, view, out.data(), w, h);
  }
  if (const std::string line = viewerOverlayLine(nowNs); !line.empty()) drawViewer(c, line);
  if (nowNs < g_comfort.levelUntilNs) drawLevel(c);
  if (nowNs < g_comfort.noticeUntilNs) drawNotice(c, 6);
}

int fittingScale(int w, int h, int areaW, int areaH, int decoW, int decoH) {
  if (w <= 0 || h <= 0) return 1;
  const int sx = (areaW - std::max(decoW, 0)) / w, sy = (areaH - std::max(decoH, 0)) / h;
  return std::max(1, std::min(sx, sy));
}

namespace {
int64_t overlap(int a, int aw, int b, int bw) {
  return std::max<int64_t>(0, int64_t(std::min(a + aw, b + bw)) - std::max(a, b));
}
// How far a point is from a rectangle, squared (0 inside).
int64_t distanceSquared(int64_t px, int64_t py, const ScreenRect& r) {
  const int64_t dx = px < r.x ? r.x - px : px > int64_t(r.x) + r.w ? px - r.x - r.w : 0;
  const int64_t dy = py < r.y ? r.y - py : py > int64_t(r.y) + r.h ? py - r.y - r.h : 0;
  return dx * dx + dy * dy;
}
}  // namespace

int displayOfWindow(const ScreenRect& window, const ScreenRect* displays, int count) {
  int best = -1;
  int64_t bestArea = 0;
  for (int i = 0; i < count; ++i) {
    const ScreenRect& d = displays[i];
    const int64_t area =
        overlap(window.x, window.w, d.x, d.w) * overlap(window.y, window.h, d.y, d.h);
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  if (best >= 0) return best;
  const int64_t cx = window.x + int64_t(window.w) / 2, cy = window.y + int64_t(window.h) / 2;
  int64_t nearest = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    if (const int64_t d = distanceSquared(cx, cy, displays[i]); d < nearest) {
      best = i;
      nearest = d;
    }
  }
  return best;
}

ScreenRect centredIn(const ScreenRect& area, int w, int h) {
  ScreenRect r;
  r.w = w;
  r.h = h;
  r.x = area.x + std::max(0, (area.w - w) / 2);
  r.y = area.y + std::max(0, (area.h - h) / 2);
  return r;
}
