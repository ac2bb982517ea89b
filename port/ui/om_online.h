// Online services: rich presence through the chat client's local
// connection, and the update check.
#pragma once

#include <stdint.h>

#include "port/flow/om_presence.h"
#include "port/host/sdl3/om_sdl3.h"

struct om_discord_params_s {
    const char *application; // the presence application identifier
    const char *pipe;        // a socket path, or null for the client's standard names
    uint32_t interval_ms[2]; // least time between two activities, between two connection
                             // attempts; 0: the defaults 5000 and 15000
};

struct om_activity_button_s {
    char label[33];
    char url[128];
};

// What the chat client shows; every text zero-ended, an empty text is left out.
struct om_activity_s {
    char name[128];
    char details[128]; // first line
    char state[128];   // second line
    char large_image[32];
    char large_text[128];
    char small_image[32];
    char small_text[128];
    int64_t start_ms; // Unix time in milliseconds; 0 none
    om_activity_button_s buttons[2];
    int32_t button_count; // 0..2
};

bool om_discord_start(const om_discord_params_s *params);
void om_discord_enable(bool on);
void om_discord_set(const om_activity_s *activity);
bool om_discord_ready(void);
void om_discord_stop(void);

void om_presence_activity(const om_presence_s *snapshot, const char *build_name, int64_t start_ms,
                          om_activity_s *activity);
void om_presence_title(const char *text, char *out, size_t size);

// The update check's results: on, state (0 not started, 1 running, 2 no newer
// release or failed, 3 a newer release found) and the release page asked for.
extern SDL_AtomicInt om_update_on, om_update_state, om_update_wanted;
extern char om_update_build[32], om_update_found[32];

void om_update_enable(bool on, const char *version);
bool om_update_available(void);
void om_update_open(void);
void om_update_poll(SDL_Window *window);
bool om_update_numbers(const char *text, int32_t *a, int32_t *b, int32_t *c);
bool om_update_compare(const char *a, const char *b, int *result);
bool om_update_tag(const char *answer, char *out, size_t size);
// The thread's body (the thread "update" runs it once).
void om_update_run(void);

// Settings of the build, never secrets: where the latest release is described,
// the release page of a tag ("%s" the tag), and the certificates to trust
// (null: the system's; tests point it at their own authority).
extern const char *om_update_query_url;
extern const char *om_update_page_url;
extern const char *om_http_ca_file;
// How the release page is opened (SDL_OpenURL; tests stand in for it).
extern bool (*om_update_open_url)(const char *url);

// An https GET; the answer (freed with SDL_free) holds the body and a zero.
bool om_http_get(const char *url, const char *agent, uint32_t timeout_ms, char **answer, int *status);
