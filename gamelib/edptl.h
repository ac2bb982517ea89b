// Particle effect files.
#pragma once

#include <stdint.h>

// Called by the level load.
void ParticleReset(void);
void edppDestroyAllParticles(void);
void edppDestroyAllEffects(void);
int edppLoadEffects(const char *path, int flag);
int edppMergeEffects(const char *path, int flag);
void edppRestartAllEffectsInLevel(void);
