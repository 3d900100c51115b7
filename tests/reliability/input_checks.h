// What must hold for any input to the readers of outside data: the BMP
// decoder, the WAV loader, the key-script parser, the simulator's command
// line and the settings file. Shared by the fuzz targets (which abort on a broken rule) and the
// regression tests (which replay every input that ever broke one). Each
// check returns "" when all is well, else the rule that was broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/fsound.h"
#include "platform/headless/headless.h"
#include "platform/kit/image.h"
#include "platform/base/printable.h"
#include "platform/comfort/comfort.h"
#include "tools/sim/sim_options.h"

// Decodes the bytes. Accepted: a whole picture of a sane size with 24-bit
// colours. Refused: a reason, and the image left as it was. Decoded again
// without pixels (as the simulator does when nobody sees them), the same
// answer: the same size, or the same reason.
inline std::string checkBmpInput(const uint8_t* data, size_t size, bool* accepted = nullptr) {
  Image sized;
  std::string sizedWhy;
  kitSetPixels(false);
  const bool sizedOk = decodeBmp(data, size, sized, &sizedWhy);
  kitSetPixels(true);
  Image img;
  img.width = 2;
  img.height = 1;
  img.pixels = {0x123456, 0x654321};
  std::string why;
  const bool ok = decodeBmp(data, size, img, &why);
  if (accepted) *accepted = ok;
  if (sizedOk != ok || sizedWhy != why) return "decoded without pixels, another answer";
  if (ok && (sized.width != img.width || sized.height != img.height || !sized.pixels.empty()))
    return "decoded without pixels, another size or pixels after all";
  // As the loader decodes a file without pixels: from its first bytes,
  // the rest read only when needed.
  for (const size_t head : {size_t(18), size_t(60), size_t(160), size_t(1200)}) {
    Image fromHead;
    std::string headWhy;
    if (decodeBmpFromHead(data, size, head, fromHead, &headWhy) != ok || headWhy != why ||
        (ok && (fromHead.width != img.width || fromHead.height != img.height)))
      return "decoded from the file's first bytes, another answer";
  }
  if (ok) {
    if (img.width < 1 || img.height < 1 || img.width > kMaxImageSide || img.height > kMaxImageSide)
      return "accepted picture has a bad size";
    if (img.pixels.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height))
      return "accepted picture's pixel count differs from its size";
    for (uint32_t p : img.pixels)
      if (p > 0xFFFFFF) return "accepted picture has a pixel beyond 24 bits";
    return "";
  }
  if (why.empty()) return "refusal gives no reason";
  if (img.width != 2 || img.height != 1 || img.pixels.size() != 2 || img.pixels[0] != 0x123456 ||
      img.pixels[1] != 0x654321)
    return "refusal changed the image";
  return "";
}

// Loads the bytes as a WAV (FSOUND_Init must have succeeded) and plays an
// accepted sample through the mixer to its end and a little beyond. Accepted
// samples stay within the 64 MiB limit.
inline std::string checkWavInput(const uint8_t* data, size_t size, bool* accepted = nullptr) {
  if (size > 0x7FFFFFFF) return "";
  FSOUND_SAMPLE* sample = fsoundLoadWavMemory(data, static_cast<int>(size), "input.wav");
  if (accepted) *accepted = sample != nullptr;
  if (!sample) return "";
  const int64_t frames = fsoundSampleFrames(sample);
  if (frames < 0 || frames * 4 > kMaxSampleBytes) return "accepted sample beyond 64 MiB";
  if (FSOUND_PlaySound(0, sample) != 0) return "accepted sample does not play on channel 0";
  int64_t todo = frames < (1 << 16) ? frames + 64 : (1 << 16);
  std::vector<int16_t> out(2 * 4096);
  while (todo > 0) {
    const int n = todo < 4096 ? static_cast<int>(todo) : 4096;
    fsoundMix(out.data(), n);
    todo -= n;
  }
  return "";
}

// Parses the text. Accepted: a script the simulator can play as it stands.
// Refused: a message that names a line of the text ("line N: ...").
inline std::string checkKeyScriptInput(const std::string& text, bool* accepted = nullptr) {
  std::vector<KeyScriptEvent> events;
  std::string error;
  const bool ok = parseKeyScript(text, events, error);
  if (accepted) *accepted = ok;
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (ok) {
    bool held[128] = {};
    int64_t last = 0;
    for (const KeyScriptEvent& e : events) {
      if (e.ms < last) return "accepted script goes back in time";
      if (e.scancode < 1 || e.scancode > 127) return "accepted script has a bad scan code";
      // A repeat is one of a held key, which stays held.
      if (e.repeat && (!e.down || !held[e.scancode]))
        return "accepted script repeats a key that is not held";
      if (!e.repeat && e.down == held[e.scancode])
        return "accepted script presses a held key or frees a free one";
      held[e.scancode] = e.down;
      last = e.ms;
    }
    if (events.size() > lines) return "accepted script has more events than lines";
    return "";
  }
  if (error.compare(0, 5, "line ") != 0) return "refusal does not begin with \"line \"";
  size_t i = 5;
  uint64_t n = 0;
  while (i < error.size() && error[i] >= '0' && error[i] <= '9' && n <= lines + 1)
    n = n * 10 + static_cast<uint64_t>(error[i++] - '0');
  if (i == 5 || n < 1 || n > lines) return "refusal names no line of the text";
  return "";
}

// The simulator's command line, NUL-separated arguments after the program's
// name. Accepted: every value within what the simulator can run (times the
// clock reaches, an interval of at least 1, snapshots named *.bmp). Refused:
// a message naming an argument, with nothing unprintable in it.
inline std::string checkSimArgsInput(const std::string& bytes, bool* accepted = nullptr) {
  std::vector<std::string> args;
  if (!bytes.empty()) {
    size_t pos = 0;
    for (;;) {
      const size_t end = bytes.find('\0', pos);
      args.push_back(bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
  }
  SimConfig cfg;
  std::string error;
  const bool ok = parseSimArgs(args, cfg, error);
  if (accepted) *accepted = ok;
  if (ok) {
    const HeadlessOptions& h = cfg.headless;
    if (h.untilMs < 0 || h.untilMs > kMaxSimMs) return "accepted --until beyond the clock";
    if (h.repeat && (h.repeatIntervalMs < 1 || h.repeatDelayMs < 0))
      return "accepted a repeat the backend cannot schedule";
    for (const Snapshot& s : h.snaps) {
      if (s.ms < 0 || s.ms > kMaxSimMs) return "accepted --snap time beyond the clock";
      if (s.path.size() < 5) return "accepted a snapshot without a file name";
    }
    if (h.start.year < 1 || h.start.month < 1 || h.start.month > 12 || h.start.day < 1 ||
        h.start.day > 31 || h.start.hour > 23 || h.start.minute > 59 || h.start.second > 59)
      return "accepted an impossible start time";
    return "";
  }
  if (error.empty()) return "refusal without a message";
  for (const char ch : error) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b >= 0x7F) return "refusal shows a raw byte";
  }
  for (const std::string& a : args) {
    if (error.find(a.empty() ? "''" : printable(a)) != std::string::npos) return "";
  }
  return "refusal names no argument";
}

// Reads the text as settings.ini. Whatever it holds: no key or pad button
// does two actions, no action has more than two keys, every warning line
// names the settings and there are a few at most; the settings written
// back read as themselves, warning at most of actions left with none.
inline std::string checkSettingsInput(const std::string& text, bool* warned = nullptr) {
  std::string warning;
  const Settings s = parseSettings(text, "fuzz", warning);
  if (warned) *warned = !warning.empty();
  size_t lines = 0;
  for (size_t at = 0; at < warning.size(); ++lines) {
    if (warning.compare(at, 9, "settings ") != 0) return "a warning line names no settings";
    const size_t end = warning.find('\n', at);
    at = end == std::string::npos ? warning.size() : end + 1;
  }
  if (lines > 13) return "more than 13 warning lines";
  for (const Action a : allActions()) {
    const Binding& b = s.bindings[a];
    if (b.keys[0] != 0 && b.keys[0] == b.keys[1]) return "one key twice for an action";
    if (b.keys[0] == 0 && b.keys[1] != 0) return "a second key without a first";
    for (const uint8_t k : b.keys)
      if (k != 0 && keyName(k).empty()) return "a key of no name";
    for (const Action other : allActions()) {
      if (other == a) continue;
      if (s.bindings[other].pad & b.pad) return "a pad button for two actions";
      for (const uint8_t k : b.keys)
        if (k != 0 && actionOfKey(s.bindings, k) != a) return "a key for two actions";
    }
  }
  if (s.volume < 1 || s.volume > kVolumeSteps) return "a volume out of its steps";
  std::string again;
  const Settings back = parseSettings(settingsText(s), "fuzz", again);
  if (back.bindings != s.bindings || back.muted != s.muted || back.volume != s.volume ||
      back.fullscreen != s.fullscreen)
    return "written back, read as other settings";
  const bool noneLeft = unboundActions(s.bindings).empty();
  if (noneLeft ? !again.empty() : again.find("has no key") == std::string::npos)
    return "written back, another warning";
  return "";
}
