// The SDL backend's audio device: stereo, signed 16-bit, filled by the
// kit's callback on SDL's audio thread.
#include <dlfcn.h>

#include <cstdio>

#include "platform/sdl/internal.h"

namespace {

// libasound reports every step of a failed open on standard error itself
// (a machine without a sound card gets a dozen "ALSA lib" lines before
// SDL's one-line reason) and SDL has no setting for them. It takes an error
// handler, though: one that says nothing is set before SDL loads the library,
// which then finds it already loaded. SDL's own audio messages are held to
// the critical ones. The reason still reaches the player, in one line.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietenAudioLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_LOG_PRIORITY_CRITICAL);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;  // no ALSA, nothing to quieten; the handle stays open
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&quietAlsa);
}

}  // namespace

void SdlBackend::audioThunk(void* self, Uint8* stream, int len) {
  auto* b = static_cast<SdlBackend*>(self);
  b->audioCb_(b->audioUser_, reinterpret_cast<int16_t*>(stream), len / 4);
}

bool SdlBackend::openDevice() {
  SDL_AudioSpec want{};
  want.freq = audioRate_;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlBackend::audioThunk;
  want.userdata = this;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio_ == 0) return false;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

Backend::AudioOpen SdlBackend::openAudio(int rate, AudioCallback cb, void* user) {
  closeAudio();
  if (!cb || rate < 1) return AudioOpen::kFailed;
  quietenAudioLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reportNoSoundDevice(SDL_GetError());
    return AudioOpen::kNoDevice;
  }
  audioCb_ = cb;
  audioUser_ = user;
  audioRate_ = rate;
  if (!openDevice()) {
    reportNoSoundDevice(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioCb_ = nullptr;
    audioUser_ = nullptr;
    return AudioOpen::kNoDevice;
  }
  // SDL's disk output writes what it plays to a file, started anew by every
  // open: it only pauses, so that the file stays one.
  const char* driver = SDL_GetCurrentAudioDriver();
  diskOutput_ = driver && SDL_strcmp(driver, "disk") == 0;
  return AudioOpen::kOpened;
}

void SdlBackend::lockDevice() {
  if (audio_) SDL_LockAudioDevice(audio_);
}

void SdlBackend::unlockDevice() {
  if (audio_) SDL_UnlockAudioDevice(audio_);
}

void SdlBackend::closeAudio() {
  if (audio_) SDL_CloseAudioDevice(audio_);  // waits for the callback to finish
  if (!audioCb_) return;
  audio_ = 0;
  audioCb_ = nullptr;
  audioUser_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Closed, not paused: a paused SDL device goes on writing silence, which the
// sound server mixes for as long as the pause lasts. It opens again as it
// was (a device that will not open again leaves the game silent).
void SdlBackend::holdAudio(bool hold) {
  if (!audioCb_) return;
  if (diskOutput_) {
    if (audio_) SDL_PauseAudioDevice(audio_, hold ? 1 : 0);
  } else if (hold && audio_) {
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  } else if (!hold && !audio_) {
    openDevice();
  }
}
