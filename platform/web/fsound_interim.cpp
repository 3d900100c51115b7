// INTERIM (browser build until the shared WAV reader lands): the sound
// library without SDL.
// Our sound library. Samples are loaded once, converted to the output format
// (44100 Hz, stereo, signed 16-bit), and mixed in software on 32 channels by
// the backend's audio callback. The game thread changes the mixer state only
// inside short lockAudio/unlockAudio sections; it never waits for a sound.

#include "platform/fsound.h"


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/kit.h"

struct FSOUND_SAMPLE {
  std::string name;            // the file name as loaded
  std::vector<int16_t> data;   // interleaved stereo frames
  int64_t frames = 0;
};

namespace {

constexpr float kOwnVersion = 3.75f;

// A WAV file is read whole into memory. A sample at the 64 MiB limit needs
// about 70 MiB of 48 kHz 16-bit stereo or 105 MiB of 48 kHz 24-bit stereo;
// files beyond this are refused before anything is read.
constexpr int64_t kMaxWavFileBytes = 2 * kMaxSampleBytes;
constexpr int64_t kMaxDecodedBytes = 4 * kMaxSampleBytes;

struct Channel {
  const FSOUND_SAMPLE* sample = nullptr;  // nullptr: free
  int64_t pos = 0;                        // next frame to play
  bool loop = false;
  uint64_t started = 0;                   // start order, for reuse
};

struct Mixer {
  std::array<Channel, kMixChannels> channels{};
  uint64_t starts = 0;
  int channelLimit = kMixChannels;
  Backend* output = nullptr;  // the backend whose audio is open
  std::vector<std::unique_ptr<FSOUND_SAMPLE>> samples;
  float reportedVersion = -1.0f;
};

Mixer mixer;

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

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// What the header says, as far as the size checks need it.
struct WavHeader {
  uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  uint64_t dataLength = 0;
};

// Walks the chunks the way SDL's loader does (from offset 12, each chunk
// padded to an even length, the first "fmt " and the first "data"). The data
// chunk must lie wholly inside the buffer: SDL allocates the length it
// claims before reading, so a claim of 4 GiB must never reach it.
bool readHeader(const uint8_t* p, size_t size, WavHeader& h) {
  if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    return false;
  bool haveFmt = false;
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* c = p + pos;
    const uint64_t len = le32(c + 4);
    const uint64_t body = pos + 8;
    if (std::memcmp(c, "fmt ", 4) == 0 && !haveFmt) {
      if (len < 16 || body + 16 > size) return false;
      const uint8_t* f = p + body;
      h.tag = le16(f);
      h.channels = le16(f + 2);
      h.rate = le32(f + 4);
      h.blockAlign = le16(f + 12);
      h.bits = le16(f + 14);
      if (h.tag == 0xFFFE && len >= 40 && body + 26 <= size) h.tag = le16(f + 24);
      haveFmt = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      if (!haveFmt || len > size - body) return false;  // no format, or truncated
      h.dataLength = len;
      return h.channels > 0 && h.rate > 0 && h.blockAlign > 0 && h.bits > 0;
    }
    pos = body + len + (len & 1);
  }
  return false;
}

// Upper bounds of what SDL will make of the data: its decoded bytes and the
// frames they hold. False when the format is beyond what SDL decodes.
bool decodedSize(const WavHeader& h, uint64_t& bytes, uint64_t& frames) {
  const uint64_t len = h.dataLength, ba = h.blockAlign, ch = h.channels;
  switch (h.tag) {
    case 1:  // PCM
    case 3:  // IEEE float
      frames = len / ba;
      bytes = frames * ba;
      if (h.bits == 24) bytes = bytes / 3 * 4;
      return true;
    case 6:  // A-law
    case 7:  // mu-law
      frames = len / ba;
      bytes = frames * ba * 2;
      return true;
    case 2:     // MS ADPCM: 7 header bytes a channel, 2 samples from them
    case 0x11:  // IMA ADPCM: 4 header bytes a channel, 1 sample from them
    {
      const uint64_t head = h.tag == 2 ? 7 : 4, fromHead = h.tag == 2 ? 2 : 1;
      if (ba < head * ch) return false;
      const uint64_t perBlock = fromHead + (ba - head * ch) * 2 / ch;
      frames = (len + ba - 1) / ba * perBlock;
      bytes = frames * ch * 2;
      return true;
    }
    default:
      return false;
  }
}

void trace(const std::string& fields) {
  if (traceEnabled()) traceEvent("\"ev\":\"sound\"," + fields);
}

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
    Backend* b = currentBackend();
    if (b && b->openAudio(kMixRate, audioCallback, nullptr)) {
      mixer.output = b;
      ok = true;
    }
  }
  trace("\"call\":\"Init\",\"rate\":" + std::to_string(mixrate) +
        ",\"channels\":" + std::to_string(maxsoftwarechannels) +
        ",\"ok\":" + (ok ? "true" : "false"));
  return ok ? 1 : 0;
}

FSOUND_SAMPLE* fsoundLoadWavMemory(const void* data, int size, const char* name) {
  if (!data || size <= 0) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  WavHeader h;
  uint64_t decBytes = 0, decFrames = 0;
  if (!readHeader(bytes, size_t(size), h) || !decodedSize(h, decBytes, decFrames)) return nullptr;
  // Refuse before SDL decodes anything: too much decoded data, or a
  // converted sample beyond the limit.
  const uint64_t convFrames = (decFrames * kMixRate + h.rate - 1) / h.rate;
  if (decBytes > uint64_t(kMaxDecodedBytes) || convFrames * 4 > uint64_t(kMaxSampleBytes))
    return nullptr;

  // Interim loader for the browser build: 16-bit PCM at the mix rate only.
  if (h.tag != 1 || h.bits != 16 || h.rate != kMixRate || (h.channels != 1 && h.channels != 2))
    return nullptr;
  const uint8_t* pcm = nullptr;
  for (uint64_t pos = 12; pos + 8 <= uint64_t(size);) {
    const uint8_t* c = bytes + pos;
    const uint64_t len = le32(c + 4);
    if (std::memcmp(c, "data", 4) == 0) {
      pcm = c + 8;
      break;
    }
    pos += 8 + len + (len & 1);
  }
  if (!pcm) return nullptr;
  auto sample = std::make_unique<FSOUND_SAMPLE>();
  sample->name = name ? name : "";
  const uint64_t frames = h.dataLength / h.blockAlign;
  sample->data.resize(size_t(frames) * 2);
  for (uint64_t i = 0; i < frames; ++i) {
    const uint8_t* f = pcm + i * h.blockAlign;
    const int16_t l = int16_t(le16(f));
    const int16_t r = h.channels == 2 ? int16_t(le16(f + 2)) : l;
    sample->data[size_t(i) * 2] = l;
    sample->data[size_t(i) * 2 + 1] = r;
  }
  sample->frames = int64_t(sample->data.size() / 2);
  FSOUND_SAMPLE* handle = sample.get();
  mixer.samples.push_back(std::move(sample));
  return handle;
}

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned int mode, int offset,
                                  int length) {
  (void)mode;
  (void)offset;
  (void)length;
  FSOUND_SAMPLE* sample = nullptr;
  std::FILE* f = (index == FSOUND_FREE && name) ? std::fopen(name, "rb") : nullptr;
  if (f) {
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && size <= kMaxWavFileBytes && std::fseek(f, 0, SEEK_SET) == 0) {
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size())
        sample = fsoundLoadWavMemory(bytes.data(), int(bytes.size()), name);
    }
    std::fclose(f);
  }
  trace("\"call\":\"SampleLoad\",\"file\":" + jsonString(name ? name : "") +
        ",\"ok\":" + (sample ? "true" : "false"));
  return sample;
}

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample) {
  const bool valid = sample && known(sample);
  trace("\"call\":\"PlaySound\",\"channel\":" + std::to_string(channel) +
        ",\"sample\":" + (valid ? jsonString(sample->name) : std::string("null")));
  if (!valid) return -1;
  if (channel != FSOUND_FREE && (channel < 0 || channel >= mixer.channelLimit)) return -1;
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
  trace("\"call\":\"SetLoopMode\",\"channel\":" + std::to_string(channel) +
        ",\"mode\":" + std::to_string(loopmode));
  if (channel < 0 || channel >= mixer.channelLimit ||
      (loopmode != FSOUND_LOOP_OFF && loopmode != FSOUND_LOOP_NORMAL))
    return 0;
  AudioLock lock;
  mixer.channels[size_t(channel)].loop = loopmode == FSOUND_LOOP_NORMAL;
  return 1;
}

void FSOUND_Close() {
  trace("\"call\":\"Close\"");
  if (mixer.output) {
    mixer.output->closeAudio();  // no callback runs after this
    mixer.output = nullptr;
  }
  mixer.channels = {};
  mixer.starts = 0;
  mixer.channelLimit = kMixChannels;
  mixer.samples.clear();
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

void fsoundMix(int16_t* out, int frames) {
  if (!out) {
    for (Channel& c : mixer.channels) advanceChannel(c, frames);
    return;
  }
  constexpr int kBlock = 512;
  int32_t acc[kBlock * 2];
  while (frames > 0) {
    const int n = std::min(frames, kBlock);
    std::fill(acc, acc + n * 2, 0);
    for (Channel& c : mixer.channels) {
      int done = 0;
      while (c.sample && done < n) {
        const FSOUND_SAMPLE& s = *c.sample;
        if (c.pos >= s.frames) {  // an empty sample
          c.sample = nullptr;
          break;
        }
        const int take = int(std::min<int64_t>(n - done, s.frames - c.pos));
        const int16_t* src = s.data.data() + c.pos * 2;
        int32_t* dst = acc + done * 2;
        for (int i = 0; i < take * 2; ++i) dst[i] += src[i];
        done += take;
        c.pos += take;
        if (c.pos == s.frames) {  // end of a pass: the next frame is the first
          if (c.loop)
            c.pos = 0;
          else
            c.sample = nullptr;
        }
      }
    }
    for (int i = 0; i < n * 2; ++i)
      out[i] = int16_t(std::clamp<int32_t>(acc[i], INT16_MIN, INT16_MAX));
    out += n * 2;
    frames -= n;
  }
}

int64_t fsoundSampleFrames(const FSOUND_SAMPLE* sample) { return sample ? sample->frames : 0; }
