// Rich presence inside: the JSON writer, the chat client's framing, the local
// socket the client listens on, and the presence thread's record and loop
// step (the thread runs the step; tests drive it with their own clock).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/ui/om_online.h"

// ---- JSON writer: once an append does not fit, ok stays clear and every
// later append is dropped.
struct om_json_s {
    char *buf;
    size_t cap;
    size_t len;
    bool ok;
};

void om_json_begin(om_json_s *w, char *buf, size_t cap);
void om_json_raw(om_json_s *w, const char *text);
void om_json_string(om_json_s *w, const char *text);
// Skipped when value is empty; *first says whether a comma goes before it.
void om_json_field(om_json_s *w, const char *name, const char *value, bool *first);

// ---- framing: uint32 opcode, uint32 payload length (little-endian), payload.
enum : uint32_t {
    OM_DISCORD_OP_HANDSHAKE = 0,
    OM_DISCORD_OP_FRAME = 1,
    OM_DISCORD_OP_CLOSE = 2,
    OM_DISCORD_OP_PING = 3,
    OM_DISCORD_OP_PONG = 4,
};
enum : uint32_t {
    OM_DISCORD_HEADER = 8,
    OM_DISCORD_PAYLOAD_MAX = 65536,
};

size_t om_discord_frame(uint8_t *buf, size_t cap, uint32_t opcode, const void *payload, size_t length);
// The frame's whole length, 0 while incomplete, -1 when the payload is too long.
long om_discord_unframe(const uint8_t *buf, size_t length, uint32_t *opcode, uint32_t *payload_length);
bool om_discord_handshake(char *buf, size_t cap, const char *client_id);
bool om_discord_payload(char *buf, size_t cap, const om_activity_s *a, uint32_t pid, uint32_t nonce);
// The string value of the first "key" in json[0..length); false unless complete.
bool om_discord_field(const char *json, size_t length, const char *key, char *out, size_t size);
bool om_discord_same(const om_activity_s *a, const om_activity_s *b);

// ---- the client's local socket (on Windows a named pipe)
// The standard name of index 0..9: $XDG_RUNTIME_DIR (else TMPDIR, TMP, TEMP,
// /tmp) + "/discord-ipc-N".
bool om_pipe_name(int index, char *out, size_t size);
int om_pipe_open(const char *path);                   // a descriptor, or -1
int om_pipe_read(int fd, void *buf, size_t cap);      // bytes, 0 none waiting, -1 lost
bool om_pipe_write(int fd, const void *buf, size_t n); // all of it, or false
void om_pipe_close(int fd);

// ---- the presence thread
struct om_discord_s {
    SDL_Thread *thread;
    SDL_Mutex *mutex;
    SDL_Condition *cond;
    SDL_Semaphore *done; // count 0; signalled when the thread ends
    char client_id[32];
    char pipe[256]; // empty: the standard names
    uint32_t send_ms;
    uint32_t retry_ms;
    SDL_AtomicInt ready;
    uint8_t stop, enabled, finished, detached, posted;
    om_activity_s activity;
};

struct om_link_s {
    int fd; // -1 none
    bool connected;
    bool no_client_logged;
    bool sent;
    uint64_t next_attempt;
    uint64_t handshake_deadline;
    uint64_t last_send;
    uint32_t nonce;
    om_activity_s last;
    char logged[128];
    char json[4096];
    uint8_t recv[OM_DISCORD_HEADER + OM_DISCORD_PAYLOAD_MAX];
    size_t fill;
    uint8_t send[OM_DISCORD_HEADER + OM_DISCORD_PAYLOAD_MAX];
};

enum : uint32_t {
    OM_DISCORD_SEND_MS = 5000,
    OM_DISCORD_RETRY_MS = 15000,
    OM_DISCORD_HANDSHAKE_MS = 5000,
    OM_DISCORD_POLL_MS = 100,
    OM_DISCORD_STOP_MS = 500,
};

// The record with its mutex, condition and semaphore, no thread; null with the
// reason left by SDL_SetError.
om_discord_s *om_discord_make(const om_discord_params_s *params);
void om_discord_free(om_discord_s *rec);
om_link_s *om_link_new(void);
void om_link_free(om_link_s *link);
void om_link_close(om_discord_s *rec, om_link_s *link, uint64_t now, const char *reason);
// One turn of the loop at time now (ms); the time to wait, -1 until woken.
int32_t om_discord_step(om_discord_s *rec, om_link_s *link, uint64_t now);
int om_discord_main(void *rec);

// How om_discord_stop waits for the thread's end (tests stand in for it).
extern bool (*om_discord_wait_end)(SDL_Semaphore *done, int32_t ms);
