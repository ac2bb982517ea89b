// The level steering's route: the --level list, the levels on the disc and
// the arrivals the boot check reads. The swap's poll that applies the
// requests is om_level_poll.cpp.
#include "port/flow/om_level.h"

#include <stdarg.h>
#include <string.h>

#include "game/text.h"
#include "port/data/om_manifest.h"
#include "port/data/om_vfs.h"
#include "port/flow/om_level_state.h"
#include "port/host/om_log.h"
#include "sdk/sceio.h"

namespace {

enum { ENTRY_MAX = 63 };

// One entry of the list: a level number, or the file name a row's path ends
// in; -1 for neither.
int32_t entry_level(const char *entry)
{
    char *end = nullptr;
    long n = SDL_strtol(entry, &end, 10);
    if (end != entry && *end == 0)
        return n < 0 || n >= LDATA_ROWS ? -1 : (int32_t)n;
    for (int row = 0; row < LDATA_ROWS; row++) {
        const char *path = LData[row].path;
        const char *slash = path ? SDL_strrchr(path, '\\') : nullptr;
        if (slash && !SDL_strcasecmp(slash + 1, entry))
            return row;
    }
    return -1;
}

bool refuse(const char *list, const char *why, ...)
{
    char text[160];
    va_list ap;
    va_start(ap, why);
    SDL_vsnprintf(text, sizeof text, why, ap);
    va_end(ap);
    SDL_LogError(OM_LOG_APP, "--level %s: %s", list, text);
    return SDL_SetError("%s", text);
}

} // namespace

om_level_s om_level = {{0}, -1, 0, {0}, -1, 0, {0}, 0, 0, {}, {0}, -1, 0};
om_level_order_s om_level_order;

// Whether a row's scene file is on the disc is looked up once, in the
// imported disc's manifest.
const char *om_level_name(int id)
{
    if (id < 0 || id >= OM_LEVEL_COUNT)
        return nullptr;
    int row = id == OM_LEVEL_TITLE_AS_LEVEL ? LID_TITLE : id;
    // The overlay asks from its own thread while the poll logs: both store
    // the same answer, so a relaxed byte is enough.
    int8_t *byte = &om_level.on_disc[row];
    int8_t known = __atomic_load_n(byte, __ATOMIC_RELAXED);
    if (known == 0) {
        const char *stem = LData[row].path;
        char path[128];
        SDL_snprintf(path, sizeof path, "LEVELS/%s.GSC", stem ? stem : "");
        for (char *c = path; *c; c++)
            if (*c == '\\')
                *c = '/';
        const om_vfs_s *vfs = om_shim_file_vfs();
        bool found = stem && vfs && vfs->manifest && om_manifest_find(vfs->manifest, path);
        known = found ? 1 : -1;
        __atomic_store_n(byte, known, __ATOMIC_RELAXED);
    }
    if (known < 0)
        return nullptr;
    const char *name = LevelName[row * LANGUAGES];
    if (!name || !*name)
        return nullptr;
    return id == OM_LEVEL_TITLE_AS_LEVEL ? "TITLES (UNUSED LEVEL)" : name;
}

// "intro" is not requested: the poll turns the title into the intro movie
// and the hub, and waits for the hub.
void om_level_next(void)
{
    int32_t e = om_level.queue[om_level.arrived_count];
    om_level.intro = e == OM_LEVEL_INTRO ? 1 : 0;
    om_level.arrival = om_level.intro ? LID_HUB : e;
    if (!om_level.intro && om_level_name(e))
        SDL_SetAtomicInt(&om_level.request, e + 1);
}

Sint32 om_level_final(void)
{
    return om_level.queue_count > 0 ? om_level.queue[om_level.queue_count - 1] : -1;
}

Sint32 om_level_arrival(void)
{
    return om_level.arrival;
}

bool om_level_arrived(void)
{
    return SDL_GetAtomicInt(&om_level.all_arrived) != 0;
}

// Every entry must be a level the route can be seen to reach, so that a
// boot check waiting for the last arrival always ends: an empty entry names
// no level (it is never taken as level 0), and the title is never arrived at
// (the loop turns it into the hub before its movie). The first entry may be
// "intro": the intro movie after the title, arriving at the hub.
bool om_level_start(const char *list)
{
    om_level.queue_count = 0;
    if (!list || !*list)
        return refuse("", "no level given");
    const char *at = list;
    int number = 1;
    while (*at) {
        const char *comma = SDL_strchr(at, ',');
        size_t len = comma ? (size_t)(comma - at) : SDL_strlen(at);
        if (om_level.queue_count == OM_LEVEL_QUEUE)
            return refuse(list, "more than %d levels", OM_LEVEL_QUEUE);
        if (len > ENTRY_MAX)
            return refuse(list, "entry %d is longer than %d characters", number, ENTRY_MAX);
        if (len == 0)
            return refuse(list, "entry %d is empty", number);
        char entry[ENTRY_MAX + 1];
        SDL_memcpy(entry, at, len);
        entry[len] = 0;
        if (number == 1 && !SDL_strcasecmp(entry, "intro")) {
            om_level.queue[om_level.queue_count++] = OM_LEVEL_INTRO;
            at += len;
            if (*at == ',')
                at++;
            number++;
            continue;
        }
        int32_t id = entry_level(entry);
        if (id < 0)
            return refuse(list, "\"%s\" is no level", entry);
        if (id == LID_TITLE)
            return refuse(list, "the title (%d) turns into the hub and is never arrived at", (int)id);
        if (!om_level_name(id))
            return refuse(list, "level %d is not on the disc", (int)id);
        om_level.queue[om_level.queue_count++] = id;
        at += len;
        if (*at == ',')
            at++;
        number++;
    }
    // The intro ends at the hub, which is no entry of its own: a level must
    // follow it for the route to have an arrival the game can be seen at.
    if (om_level.queue[om_level.queue_count - 1] == OM_LEVEL_INTRO)
        return refuse(list, "\"intro\" needs a level after it");
    om_level_next();
    return true;
}

size_t om_level_arrivals(om_level_arrival_s *records, size_t capacity)
{
    size_t n = (size_t)om_level.arrived_count;
    if (n > capacity)
        n = capacity;
    if (n)
        memcpy(records, om_level.arrivals, n * sizeof *records);
    return n;
}

Sint32 om_level_count(void)
{
    return OM_LEVEL_COUNT;
}

// Each hub's doors and boss as the hub table has them (game over, which
// some hubs list, is not a level to jump to from there), then every level
// not listed yet.
static void build_order(void)
{
    bool listed[OM_LEVEL_COUNT] = {};
    int n = 0;
    for (int hub = 0; hub < HUBS; hub++)
        for (int slot = 0; slot < 6; slot++) {
            int id = HData[hub][slot];
            if (id < 0 || id >= OM_LEVEL_COUNT || id == LID_GAMEOVER || listed[id])
                continue;
            listed[id] = true;
            om_level_order.at[n++] = {(int8_t)id, (int8_t)(hub + 1), (int8_t)slot};
        }
    for (int id = 0; id < OM_LEVEL_COUNT; id++)
        if (!listed[id])
            om_level_order.at[n++] = {(int8_t)id, 0, 0};
    om_level_order.built = true;
}

Sint32 om_level_at(int position, Sint32 *hub, Sint32 *slot)
{
    if (position < 0 || position >= OM_LEVEL_COUNT)
        return -1;
    if (!om_level_order.built)
        build_order();
    const auto &e = om_level_order.at[position];
    if (hub)
        *hub = e.hub;
    if (slot)
        *slot = e.slot;
    return e.level;
}

Sint32 om_level_pending(void)
{
    return SDL_GetAtomicInt(&om_level.request) - 1;
}

void om_level_load(int id)
{
    if (om_level_name(id))
        SDL_SetAtomicInt(&om_level.request, id + 1);
}
