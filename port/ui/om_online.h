// Online services: rich presence through the chat client's local
// connection, and the update check.
#pragma once

#include <stdint.h>

#include "game/om_presence.h"
#include "port/host/sdl3/om_sdl3.h"

struct om_discord_params_s {
    const char *application; // the presence application identifier
    const char *pipe;        // or null
    int retry_ms[2];         // 0: the defaults 5000 and 15000
};

struct om_activity_s {
    char details[128];
    char state[128];
    char large_image[32];
    char large_text[128];
    int64_t start_ms;
};

bool om_discord_start(const om_discord_params_s *params);
void om_discord_enable(bool on);
void om_discord_set(const om_activity_s *activity);
void om_discord_stop(void);
void om_presence_activity(const om_presence_s *snapshot, const char *version, int64_t start_ms,
                          om_activity_s *activity);

void om_update_enable(bool on, const char *version);
void om_update_poll(SDL_Window *window);

// What the services were last told: started, enabled, posts and the update
// check's switch.
extern bool om_discord_started, om_discord_on, om_update_on;
extern uint32_t om_discord_posts;
