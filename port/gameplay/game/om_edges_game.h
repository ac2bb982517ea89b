// Three small reworks of the hero on foot: standing on bevelled platform
// edges, staying on the entry line in side-on sections, and deadly hitboxes
// that match their models.
#pragma once

#include <stdint.h>

#include "gamelib/terrain.h"

struct creature_s;
struct obj_s;

// The edge grip around the ellipsoid sweep of the player's probe.
void om_edges_impact(TerTempInfoType *hit, uint8_t *state);
void om_edges_scan(uint8_t *probe);
void om_edges_scanned(uint8_t *probe);
// The upward component of a bevel's normal at a contact reach (a share of
// the radius) from the centre of an ellipsoid of vertical scale y.
float om_edges_threshold(float reach, float y);
struct om_edges_state_s {
    bool rim;
    uint8_t flags[2];
    uint32_t frame;
};
extern om_edges_state_s om_edges;

// The side-on line, last in the player's horizontal mover.
void om_line2d_hold(struct creature_s *player);
struct om_line2d_state_s {
    bool on;
    uint32_t frame;
    int rail;
    bool free;
    float across;
};
extern om_line2d_state_s om_line2d;

// The deadly hitboxes: shrunk for the player's collision pass and put back
// exactly after it.
void om_hazards_shrink(struct obj_s *player_body);
void om_hazards_restore(struct obj_s *player_body);
float om_hazards_particle(float radius);
void om_hazards_chase(struct obj_s *body);
float om_hazards_radius(const struct obj_s *body);
enum { OM_HAZARDS_SAVED = 64 };
struct om_hazard_saved_s {
    struct obj_s *body;
    float radius;
    float min[3], max[3];
};
extern int om_hazards_count;
extern om_hazard_saved_s om_hazards_saved[OM_HAZARDS_SAVED];
