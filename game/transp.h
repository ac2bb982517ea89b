// The transporters (the bonus, death-route and gem-path platforms that ride
// a rail of the level), the level finish check and the checkpoint test of
// the resets.
#pragma once

#include <stdint.h>

#include "game/game.h"

// The transporters' rails and their platform models' object-table rows.
enum {
    RAIL_BONUS_ROUTE = 5,
    RAIL_DEATH_ROUTE = 6,
    RAIL_GEM_ROUTE = 7,
    OBJTAB_BONUS_PLAT = 4,
    OBJTAB_DEATH_SOLID = 5,
    OBJTAB_DEATH_WIRE = 6,
    OBJTAB_GEM_SOLID = 7,
    OBJTAB_GEM_WIRE = 8,
};

// The platforms: the bonus area's entry [0] and exit [1], the death route's
// and the gem path's.
extern struct obj_s bonus_obj[2];
extern struct obj_s gempath_obj;
// Each transporter's trip: seconds into it and its length, the camera and
// platform splines it rides; death and gem path stay locked after an
// arrival until the player has stepped off.
extern float bonus_time, bonus_duration;
extern struct kagspline_s *bonus_pCAM, *bonus_pPLAT;
extern float death_time, death_duration;
extern int32_t death_lock;
extern float gempath_time, gempath_duration;
extern struct kagspline_s *gempath_pCAM, *gempath_pPLAT;
extern int32_t gempath_lock;
// Where the finish pad counts as reached, in world units.
extern float FINISHRADIUSLEVEL;

// The departure and arrival cue: a sound at the player and a pad buzz.
void TransporterGo(void);
// One tick of each transporter with the player riding or not; the player's
// movement calls them.
void BonusTransporter(struct creature_s *player);
void DeathTransporter(struct creature_s *player);
void GemPathTransporter(struct creature_s *player);
// Places a body as a transporter platform at a position.
void StartTransporter(struct obj_s *body, const struct kavec_s *position);
// Settles an arrived platform where it is and stands its rider on its top.
void FinishTransporter(struct obj_s *platform, struct obj_s *rider);
void DrawTransporters__retail(void);
// One tick of the level finish: when the level is done, which progress bits
// the visit earned, and (after the finish's hold) what comes next.
void CheckFinish(struct obj_s *body);
void CheckFinish__retail(struct obj_s *body);
// 1 when a rail position lies ahead of the active checkpoint, or when that
// cannot be told (no checkpoint, no rail, not on the main route); else 0.
int AheadOfCheckpoint(int rail, int segment, float fraction);
