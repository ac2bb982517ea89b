/*
 * Records which stub sites were reached, decides whether the program may go on after a hit, and
 * prints a sorted report. A first hit pushes the caller's own site record onto a lock-free list,
 * so a site must stay alive as long as the list is used. Stub hits are also logged and may abort,
 * while near-match hits are only counted. The mode is settled by an explicit call or, failing
 * that, by the environment at the first stub hit.
 */
#include "port/host/om_stubs.h"

#include "port/host/om_log.h"

#include <stdlib.h>
#include <string.h>

std::atomic<om_stub_site *> om_stub_hits{nullptr};
std::atomic<uint32_t> om_stub_count{0};
std::atomic<int32_t> om_stub_mode{-1};

// Counts a hit; the caller that sees the first one gives the site its order
// and pushes it, so a site enters the list exactly once. The list only grows.
static bool record(om_stub_site *site)
{
    if (site->hits.fetch_add(1) != 0)
        return false;
    // The order is stored before the push, so a walker of the list finds it set.
    site->order = om_stub_count.fetch_add(1) + 1;
    om_stub_site *head = om_stub_hits.load();
    do
        site->next = head;
    while (!om_stub_hits.compare_exchange_weak(head, site));
    return true;
}

int om_stub_hit(om_stub_site *site)
{
    if (record(site)) {
        fprintf(stderr, "Varlodex: Olmrake: stub hit: %s (%s, 0x%08x): %s\n", site->function, site->unit,
                (unsigned)site->retail_addr, site->reason);
        // The file keeps it too: a user's log is what a report of a stop
        // usually carries.
        om_log_quiet(OM_LOG_PORT, SDL_LOG_PRIORITY_WARN, "stub hit: %s (%s, 0x%08x): %s", site->function, site->unit,
                     (unsigned)site->retail_addr, site->reason);
    }
    int32_t mode = om_stub_mode.load();
    if (mode == -1) {
        const char *env = getenv("OLMRAKE_STUBS");
        int32_t decided = env && strcmp(env, "continue") == 0 ? 1 : 0;
        // The exchange succeeds only while the mode is still -1, so a choice made meanwhile by
        // another thread or om_stub_set_continue wins; the reload picks it up.
        om_stub_mode.compare_exchange_strong(mode, decided);
        mode = om_stub_mode.load();
    }
    if (mode != 0)
        return 0;
    fprintf(stderr, "Varlodex: Olmrake: aborting; set OLMRAKE_STUBS=continue to log stub hits and go on\n");
    fflush(stderr);
    abort();
}

void om_near_hit(om_stub_site *site)
{
    record(site);
}

void om_stub_set_continue(bool flag)
{
    om_stub_mode.store(flag ? 1 : 0);
}

unsigned om_stub_report(FILE *stream, unsigned *near_count)
{
    size_t n = 0;
    for (om_stub_site *s = om_stub_hits.load(); s; s = s->next)
        n++;
    om_stub_site **rows = (om_stub_site **)malloc((n ? n : 1) * sizeof *rows);
    if (!rows)
        return 0;
    size_t k = 0;
    // The k < n test keeps this walk inside rows if sites were pushed since the count.
    for (om_stub_site *s = om_stub_hits.load(); s && k < n; s = s->next)
        rows[k++] = s;
    // Threads can push in a different sequence than they drew their numbers, so the rows are
    // sorted by order.
    qsort(rows, k, sizeof *rows, [](const void *a, const void *b) {
        uint32_t x = (*(om_stub_site *const *)a)->order, y = (*(om_stub_site *const *)b)->order;
        return x < y ? -1 : x > y ? 1 : 0;
    });
    unsigned stubs = 0, nears = 0;
    for (size_t i = 0; i < k; i++) {
        const om_stub_site *s = rows[i];
        fprintf(stream, "%4u %s %-32s %-40s 0x%08x %u\n", (unsigned)s->order, s->near_match ? "near" : "stub",
                s->unit, s->function, (unsigned)s->retail_addr, (unsigned)s->hits.load());
        if (s->near_match)
            nears++;
        else
            stubs++;
    }
    free(rows);
    if (near_count)
        *near_count = nears;
    return stubs;
}
