// Autosave. The game thread owns the state; each of the three job kinds
// (write, lookup after a load, switching the stored flag off) is in flight
// at most once, and its worker fills only its own job fields before the done
// flag is set.
#include "port/saves/om_autosave.h"

#include <string.h>

#include "port/host/om_log.h"
#include "port/saves/om_saves.h"
#include "port/saves/om_saveslot.h"
#include "port/saves/om_savestore.h"
#include "port/saves/om_saveworker.h"

// Keeps a running playthrough saved without making the game wait for the disk during play. Polls
// and checkpoints build an image of the game record and names, drop it when nothing changed, and
// otherwise hand a copy to the save worker. Finished jobs are collected on later polls, which
// update the one static state that the functions share: campaign, save number, images and notice
// status. om_autosave_init sets the folder and starts the worker, so it comes first;
// om_autosave_finish waits for jobs and flushes what is pending.
static int64_t om_autosave_now_sys(void)
{
    return (int64_t)(SDL_GetTicksNS() / 1000000);
}
int64_t (*om_autosave_now_fn)(void) = om_autosave_now_sys;
bool (*om_autosave_game)(om_autosave_game_s *game, int kind);

// Compared with memcmp over its first 1998 bytes, so an image must be zeroed before it is filled;
// stray bytes would look like a change.
struct om_autosave_image_s {
    uint8_t record[OM_GAME_SIZE];
    om_save_names_s names;
    uint8_t zero[2];
};
static_assert(sizeof(om_autosave_image_s) == OM_AUTOSAVE_IMAGE, "autosave image");

struct om_autosave_state_s {
    char *folder;
    // pending asks for a write of the current image and survives until om_autosave_start can take
    // it. rollback holds writes back while the stored autosave is newer than the loaded save.
    uint8_t active, pending, have_image, rollback;
    // -1 until a lookup or a write has found the campaign's number.
    int32_t number;
    om_save_meta_s meta;
    // checkpoint holds the record before its totals are recounted, current the recounted one, and
    // written the image last submitted or loaded.
    om_autosave_image_s current, written, checkpoint;
    uint8_t written_valid, checkpoint_valid;
    uint8_t write_in_flight, lookup_in_flight, preference_in_flight;
    struct {
        om_save_job_s job;
        // Borrowed from the state, so the folder may be freed only when no job is in flight.
        const char *folder;
        const om_save_registry_s *registry;
        int32_t number;
        om_autosave_image_s image;
        om_save_meta_s meta;
        uint8_t result;
        uint8_t full; // no automatic number was free for the campaign
        char error[512];
    } write;
    struct {
        om_save_job_s job;
        const char *folder;
        const om_save_registry_s *registry;
        om_save_meta_s meta, found;
        int32_t number;
        uint8_t found_any;
    } lookup;
    struct {
        om_save_job_s job;
        const char *folder;
        const om_save_registry_s *registry;
        om_save_meta_s meta;
        uint8_t result;
    } preference;
    int32_t status;
    uint8_t presented;
    int64_t status_time;
    // The campaign last told that every automatic number is taken: a full
    // folder fails each retry, and saying so once is enough.
    char full_warned[33];
};
static om_autosave_state_s om_autosave;

static void om_autosave_status_set(int status)
{
    om_autosave.status = status;
    om_autosave.presented = 0;
    om_autosave.status_time = om_autosave_now_fn();
}

static void om_autosave_new_id(om_save_meta_s *meta)
{
    // 16 + 8 + 8 hex digits make 32 characters, which with the terminator fill the 33 bytes that
    // full_warned also reserves.
    SDL_snprintf(meta->campaign, sizeof meta->campaign, "%016llx%08x%08x", (unsigned long long)om_saveio_now_fn(),
                 (unsigned)SDL_rand_bits(), (unsigned)SDL_rand_bits());
}

// The campaign's automatic save, else the first free automatic number.
static int om_autosave_find(const char *folder, const om_save_registry_s *registry, const om_save_meta_s *meta,
                            om_save_meta_s *found, bool *found_any)
{
    int free_number = -1;
    *found_any = false;
    uint8_t rec[OM_GAME_SIZE];
    // The search goes on past a free number, because the campaign's own save may sit higher: with
    // the first number free and the third one ours, the third is returned. The result is -1 when
    // neither exists.
    for (int n = OM_SAVE_MANUAL; n < OM_SAVE_NUMBERS; n++) {
        om_save_meta_s m;
        int r = om_save_load_meta(folder, n, 0, registry, rec, nullptr, nullptr, &m);
        // An empty campaign id matches nothing, so saves without an id are not mistaken for this
        // playthrough's.
        if ((r == 0 || r == 3) && meta->campaign[0] && !strcmp(m.campaign, meta->campaign)) {
            *found = m;
            *found_any = true;
            return n;
        }
        // The extra existence check keeps a number whose file is present but did not load from
        // being handed out as free.
        if (r == 1 && free_number < 0 && !om_save_exists(folder, n))
            free_number = n;
    }
    return free_number;
}

bool om_autosave_init(const char *folder)
{
    // Running jobs still read the old folder string, so they must end before it is freed.
    om_autosave_finish();
    SDL_free(om_autosave.folder);
    om_autosave = {};
    om_autosave.number = -1;
    if (!folder)
        return true;
    om_autosave.folder = SDL_strdup(folder);
    if (!om_save_worker_init()) {
        om_autosave_status_set(OM_AUTOSAVE_FAILED);
        return false;
    }
    return true;
}

static void om_autosave_lookup_worker(void *unused)
{
    (void)unused;
    auto &j = om_autosave.lookup;
    bool any = false;
    j.number = j.registry ? om_autosave_find(j.folder, j.registry, &j.meta, &j.found, &any) : -1;
    j.found_any = any;
}

static void om_autosave_apply_lookup(void)
{
    auto &j = om_autosave.lookup;
    if (!om_autosave.lookup_in_flight || !om_save_worker_done(&j.job))
        return;
    om_autosave.lookup_in_flight = 0;
    // The player may have left or started another campaign while the worker searched; such a
    // result is dropped.
    if (!om_autosave.active || strcmp(om_autosave.meta.campaign, j.meta.campaign))
        return;
    om_autosave.number = j.number;
    if (j.found_any) {
        // A loaded save of revision 500 against a stored autosave of revision 900 sets rollback:
        // writing now would replace later progress.
        om_autosave.rollback = om_autosave.meta.revision < j.found.revision;
        // Autosave stays on only if both saves have it on, so loading an older save does not undo
        // a switch-off stored later.
        om_autosave.meta.autosave = om_autosave.meta.autosave && j.found.autosave;
    }
}

void om_autosave_loaded(const om_save_meta_s *meta, const uint8_t *record, const om_save_names_s *names,
                        bool from_backup)
{
    om_autosave_apply_lookup();
    om_autosave_state_s &s = om_autosave;
    s.active = 1;
    s.meta = *meta;
    if (!s.meta.campaign[0])
        om_autosave_new_id(&s.meta);
    memset(&s.current, 0, sizeof s.current);
    memcpy(s.current.record, record, OM_GAME_SIZE);
    s.current.names = *names;
    // What was just loaded counts as written, so an unchanged game causes no write after a load.
    s.written = s.current;
    s.written_valid = 1;
    s.checkpoint_valid = 0;
    s.rollback = s.pending = 0;
    s.have_image = 1;
    s.number = -1;
    // The worker may still be using the lookup fields; wait before refilling them. The old result
    // is discarded, as it belongs to the previous load.
    if (s.lookup_in_flight) {
        om_save_worker_wait(&s.lookup.job);
        s.lookup_in_flight = 0;
    }
    s.lookup.folder = s.folder;
    s.lookup.registry = s.folder ? om_saves_levels() : nullptr;
    s.lookup.meta = s.meta;
    if (om_save_worker_submit(&s.lookup.job, om_autosave_lookup_worker, nullptr))
        s.lookup_in_flight = 1;
    else
        om_autosave_status_set(OM_AUTOSAVE_FAILED);
    if (from_backup)
        om_autosave_status_set(OM_AUTOSAVE_BACKUP);
}

bool om_autosave_loading(void)
{
    om_autosave_apply_lookup();
    return om_autosave.lookup_in_flight;
}

static void om_autosave_worker(void *unused)
{
    (void)unused;
    auto &j = om_autosave.write;
    j.result = 0;
    j.full = 0;
    // No number known yet, as in a new game: search here on the worker. om_autosave_apply_write
    // takes the number over once the write succeeds.
    if (j.number < 0 && j.registry) {
        om_save_meta_s found;
        bool any;
        j.number = om_autosave_find(j.folder, j.registry, &j.meta, &found, &any);
    }
    if (!j.registry) {
        SDL_strlcpy(j.error, "the level keys of save files are missing", sizeof j.error);
        return;
    }
    if (j.number < 0) {
        // Another campaign's autosave is never overwritten: the player
        // frees a number by deleting one.
        j.full = 1;
        SDL_strlcpy(j.error, "all 100 automatic saves belong to other playthroughs; delete some on the load page",
                    sizeof j.error);
        return;
    }
    om_save_time_s now;
    om_save_time_from(om_saveio_now_fn(), &now);
    j.result = om_save_store_meta(j.folder, j.number, j.registry, j.image.record, &j.image.names, &now, &j.meta);
    if (!j.result)
        SDL_strlcpy(j.error, SDL_GetError(), sizeof j.error);
}

static void om_autosave_start(void)
{
    om_autosave_state_s &s = om_autosave;
    // Returning here leaves pending set, so a request made during a write is retried by
    // om_autosave_apply_write. Several such requests merge into one write of the newest image.
    if (!s.pending || !s.have_image || !s.meta.autosave || s.rollback || s.write_in_flight || s.lookup_in_flight)
        return;
    s.pending = 0;
    const om_save_registry_s *registry = s.folder ? om_saves_levels() : nullptr;
    if (registry) {
        int64_t now = om_saveio_now_fn();
        // The revision must rise with every write even if the clock was set back: with revision
        // 1000 and a clock of 900 it becomes 1001. The lookup after a load relies on this order.
        s.meta.revision = now > s.meta.revision ? now : s.meta.revision + 1;
        s.write.folder = s.folder;
        s.write.registry = registry;
        s.write.number = s.number;
        // Copied, so that checkpoints can replace current while the worker writes.
        s.write.image = s.current;
        s.write.meta = s.meta;
        s.write.result = 0;
        om_autosave_status_set(OM_AUTOSAVE_SAVING);
        if (om_save_worker_submit(&s.write.job, om_autosave_worker, nullptr)) {
            s.write_in_flight = 1;
            // Recorded at submission, before the outcome is known; a failed write clears
            // written_valid again.
            s.written = s.current;
            s.written_valid = 1;
            return;
        }
    }
    om_autosave_status_set(OM_AUTOSAVE_FAILED);
}

static void om_autosave_apply_write(bool wait_shown)
{
    om_autosave_state_s &s = om_autosave;
    if (!s.write_in_flight || !om_save_worker_done(&s.write.job))
        return;
    // A write done in 50 ms is still held until the status is 700 ms old, so the saving notice
    // does not just flash by. Until then write_in_flight stays set and no other write starts.
    if (wait_shown && om_autosave_now_fn() - s.status_time < OM_AUTOSAVE_SHOW_MS)
        return;
    s.write_in_flight = 0;
    if (s.write.result) {
        // A new campaign may have begun during the write, and it must not inherit this number.
        if (s.active && !strcmp(s.meta.campaign, s.write.meta.campaign))
            s.number = s.write.number;
        om_saves_auto_changed();
        om_autosave_status_set(OM_AUTOSAVE_SAVED);
    } else {
        bool again = s.write.full && !strcmp(s.full_warned, s.write.meta.campaign);
        if (!again)
            SDL_LogWarn(OM_LOG_SAVE, "autosave: %s", s.write.error);
        if (s.write.full)
            SDL_strlcpy(s.full_warned, s.write.meta.campaign, sizeof s.full_warned);
        // The image did not reach the disk, so a later checkpoint must not take it for already
        // saved.
        s.written_valid = 0;
        om_autosave_status_set(OM_AUTOSAVE_FAILED);
    }
    om_autosave_start();
}

static void om_autosave_apply_preference(void)
{
    if (!om_autosave.preference_in_flight || !om_save_worker_done(&om_autosave.preference.job))
        return;
    om_autosave.preference_in_flight = 0;
    if (!om_autosave.preference.result)
        om_autosave_status_set(OM_AUTOSAVE_FAILED);
}

void om_autosave_poll(void)
{
    // The lookup goes first: collecting a write may start the next one, which is refused while a
    // lookup is in flight.
    om_autosave_apply_lookup();
    om_autosave_apply_write(true);
    om_autosave_apply_preference();
    om_autosave_game_s g;
    if (!om_autosave.active || !om_autosave_game || !om_autosave_game(&g, 0))
        return;
    if (g.level == OM_AUTOSAVE_TITLE || (g.movie == 0 && g.menu == OM_AUTOSAVE_MENU_TITLE)) {
        // Back on the title: the playthrough ends here.
        om_autosave_leave();
    } else if (om_autosave.meta.autosave && g.level == OM_AUTOSAVE_HUB && g.movie == -1 && !g.changing) {
        // Time in the hub changes the record too (doors, the minigame's
        // best): the checkpoint writes only when the image changed.
        om_autosave_checkpoint(0);
    }
}

// Takes an image of the game and requests a write if it differs from the last one submitted.
// Called on every hub poll, so an unchanged record returns before the recount.
void om_autosave_checkpoint(int kind)
{
    om_autosave_state_s &s = om_autosave;
    om_autosave_game_s g;
    if (!s.active || !om_autosave_game || !om_autosave_game(&g, kind) || !g.playing)
        return;
    om_autosave_image_s image = {};
    memcpy(image.record, g.record, OM_GAME_SIZE);
    image.names = *om_names_game();
    int64_t age = om_autosave_now_fn() - s.status_time;
    bool failed = s.status == OM_AUTOSAVE_FAILED;
    // After a failure an unchanged image passes again once 10 seconds have gone by; otherwise a
    // player standing still would get no retry.
    if (s.checkpoint_valid && !memcmp(&image, &s.checkpoint, OM_AUTOSAVE_COMPARED) &&
        !(failed && age >= OM_AUTOSAVE_RETRY_MS))
        return;
    s.checkpoint = image;
    s.checkpoint_valid = 1;
    g.recount(image.record);
    // Updated even with autosave off or a rollback undecided, so that switching it on has an image
    // to write.
    s.current = image;
    s.have_image = 1;
    if (!s.meta.autosave || s.rollback || (s.written_valid && !memcmp(&image, &s.written, OM_AUTOSAVE_COMPARED)))
        return;
    // A change 3 seconds after a failure is kept in checkpoint and current but not written; the
    // check above lets it through after 10 seconds.
    if (failed && age < OM_AUTOSAVE_RETRY_MS)
        return;
    s.pending = 1;
    om_autosave_start();
}

void om_autosave_new(bool enabled)
{
    om_autosave_state_s &s = om_autosave;
    s.active = 1;
    // Clearing have_image and pending keeps the previous playthrough's image from being written
    // under the new campaign id.
    s.pending = s.have_image = s.rollback = 0;
    s.number = -1;
    s.written_valid = s.checkpoint_valid = 0;
    s.meta = {};
    om_autosave_new_id(&s.meta);
    s.meta.autosave = enabled;
    om_autosave_checkpoint(0);
}

void om_autosave_leave(void)
{
    // The last pending image goes out on leaving. If a job blocks it, pending stays set, and
    // om_autosave_start does not look at active.
    om_autosave_start();
    om_autosave.active = 0;
}

// Rewrites the stored autosave with its flag off, using the record and names read back from it,
// not the game's present state.
static void om_autosave_preferences(void *unused)
{
    (void)unused;
    auto &j = om_autosave.preference;
    // With no stored autosave there is nothing to switch off, which counts as success.
    j.result = 1;
    if (!j.registry)
        return;
    om_save_meta_s found;
    bool any = false;
    int n = om_autosave_find(j.folder, j.registry, &j.meta, &found, &any);
    if (!any)
        return;
    uint8_t rec[OM_GAME_SIZE];
    om_save_names_s names;
    if (om_save_load_meta(j.folder, n, 0, j.registry, rec, &names, nullptr, &found) != 0 &&
        om_save_load_meta(j.folder, n, 0, j.registry, rec, &names, nullptr, &found) != 3) {
        j.result = 0;
        return;
    }
    found.autosave = 0;
    j.result = om_save_store_meta(j.folder, n, j.registry, rec, &names, nullptr, &found);
}

bool om_autosave_set(bool enabled)
{
    om_autosave_state_s &s = om_autosave;
    if (!s.active)
        return true;
    if (enabled && s.rollback)
        return false;
    // Once autosave is off no further write would carry the flag to disk, so it needs a job of its
    // own.
    if (!enabled && s.folder && !s.preference_in_flight) {
        s.preference.folder = s.folder;
        s.preference.registry = om_saves_levels();
        s.preference.meta = s.meta;
        if (om_save_worker_submit(&s.preference.job, om_autosave_preferences, nullptr))
            s.preference_in_flight = 1;
        else
            om_autosave_status_set(OM_AUTOSAVE_FAILED);
    }
    s.meta.autosave = enabled;
    s.pending = enabled;
    if (enabled) {
        s.checkpoint_valid = 0;
        om_autosave_checkpoint(0);
        // The checkpoint returns early when the image equals the written one; pending is still
        // set, so this call stores the flag as on anyway.
        om_autosave_start();
    }
    return true;
}

// Accepting lets the present game replace the newer autosave, even if unchanged since the load.
// Declining turns autosave off and leaves rollback set, so om_autosave_set keeps refusing to
// enable it.
bool om_autosave_accept_rollback(bool accept)
{
    om_autosave_state_s &s = om_autosave;
    if (accept)
        s.rollback = 0;
    s.meta.autosave = accept;
    s.written_valid = 0;
    s.pending = accept;
    om_autosave_start();
    return true;
}

void om_autosave_finish(void)
{
    om_autosave_state_s &s = om_autosave;
    if (s.write_in_flight) {
        om_save_worker_wait(&s.write.job);
        om_autosave_apply_write(false);
    }
    if (s.lookup_in_flight) {
        om_save_worker_wait(&s.lookup.job);
        om_autosave_apply_lookup();
    }
    // A write held back by the lookup can start now, and the second wait collects it, or the
    // follow-up that the first write started.
    om_autosave_start();
    if (s.write_in_flight) {
        om_save_worker_wait(&s.write.job);
        om_autosave_apply_write(false);
    }
    if (s.preference_in_flight) {
        om_save_worker_wait(&s.preference.job);
        om_autosave_apply_preference();
    }
}

const om_save_meta_s *om_autosave_meta(void)
{
    return &om_autosave.meta;
}
bool om_autosave_active(void)
{
    return om_autosave.active;
}
bool om_autosave_enabled(void)
{
    return om_autosave.meta.autosave && om_autosave.active;
}
bool om_autosave_rollback(void)
{
    return om_autosave.meta.autosave && om_autosave.active && om_autosave.rollback;
}

int om_autosave_status(void)
{
    om_autosave_state_s &s = om_autosave;
    int64_t age = om_autosave_now_fn() - s.status_time;
    // Expiry hides the notice but leaves the stored status, which the retry rule in
    // om_autosave_checkpoint still reads. A notice not yet presented does not expire.
    if (s.presented && ((s.status == OM_AUTOSAVE_SAVED && age >= OM_AUTOSAVE_SAVED_MS) ||
                        ((s.status == OM_AUTOSAVE_FAILED || s.status == OM_AUTOSAVE_BACKUP) &&
                         age >= OM_AUTOSAVE_FAILED_MS)))
        return OM_AUTOSAVE_NONE;
    return s.status;
}

void om_autosave_notice_presented(void)
{
    if (om_autosave.presented)
        return;
    om_autosave.presented = 1;
    // A result's display time runs from when it is first shown. Saving keeps its start time, from
    // which the 700 ms minimum is counted.
    if (om_autosave.status != OM_AUTOSAVE_SAVING)
        om_autosave.status_time = om_autosave_now_fn();
}

bool om_autosave_notice_visible(int64_t now_ms)
{
    if (om_autosave.status != OM_AUTOSAVE_SAVING)
        return true;
    // Visible for 0 to 349 ms, hidden for 350 to 699, visible again from 700.
    return ((now_ms - om_autosave.status_time) / OM_AUTOSAVE_BLINK_MS) % 2 == 0;
}

void om_autosave_recovered(void)
{
    om_autosave_status_set(OM_AUTOSAVE_BACKUP);
}
