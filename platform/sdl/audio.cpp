// The SDL backend's audio device: stereo, signed 16-bit, filled by the
// kit's callback on SDL's audio thread.
#include <cstdio>

#include "platform/sdl/internal.h"

void SdlBackend::audioThunk(void* self, Uint8* stream, int len) {
  auto* b = static_cast<SdlBackend*>(self);
  b->audioCb_(b->audioUser_, reinterpret_cast<int16_t*>(stream), len / 4);
}

bool SdlBackend::openAudio(int rate, AudioCallback cb, void* user) {
  closeAudio();
  if (!cb) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "blueknight: no sound: %s\n", SDL_GetError());
    return false;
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
    std::fprintf(stderr, "blueknight: no sound: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioCb_ = nullptr;
    audioUser_ = nullptr;
    return false;
  }
  SDL_PauseAudioDevice(audio_, 0);
  return true;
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
