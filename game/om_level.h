// The port's level steering: the --level route and the overlay's requests.
#pragma once

// Called at every screen swap with a flip; advances the level steering.
void om_level_poll(void);
