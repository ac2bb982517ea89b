// The steady camera: while the hero jumps, the game camera is shown a height
// that holds at the take-off height instead of rising with him, by the live
// profile's camera stability (0 the console's camera, 100 held until
// landing).
#pragma once

struct cammtx_s;
struct obj_s;

// What the held height follows: valid once a step set it, the held height
// and the player's position at the last step.
struct om_steadycam_s {
    bool valid;
    float held;
    float x, y, z;
};
extern om_steadycam_s om_steadycam;
// The body whose height the camera step sees changed (none otherwise) and
// its real height.
extern struct obj_s *om_steadycam_obj;
extern float om_steadycam_y;

// Around the console camera step.
void om_steadycam_before(struct cammtx_s *camera, struct obj_s *body);
void om_steadycam_after(struct obj_s *body);
// One step of the held height over a state record: the height shown to the
// camera, y + stability x (held - y) / 100.
float om_steadycam_follow(om_steadycam_s *state, float x, float y, float z, bool grounded, int stability);
