// The gameplay rework's hooks at the game's screen swap.
#pragma once

// Called at every screen swap with a flip; takes a queued live-profile request
// into the live profile.
void om_gameplay_swap(void);
