// Rich presence: the thread "discord" owns the connection to the chat client,
// answers its pings and sends the posted activity when it changed, at most
// once per send interval. The main thread only posts under the mutex.
#include "port/ui/om_discord.h"

#include <unistd.h>

#include "port/host/om_log.h"

// Keeps one record per running session: the main thread leaves an activity and an enabled flag in
// it, and the worker thread carries them over a local pipe as framed JSON. om_discord_main loops
// over om_discord_step, which copies the record under the mutex, opens the pipe, reads frames,
// sends if needed and returns how long to sleep. The pipe state lives in a link that the worker
// alone creates, uses and frees. Start must come before enable, set or stop, which otherwise do
// nothing; this pointer has no lock and belongs to the main thread.
static om_discord_s *om_discord;

// True when the worker signalled the end within ms, false on a timeout.
static bool om_discord_wait_default(SDL_Semaphore *done, int32_t ms)
{
    return SDL_WaitSemaphoreTimeout(done, ms);
}
// Not static, so another file can put its own wait in place of the default. om_discord_stop
// follows a true result with SDL_WaitThread, so an early true makes it block until the worker
// really ends.
bool (*om_discord_wait_end)(SDL_Semaphore *done, int32_t ms) = om_discord_wait_default;

// ---------------------------------------------------------------- messages

static void om_put32(uint8_t *p, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint32_t om_get32(const uint8_t *p)
{
    // Each byte is widened to 32 bits unsigned before the shift; a plain uint8_t would become a
    // signed int, and 0x80 or more shifted by 24 would overflow it.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Builds header and payload in buf and returns their total size, or 0 when the payload is too long
// or buf too small. Opcode 1 with 300 payload bytes starts 01 00 00 00 2C 01 00 00.
size_t om_discord_frame(uint8_t *buf, size_t cap, uint32_t opcode, const void *payload, size_t length)
{
    // The length limit is tested first, so the addition after it cannot wrap around.
    if (length > OM_DISCORD_PAYLOAD_MAX || cap < OM_DISCORD_HEADER + length)
        return 0;
    om_put32(buf, opcode);
    om_put32(buf + 4, (uint32_t)length);
    if (length)
        SDL_memcpy(buf + OM_DISCORD_HEADER, payload, length);
    return OM_DISCORD_HEADER + length;
}

// Looks at the front of buf for one frame: its total size when complete, 0 when more bytes are
// needed, -1 when the announced length is over the limit. The outputs are written only once a
// whole header is there.
long om_discord_unframe(const uint8_t *buf, size_t length, uint32_t *opcode, uint32_t *payload_length)
{
    if (length < OM_DISCORD_HEADER)
        return 0;
    *opcode = om_get32(buf);
    *payload_length = om_get32(buf + 4);
    // Refused before waiting for the payload: a length over the limit might never fit in the
    // receive buffer, and the caller would wait for it for ever.
    if (*payload_length > OM_DISCORD_PAYLOAD_MAX)
        return -1;
    if (length < OM_DISCORD_HEADER + (size_t)*payload_length)
        return 0;
    return (long)(OM_DISCORD_HEADER + *payload_length);
}

bool om_discord_handshake(char *buf, size_t cap, const char *client_id)
{
    om_json_s w;
    om_json_begin(&w, buf, cap);
    om_json_raw(&w, "{\"v\":1,\"client_id\":");
    om_json_string(&w, client_id);
    om_json_raw(&w, "}");
    return w.ok;
}

// Writes the SET_ACTIVITY command as JSON and returns the writer's ok flag. Timestamps, assets and
// buttons are left out entirely when the activity has none.
bool om_discord_payload(char *buf, size_t cap, const om_activity_s *a, uint32_t pid, uint32_t nonce)
{
    char num[32];
    om_json_s w;
    om_json_begin(&w, buf, cap);
    SDL_snprintf(num, sizeof num, "%u", (unsigned)pid);
    om_json_raw(&w, "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":");
    om_json_raw(&w, num);
    om_json_raw(&w, ",\"activity\":{\"type\":0");
    // False because "type" already stands in this object; it is set to true after each newly
    // opened brace below, where no member precedes.
    bool first = false;
    om_json_field(&w, "name", a->name, &first);
    om_json_field(&w, "details", a->details, &first);
    om_json_field(&w, "state", a->state, &first);
    if (a->start_ms > 0) {
        SDL_snprintf(num, sizeof num, "%lld", (long long)a->start_ms);
        om_json_raw(&w, ",\"timestamps\":{\"start\":");
        om_json_raw(&w, num);
        om_json_raw(&w, "}");
    }
    if (a->large_image[0] || a->large_text[0] || a->small_image[0] || a->small_text[0]) {
        om_json_raw(&w, ",\"assets\":{");
        first = true;
        om_json_field(&w, "large_image", a->large_image, &first);
        om_json_field(&w, "large_text", a->large_text, &first);
        om_json_field(&w, "small_image", a->small_image, &first);
        om_json_field(&w, "small_text", a->small_text, &first);
        om_json_raw(&w, "}");
    }
    if (a->button_count > 0) {
        om_json_raw(&w, ",\"buttons\":[");
        // At most two buttons go out, however large button_count is; om_discord_same compares the
        // same two.
        for (int i = 0; i < a->button_count && i < 2; i++) {
            om_json_raw(&w, i ? ",{" : "{");
            first = true;
            om_json_field(&w, "label", a->buttons[i].label, &first);
            om_json_field(&w, "url", a->buttons[i].url, &first);
            om_json_raw(&w, "}");
        }
        om_json_raw(&w, "]");
    }
    SDL_snprintf(num, sizeof num, "%u", (unsigned)nonce);
    // The two braces close "activity" and "args", which puts "nonce" beside "cmd" at the top
    // level.
    om_json_raw(&w, "}},\"nonce\":\"");
    om_json_raw(&w, num);
    om_json_raw(&w, "\"}");
    return w.ok;
}

static bool om_is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A small scan instead of a JSON parser: finds the first quoted occurrence of key at any nesting
// depth and copies the string value after it. The json need not end in a zero, since every read is
// checked against length. True only when the closing quote was found; a value longer than out is
// cut to size - 1 bytes and still counts as found.
bool om_discord_field(const char *json, size_t length, const char *key, char *out, size_t size)
{
    char quoted[42];
    size_t klen = SDL_strlen(key);
    if (size)
        out[0] = 0;
    // 39 key bytes and two quotes make 41, which fits in quoted.
    if (klen >= 40 || size == 0)
        return false;
    quoted[0] = '"';
    SDL_memcpy(quoted + 1, key, klen);
    quoted[klen + 1] = '"';
    size_t qlen = klen + 2;
    size_t i = 0;
    for (;; i++) {
        if (i + qlen > length)
            return false;
        if (SDL_memcmp(json + i, quoted, qlen) == 0)
            break;
    }
    i += qlen;
    while (i < length && om_is_blank(json[i]))
        i++;
    if (i >= length || json[i++] != ':')
        return false;
    while (i < length && om_is_blank(json[i]))
        i++;
    if (i >= length || json[i++] != '"')
        return false;
    size_t n = 0;
    for (; i < length; i++) {
        char c = json[i];
        if (c == '"') {
            out[n] = 0;
            return true;
        }
        // A backslash is dropped and the next character taken as it stands, so an escaped quote
        // does not end the value, and \n yields the letter n.
        if (c == '\\') {
            if (++i >= length)
                break;
            c = json[i];
        }
        if (n + 1 < size)
            out[n++] = c;
    }
    // The text ended inside the value: out holds what was read so far, terminated, but the result
    // is false.
    out[n] = 0;
    return false;
}

// Compares by content everything om_discord_payload takes from an activity, so equal means that
// sending again would change nothing. A field added to the payload has to be added here too, or a
// change in it alone is not sent.
bool om_discord_same(const om_activity_s *a, const om_activity_s *b)
{
    const char *const fa[] = {a->name, a->details, a->state, a->large_image,
                              a->large_text, a->small_image, a->small_text};
    const char *const fb[] = {b->name, b->details, b->state, b->large_image,
                              b->large_text, b->small_image, b->small_text};
    for (size_t i = 0; i < SDL_arraysize(fa); i++)
        if (SDL_strcmp(fa[i], fb[i]) != 0)
            return false;
    if (a->start_ms != b->start_ms || a->button_count != b->button_count)
        return false;
    for (int i = 0; i < a->button_count && i < 2; i++)
        if (SDL_strcmp(a->buttons[i].label, b->buttons[i].label) != 0 ||
            SDL_strcmp(a->buttons[i].url, b->buttons[i].url) != 0)
            return false;
    return true;
}

// ---------------------------------------------------------------- the record

om_discord_s *om_discord_make(const om_discord_params_s *params)
{
    // Zeroed memory is the starting state: not enabled, nothing posted, not stopping, neither
    // finished nor detached.
    om_discord_s *rec = (om_discord_s *)SDL_calloc(1, sizeof *rec);
    if (!rec) {
        SDL_SetError("out of memory");
        return nullptr;
    }
    SDL_strlcpy(rec->client_id, params->application ? params->application : "", sizeof rec->client_id);
    SDL_strlcpy(rec->pipe, params->pipe ? params->pipe : "", sizeof rec->pipe);
    // An interval of 0 selects the default.
    rec->send_ms = params->interval_ms[0] ? params->interval_ms[0] : OM_DISCORD_SEND_MS;
    rec->retry_ms = params->interval_ms[1] ? params->interval_ms[1] : OM_DISCORD_RETRY_MS;
    rec->mutex = SDL_CreateMutex();
    rec->cond = SDL_CreateCondition();
    rec->done = SDL_CreateSemaphore(0);
    if (!rec->mutex || !rec->cond || !rec->done) {
        // om_discord_free skips the members that were not created, so a half-built record can go
        // through it.
        om_discord_free(rec);
        return nullptr;
    }
    return rec;
}

void om_discord_free(om_discord_s *rec)
{
    if (!rec)
        return;
    if (rec->done)
        SDL_DestroySemaphore(rec->done);
    if (rec->cond)
        SDL_DestroyCondition(rec->cond);
    if (rec->mutex)
        SDL_DestroyMutex(rec->mutex);
    SDL_free(rec);
}

om_link_s *om_link_new(void)
{
    om_link_s *link = (om_link_s *)SDL_calloc(1, sizeof *link);
    // 0 is a valid descriptor, so the zeroed field would pass for an open pipe; -1 means closed
    // throughout.
    if (link)
        link->fd = -1;
    return link;
}

void om_link_free(om_link_s *link)
{
    if (!link)
        return;
    om_pipe_close(link->fd);
    SDL_free(link);
}

// Logs each new reason once, so a client that keeps refusing does not fill
// the log.
static void om_link_log(om_link_s *link, const char *message)
{
    if (SDL_strcmp(link->logged, message) == 0)
        return;
    SDL_strlcpy(link->logged, message, sizeof link->logged);
    SDL_LogInfo(OM_LOG_NET, "discord: %s", message);
}

// Back to the unconnected state, with the next attempt one retry interval away. The reason is
// logged only if a pipe was open.
void om_link_close(om_discord_s *rec, om_link_s *link, uint64_t now, const char *reason)
{
    if (link->fd >= 0) {
        om_pipe_close(link->fd);
        link->fd = -1;
        om_link_log(link, reason);
    }
    link->connected = false;
    // Makes the next connection send the activity at once, without comparing it to the last one or
    // waiting for the send interval.
    link->sent = false;
    // Drops a half-received frame, which would otherwise be joined to the next connection's first
    // bytes.
    link->fill = 0;
    link->next_attempt = now + rec->retry_ms;
    SDL_SetAtomicInt(&rec->ready, 0);
}

static bool om_link_send(om_link_s *link, uint32_t opcode, const void *payload, size_t length)
{
    size_t n = om_discord_frame(link->send, sizeof link->send, opcode, payload, length);
    return n && om_pipe_write(link->fd, link->send, n);
}

// Expects link->fd to be -1. A pipe named in the parameters is the only one tried; otherwise the
// names numbered 0 to 9 are tried until one opens. Success only means that the handshake was
// written: connected stays false until READY arrives.
static void om_link_open(om_discord_s *rec, om_link_s *link, uint64_t now)
{
    if (rec->pipe[0]) {
        link->fd = om_pipe_open(rec->pipe);
    } else {
        char name[256];
        for (int i = 0; i < 10 && link->fd < 0; i++)
            if (om_pipe_name(i, name, sizeof name))
                link->fd = om_pipe_open(name);
    }
    if (link->fd < 0) {
        // Logged once per absence: the flag is cleared when a pipe opens or when presence is
        // disabled.
        if (!link->no_client_logged) {
            link->no_client_logged = true;
            SDL_LogInfo(OM_LOG_NET, "discord: no Discord client running; looking again every %u s",
                        (unsigned)(rec->retry_ms / 1000));
        }
        link->next_attempt = now + rec->retry_ms;
        return;
    }
    link->no_client_logged = false;
    link->handshake_deadline = now + OM_DISCORD_HANDSHAKE_MS;
    if (!om_discord_handshake(link->json, sizeof link->json, rec->client_id) ||
        !om_link_send(link, OM_DISCORD_OP_HANDSHAKE, link->json, SDL_strlen(link->json)))
        om_link_close(rec, link, now, "the handshake failed");
}

// Reads what is waiting and handles every complete frame; false when the
// link was closed.
static bool om_link_receive(om_discord_s *rec, om_link_s *link, uint64_t now)
{
    // Stops when nothing is waiting or the buffer is full; the rest is read in a later step.
    while (link->fill < sizeof link->recv) {
        int n = om_pipe_read(link->fd, link->recv + link->fill, sizeof link->recv - link->fill);
        if (n < 0) {
            om_link_close(rec, link, now, link->connected ? "lost the connection" : "closed during the handshake");
            return false;
        }
        if (n == 0)
            break;
        link->fill += (size_t)n;
    }
    for (;;) {
        uint32_t op = 0, plen = 0;
        long total = om_discord_unframe(link->recv, link->fill, &op, &plen);
        if (total < 0) {
            om_link_close(rec, link, now, "a frame too long");
            return false;
        }
        // An incomplete frame stays at the front of the buffer until the next step adds to it.
        if (total == 0)
            return true;
        // Points into the receive buffer and has no terminating zero, so it is passed on with plen
        // and used before the memmove below.
        const char *payload = (const char *)link->recv + OM_DISCORD_HEADER;
        char text[128];
        if (op == OM_DISCORD_OP_FRAME && om_discord_field(payload, plen, "evt", text, sizeof text)) {
            if (SDL_strcmp(text, "READY") == 0 && !link->connected) {
                link->connected = true;
                // Forgets the last logged reason, so the same failure is logged again after a
                // connection that worked.
                link->logged[0] = 0;
                SDL_SetAtomicInt(&rec->ready, 1);
                SDL_LogInfo(OM_LOG_NET, "discord: connected");
            } else if (SDL_strcmp(text, "ERROR") == 0) {
                if (om_discord_field(payload, plen, "message", text, sizeof text) ||
                    om_discord_field(payload, plen, "error", text, sizeof text))
                    om_link_log(link, text);
            }
        } else if (op == OM_DISCORD_OP_CLOSE) {
            // A close frame without a readable reason, an empty one included, is logged as
            // "closed".
            if (!om_discord_field(payload, plen, "message", text, sizeof text) &&
                !om_discord_field(payload, plen, "error", text, sizeof text))
                SDL_strlcpy(text, "closed", sizeof text);
            om_link_close(rec, link, now, text);
            return false;
        } else if (op == OM_DISCORD_OP_PING) {
            if (!om_link_send(link, OM_DISCORD_OP_PONG, payload, plen)) {
                om_link_close(rec, link, now, "lost the connection");
                return false;
            }
        }
        // Moves the following bytes to the front, as one read may bring several frames. Frames
        // with other opcodes are dropped here too.
        SDL_memmove(link->recv, link->recv + total, link->fill - (size_t)total);
        link->fill -= (size_t)total;
    }
}

// One round of the worker: returns the milliseconds to wait before the next, or -1 to wait without
// a time limit. It does not block on the mutex during pipe work, because it copies the shared
// fields first.
int32_t om_discord_step(om_discord_s *rec, om_link_s *link, uint64_t now)
{
    SDL_LockMutex(rec->mutex);
    bool posted = rec->posted, enabled = rec->enabled;
    om_activity_s activity = rec->activity;
    SDL_UnlockMutex(rec->mutex);

    if (!enabled) {
        // Done here rather than with om_link_close, which would log a reason and impose the retry
        // delay.
        om_pipe_close(link->fd);
        link->fd = -1;
        link->connected = false;
        link->sent = false;
        link->fill = 0;
        SDL_SetAtomicInt(&rec->ready, 0);
        link->next_attempt = now;
        link->no_client_logged = false;
        return -1;
    }
    if (link->fd < 0 && now >= link->next_attempt)
        om_link_open(rec, link, now);
    // Cannot go below zero: either the attempt is still ahead, or om_link_open has just failed and
    // moved it to now + retry_ms.
    if (link->fd < 0)
        return (int32_t)SDL_min(link->next_attempt - now, (uint64_t)INT32_MAX);
    if (!om_link_receive(rec, link, now))
        return (int32_t)rec->retry_ms;
    if (!link->connected) {
        // Only READY ends the handshake; without it the pipe is given up at the deadline and tried
        // again later.
        if (now >= link->handshake_deadline) {
            om_link_close(rec, link, now, "no answer to the handshake");
            return (int32_t)rec->retry_ms;
        }
        return OM_DISCORD_POLL_MS;
    }
    if (!posted)
        return OM_DISCORD_POLL_MS;
    // Only the latest activity is compared with the last one sent, so a change that is undone
    // within the interval sends nothing.
    if (link->sent && om_discord_same(&activity, &link->last))
        return OM_DISCORD_POLL_MS;
    // With send_ms 15000 and 4000 ms gone, 11000 remain; the wait is capped at the poll time so
    // that pings are still read meanwhile.
    if (link->sent && now - link->last_send < rec->send_ms)
        return (int32_t)SDL_min((uint64_t)rec->send_ms - (now - link->last_send), (uint64_t)OM_DISCORD_POLL_MS);
    link->nonce++;
    if (!om_discord_payload(link->json, sizeof link->json, &activity, (uint32_t)getpid(), link->nonce) ||
        !om_link_send(link, OM_DISCORD_OP_FRAME, link->json, SDL_strlen(link->json))) {
        om_link_close(rec, link, now, "lost the connection");
        return (int32_t)rec->retry_ms;
    }
    link->last = activity;
    link->sent = true;
    link->last_send = now;
    return OM_DISCORD_POLL_MS;
}

int om_discord_main(void *data)
{
    om_discord_s *rec = (om_discord_s *)data;
    om_link_s *link = om_link_new();
    for (;;) {
        SDL_LockMutex(rec->mutex);
        bool stop = rec->stop;
        SDL_UnlockMutex(rec->mutex);
        // Without a link the loop is skipped, but the ending below still runs, so om_discord_stop
        // gets its signal.
        if (stop || !link)
            break;
        int32_t wait = om_discord_step(rec, link, SDL_GetTicks64());
        SDL_LockMutex(rec->mutex);
        if (!rec->stop) {
            if (wait < 0)
                SDL_WaitCondition(rec->cond, rec->mutex);
            else if (wait > 0)
                SDL_WaitConditionTimeout(rec->cond, rec->mutex, wait);
        }
        SDL_UnlockMutex(rec->mutex);
    }
    om_link_free(link);
    SDL_SetAtomicInt(&rec->ready, 0);
    SDL_LockMutex(rec->mutex);
    // Set under the same lock as the reading of detached, so exactly one side takes on freeing the
    // record: the worker if stop gave up before this, otherwise om_discord_stop.
    rec->finished = 1;
    bool detached = rec->detached;
    SDL_UnlockMutex(rec->mutex);
    if (detached)
        om_discord_free(rec);
    else
        SDL_SignalSemaphore(rec->done); // om_discord_stop frees the record
    return 0;
}

// ---------------------------------------------------------------- the main thread's side

bool om_discord_start(const om_discord_params_s *params)
{
    if (om_discord)
        return SDL_SetError("discord: already started");
    om_discord_s *rec = om_discord_make(params);
    if (!rec)
        return false;
    rec->thread = SDL_CreateThread(om_discord_main, "discord", rec);
    if (!rec->thread) {
        om_discord_free(rec);
        return false;
    }
    // Set only once the thread runs, so a failed start leaves nothing behind and can be tried
    // again.
    om_discord = rec;
    return true;
}

void om_discord_enable(bool on)
{
    if (!om_discord)
        return;
    SDL_LockMutex(om_discord->mutex);
    // Disabling keeps the posted activity; it is sent again after the next connection.
    om_discord->enabled = on;
    SDL_SignalCondition(om_discord->cond);
    SDL_UnlockMutex(om_discord->mutex);
}

// Replaces whatever was posted before, sent or not. Calls made while disabled are kept, calls
// before om_discord_start are lost.
void om_discord_set(const om_activity_s *activity)
{
    if (!om_discord)
        return;
    SDL_LockMutex(om_discord->mutex);
    om_discord->activity = *activity;
    om_discord->posted = 1;
    SDL_SignalCondition(om_discord->cond);
    SDL_UnlockMutex(om_discord->mutex);
}

bool om_discord_ready(void)
{
    // Atomic, so it can be asked without taking the mutex; true from READY until the link closes.
    return om_discord && SDL_GetAtomicInt(&om_discord->ready) != 0;
}

void om_discord_stop(void)
{
    om_discord_s *rec = om_discord;
    if (!rec)
        return;
    // Cleared first, so enable, set and ready do nothing from here on and a new start is possible.
    om_discord = nullptr;
    SDL_LockMutex(rec->mutex);
    rec->stop = 1;
    SDL_SignalCondition(rec->cond);
    SDL_UnlockMutex(rec->mutex);
    // Waits with the mutex released, because the worker needs it to finish.
    bool ended = om_discord_wait_end(rec->done, OM_DISCORD_STOP_MS);
    SDL_LockMutex(rec->mutex);
    // The worker may have finished between the timeout and this lock; then the normal path below
    // applies.
    if (!ended && !rec->finished) {
        // Still busy (a write the client does not take): it frees everything
        // itself when it ends.
        rec->detached = 1;
        SDL_UnlockMutex(rec->mutex);
        SDL_DetachThread(rec->thread);
        return;
    }
    SDL_UnlockMutex(rec->mutex);
    // The worker may still be inside its semaphore call after the signal, so the record is freed
    // only after the thread has ended.
    SDL_WaitThread(rec->thread, nullptr);
    om_discord_free(rec);
}
