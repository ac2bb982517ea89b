// Stand-ins for the logging calls that the window makes, until the logging
// family's own bodies are merged. Deleted then.
#include "port/host/om_log.h"

// The stand-in logging keeps no levels of its own in SDL, so SDL_Quit has
// nothing to undo here.
void om_log_restore(void)
{
}
