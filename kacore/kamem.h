// The engine allocator (only the calls used so far are declared here).
#pragma once

void *KaMemAllocFn(int size, const char *path, int line);
void KaMemFreeFn(void *block, const char *path, int line);
