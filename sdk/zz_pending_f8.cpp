// Stand-ins until their owners land: the console kernel's wait point and the
// console runtime library's random seed.

// Only the game thread runs until the kernel threads exist, and on it this
// wait point has nothing to do.
void om_ee_yield(void) {}

static unsigned int om_pending_seed;
void om_srand(unsigned int seed)
{
    om_pending_seed = seed;
}
