// The slot layer. The game thread owns the state; the worker touches only
// the job fields and reports through the job's done flag. Only one slot job
// is in flight: requests meanwhile are dropped.
#include "port/saves/om_saveslot.h"

#include <string.h>

#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/saves/om_autosave.h"
#include "port/saves/om_saveimport.h"
#include "port/saves/om_saves.h"
#include "port/saves/om_savestore.h"
#include "port/saves/om_saveworker.h"

// Puts numbered save files behind a grid of four rows. A page is read straight into the row
// buffers, while a write or delete copies its row into the job fields and goes to the save worker.
// om_saves_poll brings a finished job back into the shown state, and the functions that ask about
// progress call it first. The panel import runs beside this as a small state machine that
// om_saves_import_poll drives. Before the folder string is replaced, pending work is waited for,
// because the jobs borrow that string.
struct om_saves_state_s {
    char *folder;
    int32_t page;
    om_save_time_s times[OM_SAVES_ROWS];
    om_save_meta_s metas[OM_SAVES_ROWS];
    uint8_t recovered[OM_SAVES_ROWS];
    // Set when a row was blank because no save existed. The worker then refuses a write if a save
    // has appeared under that number since.
    uint8_t shown_empty[OM_SAVES_ROWS];
    uint8_t automatic, has_autos;
    uint8_t job_pending;
    om_save_job_s job;
    const char *job_folder;
    const om_save_registry_s *job_registry;
    // The number counts over both kinds, so an automatic save has OM_SAVE_MANUAL added. Page and
    // row are kept so that the poll can tell whether the row is still on show.
    int32_t job_number, job_page, job_row;
    uint8_t job_automatic, job_delete, job_shown_empty, job_result;
    uint8_t job_record[OM_GAME_SIZE];
    om_save_names_s job_names;
    om_save_meta_s job_meta;
    om_save_time_s job_time;
    int32_t job_latest, job_highest;
    uint8_t job_has_autos;
    char job_error[512];
    // Both count from the start of the shown kind, unlike job_latest and job_highest, and are -1
    // when there is no save.
    int32_t latest, highest;
    uint8_t last_ok;
    // Counts down by one for each om_saves_shown call that finds no job pending and no autosave
    // loading.
    int32_t hold;
};
static om_saves_state_s om_saves;

// The panel import: the panel's thread and the game thread meet only in
// the atomic state; the worker fills the block before its done flag.
enum { OM_IMPORT_IDLE, OM_IMPORT_ASKED, OM_IMPORT_RUNNING, OM_IMPORT_DONE, OM_IMPORT_FAILED };
struct om_saves_import_s {
    // ASKED is set by om_saves_import_games; the later states are set by the polling side. The
    // screen flag mirrors whether the save menu is open, so another thread can ask without
    // touching the menu.
    SDL_AtomicInt state, screen;
    uint8_t games[4 * OM_GAME_SIZE];
    om_saves_import_block_s block;
    const char *folder;
    const om_save_registry_s *registry;
    om_save_job_s job;
};
static om_saves_import_s om_saves_import_state;

// Finds the row by address, not by content. A pointer that is not the start of a grid row gives
// -1, which callers must check before they index with it.
static int om_saves_row_of(const void *row)
{
    for (int r = 0; r < OM_SAVES_ROWS; r++)
        if (row == om_save_row_bytes(r))
            return r;
    return -1;
}

// Zeroed bytes alone do not mean an empty game, so the empty mark is set afterwards. The recovered
// and shown_empty flags are left to the caller.
static void om_saves_clear_row(int r)
{
    uint8_t *rec = om_save_row_bytes(r);
    memset(rec, 0, OM_GAME_SIZE);
    rec[OM_GAME_EMPTY] = 1;
    memset(om_names_slot(r), 0, sizeof(om_save_names_s));
    om_saves.times[r] = {};
    om_saves.metas[r] = {};
}

// Turns the scan's numbers into positions within the kind: with OM_SAVE_MANUAL at 100, automatic
// save 104 becomes 4. A -1 for no save passes through unchanged.
static int om_saves_scan_kind(bool automatic, int *highest)
{
    int latest = automatic ? om_save_scan_auto(om_saves.folder, highest) : om_save_scan(om_saves.folder, highest);
    if (automatic) {
        if (latest >= 0)
            latest -= OM_SAVE_MANUAL;
        if (*highest >= 0)
            *highest -= OM_SAVE_MANUAL;
    }
    return latest;
}

// Whether any automatic save exists: the first one found answers, so a
// folder with autosaves is not walked to its end.
static bool om_saves_any_auto(const char *folder)
{
    for (int n = OM_SAVE_MANUAL; n < OM_SAVE_NUMBERS; n++)
        if (om_save_exists(folder, n))
            return true;
    return false;
}

// Ends a running import without a page refresh. A request that is only asked for has no job to
// wait for and is left alone.
static void om_saves_import_finish_running(void)
{
    if (SDL_GetAtomicInt(&om_saves_import_state.state) == OM_IMPORT_RUNNING) {
        om_save_worker_wait(&om_saves_import_state.job);
        om_saves_import_end(false);
    }
}

void om_saves_init(const char *folder)
{
    // The boot reports its own earlier failure after this call: the scans
    // below must not replace the error text it left.
    char kept[1024];
    SDL_strlcpy(kept, SDL_GetError(), sizeof kept);
    // The job holds a pointer to the old folder string, which is freed below, so it must finish
    // first. The poll then logs a failure before the state is wiped.
    if (om_saves.job_pending) {
        om_save_worker_wait(&om_saves.job);
        om_saves_poll();
    }
    om_saves_import_finish_running();
    SDL_strlcpy(om_saves_folder, folder ? folder : "", sizeof om_saves_folder);
    if (folder && !SDL_CreateDirectory(folder))
        SDL_LogWarn(OM_LOG_SAVE, "saves: %s: %s", folder, SDL_GetError());
    om_autosave_init(folder);
    SDL_free(om_saves.folder);
    om_saves = {};
    om_saves.folder = folder ? SDL_strdup(folder) : nullptr;
    om_saves.has_autos = om_saves.folder && om_saves_any_auto(om_saves.folder);
    // Drops a request not yet started as well as an old result, since both belong to the previous
    // folder.
    SDL_SetAtomicInt(&om_saves_import_state.state, OM_IMPORT_IDLE);
    om_saves.latest = om_saves.highest = -1;
    om_saves.last_ok = 1;
    for (int r = 0; r < OM_SAVES_ROWS; r++)
        om_saves_clear_row(r);
    if (!folder)
        om_save_worker_shutdown();
    SDL_SetError("%s", kept);
}

void om_saves_finish(void)
{
    if (om_saves.job_pending) {
        om_save_worker_wait(&om_saves.job);
        om_saves_poll();
    }
    om_saves_import_finish_running();
}

// ---------------------------------------------------------------- pages

void om_saves_show(int page)
{
    page = SDL_clamp(page, 0, OM_SAVES_PAGES - 1);
    om_saves.page = page;
    const om_save_registry_s *registry = om_saves_levels();
    // Without a folder or registry nothing on the disk was looked at, so the rows are blank but
    // not marked as shown empty.
    if (!om_saves.folder || !registry) {
        for (int r = 0; r < OM_SAVES_ROWS; r++) {
            om_saves_clear_row(r);
            om_saves.recovered[r] = om_saves.shown_empty[r] = 0;
        }
    } else {
        om_saves_convert_once(om_saves.folder, registry);
        for (int r = 0; r < OM_SAVES_ROWS; r++) {
            // Row 1 of page 2 is 2 * 4 + 1 = 9 in the manual list, the tenth save; in the
            // automatic list it is 109.
            int number = page * OM_SAVES_ROWS + r + (om_saves.automatic ? OM_SAVE_MANUAL : 0);
            // The result is 0 for the main file, 1 for no save or an empty record, 2 for a failure
            // and 3 for a backup used in place of the main file.
            int result = om_save_load_meta(om_saves.folder, number, 0, registry, om_save_row_bytes(r),
                                           om_names_slot(r), &om_saves.times[r], &om_saves.metas[r]);
            om_saves.recovered[r] = result == 3;
            om_saves.shown_empty[r] = 0;
            if (result == 3)
                SDL_LogWarn(OM_LOG_SAVE, "saves: save %d: loaded the backup: %s", number + 1, SDL_GetError());
            if (result == 2)
                SDL_LogWarn(OM_LOG_SAVE, "saves: save %d: cannot load: %s", number + 1, SDL_GetError());
            // A load that returns 1 or 2 leaves the buffers as they were, so without this the row
            // would still show the save from the page before.
            if (result == 1 || result == 2)
                om_saves_clear_row(r);
            // Result 1 also covers a file whose record is marked empty. That file exists, so the
            // row is not flagged and a write over it is allowed.
            if (result == 1)
                om_saves.shown_empty[r] = !om_save_exists(om_saves.folder, number);
        }
    }
    if (om_saves.folder) {
        om_saves.latest = om_saves_scan_kind(om_saves.automatic, &om_saves.highest);
        // The automatic list's own scan already says whether it has a save.
        om_saves.has_autos = om_saves.automatic ? om_saves.highest >= 0 : om_saves_any_auto(om_saves.folder);
    } else {
        om_saves.latest = om_saves.highest = -1;
    }
}

void om_saves_autos(bool automatic)
{
    om_saves.automatic = automatic;
    om_saves_show(0);
}

bool om_saves_automatic(void)
{
    return om_saves.automatic;
}
bool om_saves_has_autos(void)
{
    return om_saves.has_autos;
}
int om_saves_page(void)
{
    return om_saves.page;
}
int om_saves_latest(void)
{
    return om_saves.latest;
}
bool om_saves_any(void)
{
    return om_saves.latest != -1;
}
void om_saves_auto_changed(void)
{
    om_saves.has_autos = 1;
}

// The manual list offers one page past the last used one: highest 5 gives 5 / 4 + 2 = 3 pages. The
// automatic list takes no writes from the menu, so it ends at the last used page, here 2. Highest
// 99 would give 26 and is cut to 25.
int om_saves_pages(void)
{
    if (om_saves.highest == -1)
        return 1;
    int pages = om_saves.highest / OM_SAVES_ROWS + (om_saves.automatic ? 1 : 2);
    return SDL_min(pages, OM_SAVES_PAGES);
}

bool om_saves_recovered(int row)
{
    return row >= 0 && row < OM_SAVES_ROWS && om_saves.recovered[row];
}

om_save_time_s om_saves_time(int row)
{
    return row >= 0 && row < OM_SAVES_ROWS ? om_saves.times[row] : om_save_time_s{};
}

// Replaces a shown row with an older version of the same save, where 1 is the .bak file and 2 the
// .bak2 file. Only memory changes; the files stay as they are.
bool om_saves_previous(const void *row, int generation)
{
    int r = om_saves_row_of(row);
    const om_save_registry_s *registry = om_saves_levels();
    if (r < 0 || !om_saves.folder || !registry)
        return false;
    int number = om_saves.page * OM_SAVES_ROWS + r + (om_saves.automatic ? OM_SAVE_MANUAL : 0);
    // Loaded into locals first, so that a failure leaves the row on show intact.
    uint8_t rec[OM_GAME_SIZE];
    om_save_names_s names;
    om_save_time_s time;
    om_save_meta_s meta;
    if (om_save_load_meta(om_saves.folder, number, generation, registry, rec, &names, &time, &meta) != 0)
        return false;
    memcpy(om_save_row_bytes(r), rec, OM_GAME_SIZE);
    *om_names_slot(r) = names;
    om_saves.times[r] = time;
    om_saves.metas[r] = meta;
    om_saves.recovered[r] = 1;
    return true;
}

// ---------------------------------------------------------------- requests

static void om_saves_worker(void *unused)
{
    (void)unused;
    om_saves_state_s &s = om_saves;
    // Removing a save that has no main file returns 1 and counts as success; only 2 is a failure.
    if (s.job_delete) {
        s.job_result = om_save_remove(s.job_folder, s.job_number) != 2;
    } else if (s.job_shown_empty && om_save_exists(s.job_folder, s.job_number)) {
        SDL_SetError("save %d was made while the menu showed it empty", s.job_number + 1);
        s.job_result = 0;
    } else {
        s.job_result = om_save_store_meta(s.job_folder, s.job_number, s.job_registry, s.job_record, &s.job_names,
                                          &s.job_time, &s.job_meta);
    }
    // SDL keeps its error text per thread, so the game thread could not read this one. It is
    // copied for the poll to log.
    if (!s.job_result)
        SDL_strlcpy(s.job_error, SDL_GetError(), sizeof s.job_error);
    s.job_latest = s.job_automatic ? om_save_scan_auto(s.job_folder, &s.job_highest)
                                   : om_save_scan(s.job_folder, &s.job_highest);
    bool autos = s.job_automatic ? s.job_highest >= 0 : om_saves_any_auto(s.job_folder);
    // The save just written is the latest whatever the file times say. With equal times the scan
    // would pick the higher number.
    if (s.job_result && !s.job_delete)
        s.job_latest = s.job_number;
    s.job_has_autos = autos;
}

static void om_saves_submit(const void *row, bool remove)
{
    // Collects a finished job first, so that it does not cause this request to be dropped.
    om_saves_poll();
    if (om_saves.job_pending)
        return;
    om_saves.hold = om_hz == 60 ? 40 : 50;
    // Cleared before the checks below, so a request they refuse reads as failed. A request dropped
    // for a pending job returns earlier and leaves the value alone.
    om_saves.last_ok = 0;
    int r = om_saves_row_of(row);
    const om_save_registry_s *registry = om_saves_levels();
    // Automatic saves can be deleted from the menu but not written.
    if (r < 0 || !registry || !om_saves.folder || (!remove && om_saves.automatic))
        return;
    om_saves_state_s &s = om_saves;
    s.job_folder = s.folder;
    s.job_registry = registry;
    s.job_number = r + s.page * OM_SAVES_ROWS + (s.automatic ? OM_SAVE_MANUAL : 0);
    s.job_page = s.page;
    s.job_row = r;
    s.job_automatic = s.automatic;
    s.job_delete = remove;
    s.job_shown_empty = remove ? 0 : s.shown_empty[r];
    // The worker gets its own copy, so the game may change the row while the file is being
    // written.
    memcpy(s.job_record, om_save_row_bytes(r), OM_GAME_SIZE);
    if (!remove)
        om_names_save(r);
    s.job_names = *om_names_slot(r);
    // With autosave inactive the blank values are still stored: the worker always passes this
    // struct, so an old campaign name in the file is overwritten with an empty one.
    s.job_meta = om_autosave_active() ? *om_autosave_meta() : om_save_meta_s{};
    om_save_time_from(om_saveio_now_fn(), &s.job_time);
    s.job_error[0] = 0;
    s.job_pending = om_save_worker_submit(&s.job, om_saves_worker, nullptr);
    if (!s.job_pending)
        SDL_LogWarn(OM_LOG_SAVE, "saves: %s", SDL_GetError());
    // Deleting an autosave of the campaign now being autosaved turns autosave off. The test for a
    // non-empty name keeps two blank names from counting as a match.
    if (remove && s.automatic && om_autosave_active() && s.metas[r].campaign[0] &&
        !strcmp(s.metas[r].campaign, om_autosave_meta()->campaign))
        om_autosave_set(false);
}

void om_saves_write(const void *row)
{
    om_saves_submit(row, false);
}

void om_saves_delete(const void *row)
{
    om_saves_submit(row, true);
}

void om_saves_poll(void)
{
    om_saves_state_s &s = om_saves;
    if (!s.job_pending || !om_save_worker_done(&s.job))
        return;
    s.job_pending = 0;
    s.last_ok = s.job_result;
    s.has_autos = s.job_has_autos;
    // The player may have switched lists while the job ran. Its numbers then describe the other
    // list and must not replace the ones on show.
    if (s.job_automatic == s.automatic) {
        int off = s.job_automatic ? OM_SAVE_MANUAL : 0;
        s.latest = s.job_latest >= 0 ? s.job_latest - off : -1;
        s.highest = s.job_highest >= 0 ? s.job_highest - off : -1;
    }
    if (!s.job_result) {
        SDL_LogWarn(OM_LOG_SAVE, "saves: %s", s.job_error);
        return;
    }
    // On another page or list this row index now stands for a different save, so its times and
    // flags are left alone.
    if (s.job_automatic != s.automatic || s.job_page != s.page)
        return;
    int r = s.job_row;
    s.recovered[r] = 0;
    // After a delete the row is known to be empty, so the next write is checked against a save
    // that turns up in between.
    s.shown_empty[r] = s.job_delete;
    if (s.job_delete) {
        om_saves_clear_row(r);
    } else {
        s.times[r] = s.job_time;
        s.metas[r] = s.job_meta;
    }
}

// Takes the row from where the game pointer stands. When that is not a grid row, the autosave is
// not told about a load, but the hold still starts.
void om_saves_loaded(void)
{
    int r = om_saves_row_of(game);
    om_names_load(r);
    if (r >= 0)
        om_autosave_loaded(&om_saves.metas[r], om_save_row_bytes(r), om_names_slot(r), om_saves_recovered(r));
    om_saves.hold = OM_SAVES_HOLD_LOAD;
}

// The hold begins to run only once the job is done and no autosave is loading. A hold of 40 turns
// true on the fortieth such call, so extra calls shorten it.
bool om_saves_shown(void)
{
    om_saves_poll();
    if (om_saves.job_pending || om_autosave_loading())
        return false;
    if (om_saves.hold > 0)
        om_saves.hold--;
    return om_saves.hold == 0;
}

// Reads false while a job is pending, because the request cleared the flag; wait for
// om_saves_pending to turn false before taking it as a failure.
bool om_saves_ok(void)
{
    om_saves_poll();
    return om_saves.last_ok;
}

bool om_saves_pending(void)
{
    om_saves_poll();
    return om_saves.job_pending;
}

// ---------------------------------------------------------------- panel import

bool om_saves_import_games(const uint8_t games[4 * OM_GAME_SIZE])
{
    int state = SDL_GetAtomicInt(&om_saves_import_state.state);
    if (state == OM_IMPORT_ASKED || state == OM_IMPORT_RUNNING)
        return false;
    // The rows must be in place before the state changes, since ASKED lets the other thread read
    // them. The check above keeps a second request from overwriting rows in use.
    memcpy(om_saves_import_state.games, games, sizeof om_saves_import_state.games);
    SDL_SetAtomicInt(&om_saves_import_state.state, OM_IMPORT_ASKED);
    return true;
}

int om_saves_import_result(om_saves_import_block_s *block)
{
    int state = SDL_GetAtomicInt(&om_saves_import_state.state);
    // The block is copied out only in the two final states, as the worker writes to it while the
    // import runs.
    if (block && (state == OM_IMPORT_DONE || state == OM_IMPORT_FAILED))
        *block = om_saves_import_state.block;
    return state;
}

bool om_saves_screen(void)
{
    return SDL_GetAtomicInt(&om_saves_import_state.screen) != 0;
}

static void om_saves_import_worker(void *unused)
{
    (void)unused;
    om_saves_import_s &s = om_saves_import_state;
    // Rows that a save already holds are marked empty before the add, so they are not handed on as
    // games to store. The matched list still tells the panel where they are.
    om_save_match(s.folder, s.registry, s.games, 4, s.block.matched);
    for (int i = 0; i < 4; i++)
        if (s.block.matched[i] >= 0)
            s.games[(size_t)i * OM_GAME_SIZE + OM_GAME_EMPTY] = 1;
    // An empty text is how om_saves_import_end recognises success, so an old message must go
    // first.
    s.block.error[0] = 0;
    if (om_save_add(s.folder, s.registry, s.games, 4, s.block.results) < 0)
        SDL_strlcpy(s.block.error, SDL_GetError(), sizeof s.block.error);
}

// Fills the whole block before the state changes, so a reader that sees FAILED finds no numbers
// from an earlier import.
static void om_saves_import_fail(const char *error)
{
    om_saves_import_s &s = om_saves_import_state;
    SDL_strlcpy(s.block.error, error, sizeof s.block.error);
    for (int i = 0; i < 4; i++)
        s.block.results[i] = s.block.matched[i] = -1;
    SDL_SetAtomicInt(&s.state, OM_IMPORT_FAILED);
}

void om_saves_import_poll(void)
{
    om_saves_import_s &s = om_saves_import_state;
    bool open = om_savemenu_open();
    SDL_SetAtomicInt(&s.screen, open);
    int state = SDL_GetAtomicInt(&s.state);
    // A request waits in ASKED for as long as the save menu is open.
    if (state == OM_IMPORT_ASKED && !open) {
        const om_save_registry_s *registry = om_saves_levels();
        if (!om_saves.folder)
            return om_saves_import_fail("no saves folder");
        if (!registry)
            return om_saves_import_fail(SDL_GetError());
        om_saves_convert_once(om_saves.folder, registry);
        s.folder = om_saves.folder;
        s.registry = registry;
        if (!om_save_worker_submit(&s.job, om_saves_import_worker, nullptr))
            return om_saves_import_fail(SDL_GetError());
        // A worker that finishes before this line is not missed: the done flag is tested by the
        // next poll.
        SDL_SetAtomicInt(&s.state, OM_IMPORT_RUNNING);
    } else if (state == OM_IMPORT_RUNNING && om_save_worker_done(&s.job)) {
        om_saves_import_end(true);
    }
}

void om_saves_import_end(bool refresh)
{
    om_saves_import_s &s = om_saves_import_state;
    // Reloads the page so that imported saves appear in an open grid.
    if (refresh && om_savemenu_grid_open())
        om_saves_show(om_saves.page);
    // Numbers are logged even when the import failed as a whole, since some rows may have been
    // stored before the error.
    for (int i = 0; i < 4; i++)
        if (s.block.results[i] >= 0)
            SDL_LogInfo(OM_LOG_SAVE, "saves: imported a game as save %d", s.block.results[i] + 1);
    if (!s.block.error[0]) {
        SDL_SetAtomicInt(&s.state, OM_IMPORT_DONE);
    } else {
        SDL_LogWarn(OM_LOG_SAVE, "saves: import failed: %s", s.block.error);
        SDL_SetAtomicInt(&s.state, OM_IMPORT_FAILED);
    }
}
