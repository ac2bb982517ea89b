// The probe: the beams under a probe creature that marks a level's finish,
// and the probe that comes down over the hub door the player stands on.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"

struct obj_s;

enum {
    PROBE_CHARACTER = 177,
    GDEB_PROBEGLOW = 76,
    GDEB_PROBESPARK2 = 78,
};

// The hub door probe. probey is the descent's phase times the tick rate,
// probecol the beams' strength times the tick rate (0 to 128 once divided).
extern int32_t probeon, probey, probetime, probecol;
extern int16_t proberot[3];
extern kavec_s probepos, probedpos, probespk, probepos2;

// The beams of a probe creature, at its body's place and heading.
void DrawProbeFX(struct obj_s *body);
// One step of the hub door probe, drawing included; once per drawn frame.
void YorvProbe(void);
void InitProbe(void);
