// Our sound library. Samples are loaded once, converted to the output format
// (44100 Hz, stereo, signed 16-bit), and mixed in software on 32 channels by
// the backend's audio callback. The game thread changes the mixer state only
// inside short lockAudio/unlockAudio sections; it never waits for a sound.

#include "platform/sound/fsound.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/base/files.h"
#include "platform/kit/kit.h"
#include "platform/kit/trace_fields.h"
#include "platform/sound/wav.h"

struct FSOUND_SAMPLE {
  std::string name;           // the file name as loaded
  std::vector<int16_t> data;  // interleaved stereo frames, converted
  // A file that needs no conversion is read only when its frames are first
  // wanted: until then `file` is open and its frames lie at `fileOffset`.
  std::unique_ptr<int16_t[]> read;
  InputFile file;
  uint64_t fileOffset = 0;
  const int16_t* pcm = nullptr;  // the frames, in `data` or `read`; nullptr: not read yet
  int64_t frames = 0;
};

namespace {

constexpr float kOwnVersion = 3.75f;

struct Channel {
  FSOUND_SAMPLE* sample = nullptr;  // nullptr: free
  int64_t pos = 0;                  // next frame to play
  bool loop = false;
  uint64_t started = 0;  // start order, for reuse
};

struct Mixer {
  std::array<Channel, kMixChannels> channels{};
  uint64_t starts = 0;
  int channelLimit = kMixChannels;
  Backend* output = nullptr;  // the backend whose audio is open
  bool toldNoDevice = false;  // reportNoSoundDevice wrote its line
  std::vector<std::unique_ptr<FSOUND_SAMPLE>> samples;
  float reportedVersion = -1.0f;
};

Mixer mixer;

// What FSOUND_Close gave up while samples are kept: loaded ones, and the
// names that could not be loaded.
struct KeptSamples {
  bool on = false;
  std::vector<std::unique_ptr<FSOUND_SAMPLE>> loaded;
  std::vector<std::string> failed;
};
KeptSamples kept;

// The output stage after the sum of the channels: limiter, then the master
// gain. Read by the audio callback; changed under the audio lock.
struct Output {
  int volume = kVolumeSteps;
  bool muted = false;
  bool paused = false;
  float gain = 1.0f;   // the master gain now, gliding to target()
  float limit = 1.0f;  // the limiter's gain
  bool held = false;   // paused and silent: the channels stand still

  float target() const {
    if (muted || paused) return 0.0f;
    return float(std::pow(10.0, -(kVolumeSteps - volume) * kVolumeStepDb / 20.0));
  }
};

Output output;

// A full glide (silence to full) takes 441 frames, 10 ms.
constexpr float kGlidePerFrame = 1.0f / 441.0f;
// The limiter's gain comes back by this factor a frame: about 40 dB a second.
constexpr float kLimitRelease = 1.0001f;

// Held around every change of mixer state while the output is open.
struct AudioLock {
  Backend* b;
  AudioLock() : b(mixer.output) {
    if (b) b->lockAudio();
  }
  ~AudioLock() {
    if (b) b->unlockAudio();
  }
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;
};

void audioCallback(void* /*user*/, int16_t* out, int frames) { fsoundMix(out, frames); }

// Reads the frames of a sample that is still in its file (once; a file
// that has become shorter gives silence for what is missing). Called on the
// thread that mixes, or before the sample is handed to it.
void readFrames(FSOUND_SAMPLE& s) {
  if (s.pcm || !s.file.f) return;
  const size_t count = size_t(s.frames) * 2;
  s.read.reset(new (std::nothrow) int16_t[count > 0 ? count : 1]);
  if (s.read) {
    const size_t got = readFileAt(s.file, s.fileOffset, s.read.get(), count * sizeof(int16_t));
    std::fill(s.read.get() + got / sizeof(int16_t), s.read.get() + count, int16_t(0));
    s.pcm = s.read.get();
  }
  s.file.close();  // also when out of memory: it stays silent
}

// Frames still in their file are read before a mixer on another thread may
// meet them: at loading, when the output opens and when a sound starts,
// unless nobody hears the output (then they are read if ever mixed, on the
// game's thread).
bool heard() { return !mixer.output || mixer.output->audioHeard(); }

bool known(const FSOUND_SAMPLE* s) {
  for (const auto& p : mixer.samples)
    if (p.get() == s) return true;
  return false;
}

}  // namespace

void fsoundSetReportedVersion(float version) { mixer.reportedVersion = version; }

float FSOUND_GetVersion() {
  return mixer.reportedVersion < 0 ? kOwnVersion : mixer.reportedVersion;
}

signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags) {
  (void)flags;
  bool ok = false;
  if (mixrate == kMixRate && maxsoftwarechannels >= 1 && maxsoftwarechannels <= kMixChannels) {
    if (mixer.output) {  // opened before: start again on the current backend
      mixer.output->closeAudio();
      mixer.output = nullptr;
    }
    mixer.channelLimit = maxsoftwarechannels;
    output.gain = output.target();  // a new output starts at its level: no glide from nothing
    output.limit = 1.0f;
    Backend* b = currentBackend();
    // Before its mixer can run: a heard output never meets frames still in
    // their file.
    if (b && b->audioHeard()) {
      for (const auto& sample : mixer.samples) readFrames(*sample);
    }
    // No output, whether the system has no device or the request cannot be
    // met: the library is not ready, and the game ends with its message.
    if (b && b->openAudio(kMixRate, audioCallback, nullptr) == Backend::AudioOpen::kOpened) {
      mixer.output = b;
      ok = true;
    }
  }
  if (traceEnabled()) {
    TraceFields f("sound");
    f.word("call", "Init").num("rate", mixrate).num("channels", maxsoftwarechannels).flag("ok", ok);
    traceEvent(f.fields());
  }
  return ok ? 1 : 0;
}

namespace {

FSOUND_SAMPLE* keep(std::unique_ptr<FSOUND_SAMPLE> sample, const char* name) {
  sample->name = name ? name : "";
  FSOUND_SAMPLE* handle = sample.get();
  mixer.samples.push_back(std::move(sample));
  return handle;
}

}  // namespace

FSOUND_SAMPLE* fsoundLoadWavMemory(const void* data, int size, const char* name) {
  if (!data || size <= 0) return nullptr;
  auto sample = std::make_unique<FSOUND_SAMPLE>();
  if (!decodeWav(static_cast<const uint8_t*>(data), size_t(size), sample->data)) return nullptr;
  sample->pcm = sample->data.data();
  sample->frames = int64_t(sample->data.size() / 2);
  return keep(std::move(sample), name);
}

namespace {

// A sample FSOUND_Close kept under this name, back in the mixer; false when
// none was kept. `sample` stays nullptr for a name that failed.
bool takeKept(const char* name, FSOUND_SAMPLE*& sample) {
  if (!kept.on) return false;
  for (auto it = kept.loaded.begin(); it != kept.loaded.end(); ++it) {
    if ((*it)->name != name) continue;
    if (heard()) readFrames(**it);
    sample = it->get();
    mixer.samples.push_back(std::move(*it));
    kept.loaded.erase(it);
    return true;
  }
  return std::find(kept.failed.begin(), kept.failed.end(), name) != kept.failed.end();
}

}  // namespace

void fsoundKeepSamples(bool on) {
  kept.on = on;
  if (!on) {
    kept.loaded.clear();
    kept.failed.clear();
  }
}

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned int mode, int offset,
                                  int length) {
  (void)mode;
  (void)offset;
  (void)length;
  FSOUND_SAMPLE* sample = nullptr;
  InputFile file;
  if (index == FSOUND_FREE && name && takeKept(name, sample)) {
    // as it was loaded before
  } else if (index == FSOUND_FREE && name && openInputFile(name, kMaxWavFileBytes, file)) {
    // The headers are nearly always in the first few hundred bytes.
    uint8_t head[4096];
    const size_t headBytes =
        readFileAt(file, 0, head, size_t(std::min<uint64_t>(sizeof head, file.size)));
    uint64_t at = 0;
    size_t count = 0;
    if (headBytes > 0 && wavSamplesInPlace(head, headBytes, file.size, at, count)) {
      auto s = std::make_unique<FSOUND_SAMPLE>();
      s->frames = int64_t(count / 2);
      s->fileOffset = at;
      s->file = std::move(file);
      if (heard()) readFrames(*s);
      sample = keep(std::move(s), name);
    } else {
      std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(file.size)]);
      if (bytes && readFileAt(file, 0, bytes.get(), size_t(file.size)) == file.size)
        sample = fsoundLoadWavMemory(bytes.get(), int(file.size), name);
    }
  }
  if (kept.on && index == FSOUND_FREE && name && !sample &&
      std::find(kept.failed.begin(), kept.failed.end(), name) == kept.failed.end()) {
    kept.failed.push_back(name);
  }
  if (traceEnabled()) {
    TraceFields f("sound");
    f.word("call", "SampleLoad").text("file", name ? name : "").flag("ok", sample != nullptr);
    traceEvent(f.fields());
  }
  return sample;
}

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample) {
  const bool valid = sample && known(sample);
  if (traceEnabled()) {
    TraceFields f("sound");
    f.word("call", "PlaySound").num("channel", channel);
    if (valid) {
      f.text("sample", sample->name);
    } else {
      f.key("sample").put("null");
    }
    traceEvent(f.fields());
  }
  if (!valid) return -1;
  if (channel != FSOUND_FREE && (channel < 0 || channel >= mixer.channelLimit)) return -1;
  if (heard()) readFrames(*sample);
  AudioLock lock;
  if (channel == FSOUND_FREE) {
    int oldest = 0;
    for (int i = 0; i < mixer.channelLimit; ++i) {
      const Channel& c = mixer.channels[size_t(i)];
      if (!c.sample) {
        channel = i;
        break;
      }
      if (c.started < mixer.channels[size_t(oldest)].started) oldest = i;
    }
    if (channel == FSOUND_FREE) channel = oldest;
  }
  Channel& c = mixer.channels[size_t(channel)];
  c.sample = sample;
  c.pos = 0;
  c.loop = false;  // a new sound plays once until told to repeat
  c.started = ++mixer.starts;
  return channel;
}

signed char FSOUND_SetLoopMode(int channel, unsigned int loopmode) {
  if (traceEnabled()) {
    TraceFields f("sound");
    f.word("call", "SetLoopMode").num("channel", channel).num("mode", loopmode);
    traceEvent(f.fields());
  }
  if (channel < 0 || channel >= mixer.channelLimit ||
      (loopmode != FSOUND_LOOP_OFF && loopmode != FSOUND_LOOP_NORMAL))
    return 0;
  AudioLock lock;
  mixer.channels[size_t(channel)].loop = loopmode == FSOUND_LOOP_NORMAL;
  return 1;
}

void FSOUND_Close() {
  if (traceEnabled()) {
    TraceFields f("sound");
    f.word("call", "Close");
    traceEvent(f.fields());
  }
  if (mixer.output) {
    mixer.output->closeAudio();  // no callback runs after this
    mixer.output = nullptr;
  }
  mixer.channels = {};
  mixer.starts = 0;
  mixer.channelLimit = kMixChannels;
  if (kept.on) {
    for (auto& sample : mixer.samples) kept.loaded.push_back(std::move(sample));
  }
  mixer.samples.clear();
  output.limit = 1.0f;
}

namespace {

// Moves a channel on by `frames` without mixing it, exactly as far as the
// mixer would have taken it.
void advanceChannel(Channel& c, int64_t frames) {
  if (!c.sample) return;
  const int64_t length = c.sample->frames;
  if (c.pos >= length) {  // an empty sample
    c.sample = nullptr;
  } else if (c.loop) {
    c.pos = (c.pos + frames) % length;
  } else if (c.pos + frames >= length) {
    c.sample = nullptr;
  } else {
    c.pos += frames;
  }
}

}  // namespace

namespace {

// Adds n frames of every playing channel into acc, moving the channels on;
// gives how many channels sounded.
int sumChannels(int32_t* acc, int n) {
  std::fill(acc, acc + n * 2, 0);
  int voices = 0;
  for (Channel& c : mixer.channels) {
    voices += c.sample != nullptr;
    int done = 0;
    while (c.sample && done < n) {
      FSOUND_SAMPLE& s = *c.sample;
      if (c.pos >= s.frames) {  // an empty sample
        c.sample = nullptr;
        break;
      }
      const int take = int(std::min<int64_t>(n - done, s.frames - c.pos));
      readFrames(s);  // only where nobody heard it start: on the game's thread
      if (s.pcm) {
        const int16_t* src = s.pcm + c.pos * 2;
        int32_t* dst = acc + done * 2;
        for (int i = 0; i < take * 2; ++i) dst[i] += src[i];
      }
      done += take;
      c.pos += take;
      if (c.pos == s.frames) {  // end of a pass: the next frame is the first
        if (c.loop) c.pos = 0;
        else c.sample = nullptr;
      }
    }
  }
  return voices;
}

// The limiter and the master gain, frame by frame (both channels alike).
// While both gains are exactly 1 and the sum stays within the ceiling, the
// sum is copied as it is; a single voice (which cannot go beyond full scale)
// never moves the limiter, so a sound alone is copied as it is whatever its
// level.
void outputStage(const int32_t* acc, int16_t* out, int n, int voices) {
  const float target = output.target();
  const float ceiling = voices > 1 ? float(kLimiterCeiling) : 65536.0f;
  for (int f = 0; f < n; ++f) {
    const int32_t l = acc[2 * f], r = acc[2 * f + 1];
    const int32_t peak = std::max(std::abs(l), std::abs(r));
    if (float(peak) * output.limit > ceiling) output.limit = ceiling / float(peak);
    if (output.gain != target) {
      output.gain = output.gain < target ? std::min(target, output.gain + kGlidePerFrame)
                                         : std::max(target, output.gain - kGlidePerFrame);
    }
    const float g = output.limit * output.gain;
    if (g == 1.0f) {
      out[2 * f] = int16_t(l);
      out[2 * f + 1] = int16_t(r);
    } else {
      // Towards zero, so a limited peak never rounds past the ceiling.
      out[2 * f] = int16_t(std::trunc(float(l) * g));
      out[2 * f + 1] = int16_t(std::trunc(float(r) * g));
    }
    if (output.limit < 1.0f) output.limit = std::min(1.0f, output.limit * kLimitRelease);
  }
  if (output.paused && output.gain == 0.0f) output.held = true;
}

}  // namespace

void fsoundMix(int16_t* out, int frames) {
  if (output.held || (output.paused && !out)) {  // paused: nothing moves, nothing sounds
    if (out) std::fill(out, out + frames * 2, int16_t(0));
    return;
  }
  if (!out) {
    for (Channel& c : mixer.channels) advanceChannel(c, frames);
    return;
  }
  constexpr int kBlock = 512;
  int32_t acc[kBlock * 2];
  while (frames > 0) {
    int n = std::min(frames, kBlock);
    // A pause holds the sounds where the glide to silence ends.
    if (output.paused) n = std::min(n, int(std::ceil(output.gain / kGlidePerFrame)) + 1);
    if (output.held) {
      std::fill(out, out + n * 2, int16_t(0));
    } else {
      const int voices = sumChannels(acc, n);
      outputStage(acc, out, n, voices);
    }
    out += n * 2;
    frames -= n;
  }
}

void fsoundSetVolume(int step) {
  AudioLock lock;
  output.volume = std::clamp(step, 1, kVolumeSteps);
}
int fsoundVolume() { return output.volume; }

void fsoundSetMuted(bool muted) {
  AudioLock lock;
  output.muted = muted;
}
bool fsoundMuted() { return output.muted; }

void fsoundSetPaused(bool paused) {
  AudioLock lock;
  output.paused = paused;
  if (!paused) output.held = false;  // glides back in from silence
}

bool fsoundIdle() {
  for (const Channel& c : mixer.channels)
    if (c.sample) return false;
  return output.gain == output.target() && output.limit == 1.0f;
}

void reportNoSoundDevice(const std::string& why) {
  if (mixer.toldNoDevice) return;
  mixer.toldNoDevice = true;
  std::fprintf(stderr,
               "blueknight: no sound device (%s); blueknight --help says how to play without one\n",
               why.c_str());
}

int64_t fsoundSampleFrames(const FSOUND_SAMPLE* sample) { return sample ? sample->frames : 0; }
