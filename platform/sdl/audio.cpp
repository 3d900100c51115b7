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
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlBackend::audioThunk;
  want.userdata = this;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audio_ == 0) {
    reportNoSoundDevice(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioCb_ = nullptr;
    audioUser_ = nullptr;
    return AudioOpen::kNoDevice;
  }
  SDL_PauseAudioDevice(audio_, 0);
  return AudioOpen::kOpened;
}

void SdlBackend::lockAudio() {
  if (audio_) SDL_LockAudioDevice(audio_);
}

void SdlBackend::unlockAudio() {
  if (audio_) SDL_UnlockAudioDevice(audio_);
}

void SdlBackend::closeAudio() {
  if (!audio_) return;
  SDL_CloseAudioDevice(audio_);  // waits for the callback to finish
  audio_ = 0;
  audioCb_ = nullptr;
  audioUser_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlBackend::holdAudio(bool hold) {
  if (audio_) SDL_PauseAudioDevice(audio_, hold ? 1 : 0);
}
