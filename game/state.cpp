#include "game/state.h"

std::array<Actor*, kMaxActors> actors{};
int32_t actorCount = 0;
int32_t running = 0;
int32_t gameOver = 0;
int32_t inputBusy = 0;
int32_t nextId = 0;
int32_t aiStep = 0;
int32_t fireLatch = 0;
