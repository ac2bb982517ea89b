// Stand-in until the video port lands: on the host the I/O processor needs
// no start, and nothing here reads the flag it sets.
#include "kaps2/zz_pending_f12.h"

void KaPs2InitIOP(void) {}
