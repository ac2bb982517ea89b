// Online services. The presence connection and the update request are not
// in this build: presence keeps the last activity it was given, and the
// update check never has an answer to show.
#include "port/ui/om_online.h"

#include "port/host/om_log.h"

// Keeps the presence state in memory and builds the activity to show from a game snapshot.
// om_discord_start has to come first: before it, om_discord_enable and om_discord_set do nothing.
// om_discord_set then stores a copy and counts it. om_discord_stop allows a new start but leaves
// the count and the stored activity as they were.
bool om_discord_started, om_discord_on, om_update_on;
uint32_t om_discord_posts;
static om_activity_s om_discord_activity;

bool om_discord_start(const om_discord_params_s *params)
{
    (void)params;
    // SDL_SetError returns false, so a second start without a stop between fails and changes
    // nothing.
    if (om_discord_started)
        return SDL_SetError("discord: already started");
    om_discord_started = true;
    return true;
}

void om_discord_enable(bool on)
{
    if (om_discord_started)
        om_discord_on = on;
}

void om_discord_set(const om_activity_s *activity)
{
    if (!om_discord_started)
        return;
    om_discord_activity = *activity;
    om_discord_posts++;
}

void om_discord_stop(void)
{
    om_discord_started = false;
    om_discord_on = false;
}

void om_presence_activity(const om_presence_s *snapshot, const char *version, int64_t start_ms,
                          om_activity_s *activity)
{
    // Clearing first leaves what is not set below as empty text, such as the state of a game that
    // is not paused.
    SDL_zerop(activity);
    if (snapshot->valid == 1 && snapshot->level_name[0])
        SDL_strlcpy(activity->details, snapshot->level_name, sizeof activity->details);
    else
        SDL_strlcpy(activity->details, "Starting", sizeof activity->details);
    if (snapshot->paused)
        SDL_strlcpy(activity->state, "Paused", sizeof activity->state);
    SDL_strlcpy(activity->large_image, "olmrake", sizeof activity->large_image);
    SDL_snprintf(activity->large_text, sizeof activity->large_text, "Varlodex: Olmrake %s", version);
    activity->start_ms = start_ms;
}

void om_update_enable(bool on, const char *version)
{
    (void)version;
    om_update_on = on;
}

void om_update_poll(SDL_Window *window)
{
    (void)window;
}
