// Stand-ins for the data image, until it lands: every build fails and says so.
#include <string.h>

#include "port/host/om_pending_f14.h"

struct om_image_tables_s {
    int unused;
};
const om_image_tables_s om_image_tables = {0};

// Shared by both load calls. The statistics are zeroed so that a caller who prints them after the
// failure reads no stale values, and the message is cut to error_size.
static bool om_pending_image(om_image_stats_s *stats, char *error, size_t error_size)
{
    memset(stats, 0, sizeof *stats);
    SDL_strlcpy(error, "the data image is not in this build yet", error_size);
    return false;
}

bool om_image_load(const om_image_tables_s *, const void *, size_t, om_image_stats_s *stats, char *error,
                   size_t error_size)
{
    return om_pending_image(stats, error, error_size);
}

bool om_image_load_disc(const om_image_tables_s *, const char *, const void *, size_t, om_image_stats_s *stats,
                        char *error, size_t error_size)
{
    return om_pending_image(stats, error, error_size);
}

// The load calls above allocate nothing, so there is nothing to release.
void om_image_free(void) {}
void om_image_report(const om_image_stats_s *, FILE *) {}

bool om_image_roundtrip(om_image_trip_s *trip, FILE *, char *error, size_t error_size)
{
    // Fails in the same way as the loads, with a zeroed result for om_image_trip_report.
    memset(trip, 0, sizeof *trip);
    SDL_strlcpy(error, "the data image is not in this build yet", error_size);
    return false;
}

void om_image_trip_report(const om_image_trip_s *, FILE *) {}
// Returns 0 without checking or printing anything.
int om_image_seed_check(FILE *) { return 0; }
