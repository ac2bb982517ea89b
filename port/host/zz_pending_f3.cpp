// Stand-ins for the host runtime's calls that the video port makes, until
// their own units land (50/60 Hz mode, state dumps).
#include <stdint.h>

// The rate stays 50 Hz until the boot can set it: 64,000 ns per scanline.
int om_hz_line_ns(void) { return 64000; }

// No dump list can be given yet.
void om_dump_vblank(int) {}
