// Stand-in for the vblank capture hook that the video port calls, until the
// capture modes land.
void om_capture_vblank(void) {}
