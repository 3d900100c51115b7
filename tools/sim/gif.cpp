#include "tools/sim/gif.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/printable.h"
#include "platform/base/replace_file.h"
#include "platform/kit/kit.h"

#ifdef BK_HAVE_GIF
#include <gif_lib.h>
#endif

namespace {

constexpr int64_t kStepMs = 10;      // the clip looks at the screen this often
constexpr int64_t kShortestMs = 20;  // and keeps a frame at least this long
constexpr int kLongestCs = 65535;    // the longest delay a GIF frame holds

void say(const std::string& message) {
  std::fprintf(stderr, "blueknight-sim: %s\n", message.c_str());
}

}  // namespace

struct Clip {
  ClipOptions opt;
  int width = 0, height = 0;      // the game's picture, 1x
  std::vector<uint32_t> shown;    // what the GIF shows once its frames so far are drawn
  std::vector<uint32_t> pending;  // the newest frame, not written yet
  int64_t pendingMs = -1;         // its moment; -1: none yet
  int64_t endMs = -1;             // the game's end, once known
  int frames = 0;
  bool tooLarge = false;
  bool quantized = false;  // a frame had more colours than a GIF frame holds
  std::string bytes;       // the file, as giflib writes it
#ifdef BK_HAVE_GIF
  GifFileType* gif = nullptr;
  int gifError = 0;
#endif
  std::string failure;  // giflib's complaint, if any

  // The first moment of the grid at or after `ms`.
  int64_t gridAtOrAfter(int64_t ms) const {
    if (ms <= opt.fromMs) return opt.fromMs;
    return opt.fromMs + (ms - opt.fromMs + kStepMs - 1) / kStepMs * kStepMs;
  }
  // The screen as drawn now, at 1x (black before the display is set).
  void take(std::vector<uint32_t>& out) const {
    out.assign(size_t(width) * height, kBlack);
    const int w = screenWidth(), h = screenHeight();
    const uint32_t* p = screenPixels();
    if (!p || w < 1 || h < 1) return;
    for (int y = 0; y < std::min(h, height); ++y) {
      std::copy(p + size_t(y) * w, p + size_t(y) * w + std::min(w, width), &out[size_t(y) * width]);
    }
  }
  // Whether the screen as drawn now is `frame`.
  bool showing(const std::vector<uint32_t>& frame) const {
    const int w = screenWidth(), h = screenHeight();
    const uint32_t* p = screenPixels();
    if (!p || w != width || h != height) {
      std::vector<uint32_t> now;
      take(now);
      return now == frame;
    }
    return std::equal(frame.begin(), frame.end(), p);
  }
  void look(int64_t fromMs, int64_t toMs);
  void begin();
  void write(const std::vector<uint32_t>& frame, int64_t delayMs, bool last = false);
  void writeFrame(const std::vector<uint32_t>& frame, int delayCs);
};

#ifdef BK_HAVE_GIF

namespace {

int toMemory(GifFileType* gif, const GifByteType* data, int n) {
  auto* clip = static_cast<Clip*>(gif->UserData);
  if (clip->bytes.size() + size_t(n) > kMaxClipBytes) {
    clip->tooLarge = true;
    return 0;
  }
  clip->bytes.append(reinterpret_cast<const char*>(data), size_t(n));
  return n;
}

}  // namespace

bool clipsAvailable() { return true; }

// One frame: the box of what changed against what is shown, its colours in
// a table of its own, what stays the same transparent.
void Clip::writeFrame(const std::vector<uint32_t>& frame, int delayCs) {
  if (!gif || tooLarge) return;
  const bool first = frames == 0;
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      if (!first && frame[i] == shown[i]) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) left = top = right = bottom = 0;  // the same picture, kept longer
  const int w = right - left + 1, h = bottom - top + 1;
  // The colours of the box; index 0 is transparent (unchanged) but in the
  // first frame.
  std::unordered_map<uint32_t, int> index;
  std::vector<uint32_t> colours;
  const int firstIndex = first ? 0 : 1;
  std::vector<GifByteType> pixels(size_t(w) * h);
  bool fits = true;
  for (int y = 0; y < h && fits; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(top + y) * width + left + x;
      GifByteType& out = pixels[size_t(y) * w + x];
      if (!first && frame[i] == shown[i]) {
        out = 0;
        continue;
      }
      auto it = index.find(frame[i]);
      if (it == index.end()) {
        if (colours.size() + firstIndex >= 256) {
          fits = false;
          break;
        }
        it = index.emplace(frame[i], int(colours.size()) + firstIndex).first;
        colours.push_back(frame[i]);
      }
      out = GifByteType(it->second);
    }
  }
  int size = 2;
  while (size < int(colours.size()) + firstIndex) size *= 2;
  std::vector<GifColorType> table(size_t(size), GifColorType{0, 0, 0});
  for (size_t k = 0; k < colours.size(); ++k) {
    table[k + firstIndex] = GifColorType{GifByteType(colours[k] >> 16),
                                         GifByteType(colours[k] >> 8), GifByteType(colours[k])};
  }
  bool transparent = !first;
  if (!fits) {
    // More colours than a frame holds: the nearest of 256, the whole box.
    quantized = true;
    transparent = false;
    std::vector<GifByteType> r(pixels.size()), g(pixels.size()), b(pixels.size());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = frame[size_t(top + y) * width + left + x];
        const size_t k = size_t(y) * w + x;
        r[k] = GifByteType(c >> 16), g[k] = GifByteType(c >> 8), b[k] = GifByteType(c);
      }
    }
    size = 256;
    table.assign(256, GifColorType{0, 0, 0});
    GifQuantizeBuffer(unsigned(w), unsigned(h), &size, r.data(), g.data(), b.data(), pixels.data(),
                      table.data());
    size = 256;
  }
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delayCs;
  gcb.TransparentColor = transparent ? 0 : NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  ColorMapObject* map = GifMakeMapObject(size, table.data());
  const int s = opt.scale;
  bool ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
            EGifPutImageDesc(gif, left * s, top * s, w * s, h * s, false, map) == GIF_OK;
  std::vector<GifByteType> line(size_t(w) * s);
  for (int y = 0; y < h && ok; ++y) {
    for (int x = 0; x < w; ++x) {
      std::fill_n(line.begin() + size_t(x) * s, s, pixels[size_t(y) * w + x]);
    }
    for (int k = 0; k < s && ok; ++k)
      ok = EGifPutLine(gif, line.data(), int(line.size())) == GIF_OK;
  }
  if (map) GifFreeMapObject(map);
  if (!ok && !tooLarge && failure.empty()) failure = GifErrorString(gif->Error);
  for (int y = top; y <= bottom; ++y) {
    std::copy(frame.begin() + size_t(y) * width + left,
              frame.begin() + size_t(y) * width + right + 1,
              shown.begin() + size_t(y) * width + left);
  }
  ++frames;
}

// The screen's size, and a clip that plays over and over.
void Clip::begin() {
  if (!gif) return;
  static const char kLoop[] = "NETSCAPE2.0";
  static const GifByteType kForever[3] = {1, 0, 0};
  const bool ok =
      EGifPutScreenDesc(gif, width * opt.scale, height * opt.scale, 8, 0, nullptr) == GIF_OK &&
      EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
      EGifPutExtensionBlock(gif, 11, kLoop) == GIF_OK &&
      EGifPutExtensionBlock(gif, 3, kForever) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  if (!ok && !tooLarge && failure.empty()) failure = GifErrorString(gif->Error);
}

#else

bool clipsAvailable() { return false; }
void Clip::writeFrame(const std::vector<uint32_t>&, int) {}
void Clip::begin() {}

#endif

// A frame shown for `delayMs`; a delay longer than a frame holds goes on in
// frames that change nothing. The last one may be shorter than the others.
void Clip::write(const std::vector<uint32_t>& frame, int64_t delayMs, bool last) {
  int64_t cs = std::max<int64_t>(delayMs / 10, last ? 1 : 2);
  writeFrame(frame, int(std::min<int64_t>(cs, kLongestCs)));
  for (cs -= kLongestCs; cs > 0; cs -= kLongestCs) {
    writeFrame(frame, int(std::min<int64_t>(cs, kLongestCs)));
  }
}

// The clock moves from `fromMs` to `toMs` (-1: the game has ended), the
// screen as drawn at `fromMs`: it is the frame of the first moment of the
// grid in between that may take a frame, if it changed.
void Clip::look(int64_t fromMs, int64_t toMs) {
  if (tooLarge) return;
  if (toMs < 0) endMs = fromMs;
  // The clip ends where the game does: what it draws at its very end is not
  // shown for any time.
  int64_t until = toMs < 0 ? fromMs : toMs;
  if (opt.toMs >= 0) until = std::min(until, opt.toMs);
  int64_t at = gridAtOrAfter(fromMs);
  if (pendingMs >= 0) at = std::max(at, gridAtOrAfter(pendingMs + kShortestMs));
  if (at >= until) return;
  if (width == 0) {
    width = screenWidth() > 0 ? screenWidth() : 320;
    height = screenHeight() > 0 ? screenHeight() : 240;
    shown.assign(size_t(width) * height, kBlack);
    begin();
  }
  if (pendingMs >= 0 && showing(pending)) return;
  std::vector<uint32_t> now;
  take(now);
  if (pendingMs >= 0) write(pending, at - pendingMs);
  pending.swap(now);
  pendingMs = at;
}

void ClipDeleter::operator()(Clip* c) const {
#ifdef BK_HAVE_GIF
  if (c->gif) EGifCloseFile(c->gif, &c->gifError);
#endif
  delete c;
}

ClipPtr startClip(const ClipOptions& options, HeadlessOptions& headless) {
  ClipPtr clip(new Clip);
  clip->opt = options;
#ifdef BK_HAVE_GIF
  clip->gif = EGifOpen(clip.get(), toMemory, &clip->gifError);
  if (clip->gif) {
    EGifSetGifVersion(clip->gif, true);
  }
#endif
  headless.pixels = true;
  if (options.toMs >= 0) headless.untilMs = std::min(headless.untilMs, options.toMs);
  Clip* c = clip.get();
  headless.clockMoves = [c](int64_t fromMs, int64_t toMs) {
    c->look(fromMs, toMs);
    // Past the bound the run ends here; finishClip says why.
    if (c->tooLarge && toMs >= 0) throw ProgramEnd{0, true};
  };
  return clip;
}

int finishClip(Clip& clip) {
  const std::string name = "clip '" + printable(clip.opt.name) + "'";
  if (clip.tooLarge) {
    say("cannot write " + name + ": it would pass " + std::to_string(kMaxClipBytes >> 20) +
        " MiB; take a shorter range (--from, --to) or a smaller --scale");
    return 3;
  }
  const int64_t end = clip.endMs;
  if (clip.opt.fromMs >= end) {
    say("--from " + std::to_string(clip.opt.fromMs) + " is not within the game, which ends at " +
        std::to_string(end) + " ms (blueknight-sim --verify tells a recording's length)");
    return 2;
  }
  if (clip.opt.toMs > end) {
    say("--to " + std::to_string(clip.opt.toMs) + " is past the game's end at " +
        std::to_string(end) + " ms (blueknight-sim --verify tells a recording's length)");
    return 2;
  }
#ifdef BK_HAVE_GIF
  if (!clip.gif) {
    say("cannot write " + name + ": " + GifErrorString(clip.gifError));
    return 3;
  }
  if (clip.pendingMs >= 0) {
    const int64_t last = clip.opt.toMs >= 0 ? clip.opt.toMs : end;
    clip.write(clip.pending, last - clip.pendingMs, true);
  }
  const bool closed = EGifCloseFile(clip.gif, &clip.gifError) == GIF_OK;
  clip.gif = nullptr;
  if (clip.tooLarge) {
    say("cannot write " + name + ": it would pass " + std::to_string(kMaxClipBytes >> 20) + " MiB");
    return 3;
  }
  if (!closed || !clip.failure.empty()) {
    say("cannot write " + name + ": " +
        (clip.failure.empty() ? GifErrorString(clip.gifError) : clip.failure));
    return 3;
  }
  if (clip.quantized) {
    say(name + ": some frames have more than 256 colours and show the nearest of 256");
  }
  std::string error;
  if (!replaceFile(clip.opt.path, clip.bytes, error)) {
    say("cannot write " + name + ": " + error);
    return 3;
  }
  return 0;
#else
  say("cannot write " + name + ": this build has no GIF writer (giflib was not found)");
  return 3;
#endif
}
