// The port's wrappers of console-game functions: the plain name calls the
// console body (Name__retail) between the port's hooks.
#pragma once

// The per-tick input step.
void DoInput(void);
// Frees every material of the level and recreates the defaults.
void KaMtlRelease(void);
