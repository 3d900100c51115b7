// The sound bank and the library's trace, on the headless backend.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/sound/fsound.h"
#include "platform/headless/headless.h"
#include "platform/kit/kit.h"
#include "wav_fixture.h"

namespace {

const char* const kFiles[6] = {"sword2.wav", "gun2.wav",   "animals8.wav",
                               "explos.wav", "intro1.wav", "intro2.wav"};

std::vector<uint8_t> tinyWav(int level) {
  return wavfix::wav(1, 2, 44100, 16, wavfix::stereo16(64, [level](int k) {
                       return std::make_pair(level + k, -level - k);
                     }));
}

// A working directory of its own holding the six sounds (less any left out),
// and a trace kept in a temporary file.
class HeadlessSound : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    dir_ = ::testing::TempDir() + "soundbank_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf " + dir_ + " && mkdir -p " + dir_).c_str()), 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    trace_ = std::tmpfile();
    ASSERT_NE(trace_, nullptr);
    fsoundSetReportedVersion(-1);
  }
  void TearDown() override {
    FSOUND_Close();  // while the backend whose output it opened still lives
    installBackend(nullptr);
    backend_.reset();
    fsoundSetReportedVersion(-1);
    if (trace_) std::fclose(trace_);
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    std::system(("rm -rf " + dir_).c_str());
  }
  void writeSounds(const char* leaveOut) {
    for (int i = 0; i < 6; ++i) {
      if (!leaveOut || std::string(leaveOut) != kFiles[i]) {
        ASSERT_TRUE(wavfix::writeFile(kFiles[i], tinyWav(1000 * (i + 1))));
      }
    }
  }
  HeadlessOptions options(Backend::AudioOpen audio = Backend::AudioOpen::kOpened) {
    HeadlessOptions o;
    o.audio = audio;
    o.keys = {{100, true, kKeySpace}, {150, false, kKeySpace}};  // ends a failure's wait
    o.trace = trace_;
    return o;
  }
  // The sound and print events of the trace, without their time stamps.
  std::vector<std::string> events(const char* kind) {
    std::fflush(trace_);
    std::rewind(trace_);
    std::vector<std::string> out;
    char line[4096];
    while (std::fgets(line, sizeof line, trace_)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      const size_t ev = s.find("\"ev\":");
      if (ev != std::string::npos && s.find(kind, ev) == ev + 5) out.push_back(s.substr(ev));
    }
    return out;
  }
  // Installs a headless backend whose openAudio answers `audio`, living
  // until the end of the test.
  HeadlessBackend& install(Backend::AudioOpen audio = Backend::AudioOpen::kOpened) {
    backend_ = std::make_unique<HeadlessBackend>(options(audio));
    installBackend(backend_.get());
    return *backend_;
  }
  std::string oldDir_, dir_;
  std::FILE* trace_ = nullptr;
  std::unique_ptr<HeadlessBackend> backend_;
};

constexpr Backend::AudioOpen kOpened = Backend::AudioOpen::kOpened;
constexpr Backend::AudioOpen kNoDevice = Backend::AudioOpen::kNoDevice;
constexpr Backend::AudioOpen kFailed = Backend::AudioOpen::kFailed;

struct BankCase {
  const char* name;
  float version;             // negative: the library's own
  Backend::AudioOpen audio;  // what the backend's openAudio answers
  const char* missing;       // a sound file left out
  const char* message;       // nullptr: initSound returns
  int loaded;                // sounds loaded before the failure (or all six)
};
void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

class SoundBank : public HeadlessSound, public ::testing::WithParamInterface<BankCase> {};

TEST_P(SoundBank, LoadsInOrderOrFailsWithItsMessage) {
  const BankCase& c = GetParam();
  writeSounds(c.missing);
  fsoundSetReportedVersion(c.version);
  HeadlessBackend& backend = install(c.audio);
  openGameDisplay();

  bool ended = false;
  int code = 0;
  try {
    initSound();
  } catch (const ProgramEnd& e) {
    ended = true;
    code = e.code;
  }

  std::vector<std::string> want;
  if (c.version < 0 || c.version >= 3.74f)
    want.push_back(
        std::string("\"ev\":\"sound\",\"call\":\"Init\",\"rate\":44100,\"channels\":32,") +
        "\"ok\":" + (c.audio == kOpened ? "true}" : "false}"));
  for (int i = 0; i < c.loaded; ++i)
    want.push_back(std::string("\"ev\":\"sound\",\"call\":\"SampleLoad\",\"file\":\"") + kFiles[i] +
                   "\",\"ok\":true}");
  if (c.missing)
    want.push_back(std::string("\"ev\":\"sound\",\"call\":\"SampleLoad\",\"file\":\"") + c.missing +
                   "\",\"ok\":false}");
  EXPECT_EQ(events("\"sound\""), want);

  if (c.message) {
    ASSERT_TRUE(ended);
    EXPECT_EQ(code, 1);  // a failure is not a success
    EXPECT_GE(backend.nowMs(), 100) << "the failure must wait for a key";
    const std::vector<std::string> prints = events("\"print\"");
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0],
              std::string("\"ev\":\"print\",\"row\":1,\"col\":1,\"text\":\"") + c.message + "\"}");
  } else {
    EXPECT_FALSE(ended);
    FSOUND_SAMPLE* const handles[6] = {swordSample,     gunSample,    animalsSample,
                                       explosionSample, intro1Sample, intro2Sample};
    for (int i = 0; i < 6; ++i) {
      ASSERT_NE(handles[i], nullptr) << kFiles[i];
      EXPECT_EQ(fsoundSampleFrames(handles[i]), 64);
      for (int j = 0; j < i; ++j) EXPECT_NE(handles[i], handles[j]);
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, SoundBank,
    ::testing::Values(
        BankCase{"OwnVersion", -1, kOpened, nullptr, nullptr, 6},
        BankCase{"Version374Passes", 3.74f, kOpened, nullptr, nullptr, 6},
        BankCase{"Version373Fails", 3.73f, kOpened, nullptr, "FMOD version 3.74 or greater required", 0},
        // No sound device: the library is not ready, and there is no
        // silent mode to fall back on.
        BankCase{"NoSoundDevice", -1, kNoDevice, nullptr, "Can't initialize FMOD", 0},
        BankCase{"LibraryFails", -1, kFailed, nullptr, "Can't initialize FMOD", 0},
        BankCase{"Sword2Missing", -1, kOpened, "sword2.wav", "sword2.wav not found", 0},
        BankCase{"Gun2Missing", -1, kOpened, "gun2.wav", "gun2.wav not found", 1},
        BankCase{"Animals8Missing", -1, kOpened, "animals8.wav", "animals8.wav not found", 2},
        BankCase{"ExplosMissing", -1, kOpened, "explos.wav", "explos.wav not found", 3},
        BankCase{"Intro1Missing", -1, kOpened, "intro1.wav", "intro1.wav not found", 4},
        BankCase{"Intro2Missing", -1, kOpened, "intro2.wav", "intro2.wav not found", 5}),
    [](const ::testing::TestParamInfo<BankCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(HeadlessSound, TracesEachCallAndPlaysOnTheVirtualClock) {
  writeSounds(nullptr);
  HeadlessBackend& backend = install();
  backend.recordAudio(true);

  EXPECT_GE(FSOUND_GetVersion(), 3.74f);
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  FSOUND_SAMPLE* gun = FSOUND_Sample_Load(FSOUND_FREE, "gun2.wav", FSOUND_STEREO, 0, 0);
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, "none.wav", FSOUND_STEREO, 0, 0), nullptr);
  EXPECT_EQ(FSOUND_PlaySound(FSOUND_FREE, gun), 0);
  EXPECT_EQ(FSOUND_SetLoopMode(1, FSOUND_LOOP_NORMAL), 1);
  sleepUnbroken(20);

  // The gun sound (64 frames of 2000 + k, -2000 - k) is heard from the
  // moment it was started, then silence.
  const std::vector<int16_t> heard = backend.heard(0, 20);
  ASSERT_EQ(heard.size(), size_t(44100 / 50) * 2);
  for (int k = 0; k < 64; ++k) {
    ASSERT_EQ(heard[size_t(k) * 2], 2000 + k) << "frame " << k;
    ASSERT_EQ(heard[size_t(k) * 2 + 1], -2000 - k) << "frame " << k;
  }
  for (size_t i = 128; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "sample " << i;

  FSOUND_Close();
  const std::vector<std::string> want = {
      "\"ev\":\"sound\",\"call\":\"Init\",\"rate\":44100,\"channels\":32,\"ok\":true}",
      "\"ev\":\"sound\",\"call\":\"SampleLoad\",\"file\":\"gun2.wav\",\"ok\":true}",
      "\"ev\":\"sound\",\"call\":\"SampleLoad\",\"file\":\"none.wav\",\"ok\":false}",
      "\"ev\":\"sound\",\"call\":\"PlaySound\",\"channel\":-1,\"sample\":\"gun2.wav\"}",
      "\"ev\":\"sound\",\"call\":\"SetLoopMode\",\"channel\":1,\"mode\":2}",
      "\"ev\":\"sound\",\"call\":\"Close\"}",
  };
  EXPECT_EQ(events("\"sound\""), want);
}

// No sound device: FSOUND_Init reports 0 every time it is asked, nothing
// is left open, and standard error has one line naming the device and where
// to read what to do, whatever the audio libraries say. In a process of its
// own: the line is written once a run.
TEST_F(HeadlessSound, NoSoundDeviceIsNeverReadyAndSaysSoOnce) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  writeSounds(nullptr);
  EXPECT_EXIT(
      {
        install(kNoDevice);
        int ready = FSOUND_Init(44100, 32, 0);
        ready += FSOUND_Init(44100, 32, 0);
        FSOUND_Close();
        ready += FSOUND_Init(44100, 32, 0);
        std::fflush(stderr);
        std::_Exit(ready);
      },
      ::testing::ExitedWithCode(0),
      "^blueknight: no sound device \\(none, as the test asked\\); "
      "blueknight --help says how to play without one\n$");
  install(kNoDevice);
  EXPECT_EQ(FSOUND_Init(44100, 32, 0), 0);
  EXPECT_EQ(events("\"sound\""),
            std::vector<std::string>{
                "\"ev\":\"sound\",\"call\":\"Init\",\"rate\":44100,\"channels\":32,\"ok\":false}"});
}

}  // namespace
