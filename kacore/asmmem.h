#pragma once

// Copies n units of 16 bytes; nothing when n <= 0.
void KaMemCopy128(void *d, const void *s, int n);
