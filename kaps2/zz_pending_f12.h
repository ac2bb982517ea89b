// Stand-in declaration of the video port's I/O processor start
// (kaps2/ps2video), until that unit lands.
#pragma once

void KaPs2InitIOP(void);
