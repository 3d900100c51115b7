// Our sound library: the six calls the game makes, a 32-channel software
// mixer at 44100 Hz stereo signed 16-bit, fed to the installed backend's
// audio output (SDL's audio thread, waveOut's feeder, the page's Web Audio,
// or the headless virtual clock).
#pragma once

#include <cstdint>

constexpr int FSOUND_FREE = -1;
constexpr int FSOUND_STEREO = 0x40;
constexpr int FSOUND_LOOP_OFF = 1;
constexpr int FSOUND_LOOP_NORMAL = 2;

struct FSOUND_SAMPLE;  // opaque sample handle

float FSOUND_GetVersion();
// Opens the output; nonzero when ready. 0 when the library is not ready:
// arguments it does not take, or no output to open (the system has no sound
// device, said once on standard error). There is no silent mode: a player
// without a sound card uses the system's own null output (SDL's dummy audio
// driver), which the library sees as a device.
signed char FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
// Loads a WAV file, converted once to 44100 Hz stereo S16. nullptr for a
// missing or unreadable file, or one whose converted sample would exceed
// 64 MiB. `index` must be FSOUND_FREE; offset and length are ignored (0).
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned int mode, int offset,
                                  int length);
// Starts the sample on `channel` (0..31), or on a free one with FSOUND_FREE
// (the one that has played longest when all are busy). Returns the channel,
// or -1 when nothing was started.
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample);
// FSOUND_LOOP_NORMAL: the sample on the channel repeats; FSOUND_LOOP_OFF: it
// ends at the end of the pass it is in.
signed char FSOUND_SetLoopMode(int channel, unsigned int loopmode);
// Stops output and frees every sample.
void FSOUND_Close();

// ---- beyond the six calls: tests and tools ---------------------------------
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 32;
constexpr int64_t kMaxSampleBytes = 64ll * 1024 * 1024;
// Test seam: the version FSOUND_GetVersion reports (negative: our own).
void fsoundSetReportedVersion(float version);
// Mixes `frames` stereo frames into `out` (what the output callback does).
// With out nullptr the channels only move on, as if mixed: the sounds end
// when they would have, and nothing is computed for ears that are not there.
void fsoundMix(int16_t* out, int frames);
// Nothing plays and the output stage is at rest (its level reached, the
// limiter let go): until a sound starts, or the level changes, all the mixer
// makes is silence and mixing changes nothing, so an output device may rest.
// Read under the audio lock.
bool fsoundIdle();
// Frames of a loaded sample after conversion (stereo frames).
int64_t fsoundSampleFrames(const FSOUND_SAMPLE* sample);
// While on, FSOUND_Close keeps the samples it would free, and
// FSOUND_Sample_Load gives a kept one (or the failure it met) again for the
// same name without reading the file: for many games in one process on
// files that do not change. The trace shows every call as it always does.
// Off frees what was kept.
void fsoundKeepSamples(bool on);
// Loads from memory (used by the file loader, fuzzing and tests).
FSOUND_SAMPLE* fsoundLoadWavMemory(const void* data, int size, const char* name);

// ---- the player's controls and the output stage ----------------------------
// The master volume in steps 1 (quietest) to kVolumeSteps (as mixed, the
// default); each step down is kVolumeStepDb quieter. Mute and pause bring the
// output to silence within about 10 ms; a pause also holds every sound where
// it is, and the sounds go on from there when it ends. Changes glide over
// about 10 ms, so none of them clicks. Kept across FSOUND_Close.
constexpr int kVolumeSteps = 8;
constexpr double kVolumeStepDb = 4.0;
void fsoundSetVolume(int step);  // clamped to 1..kVolumeSteps
int fsoundVolume();
void fsoundSetMuted(bool muted);
bool fsoundMuted();
void fsoundSetPaused(bool paused);
// The output limiter: where overlapping sounds would add up beyond
// kLimiterCeiling (under full scale) the gain drops at once just enough to
// stay there, and comes back to 1 at about 40 dB a second. Whatever stays
// within the ceiling passes sample for sample, and so does a sound playing
// alone, at any level.
constexpr int kLimiterCeiling = 31000;
