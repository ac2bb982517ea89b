// Stand-in declarations of the engine allocator (kacore/kamem) and the
// engine file layer (kacore/kafile), until those units land.
#pragma once

void *KaMemAllocFn(int size, const char *path, int line);
void KaMemFreeFn(void *block, const char *path, int line);

int KaFileOpen(const char *name, int mode);
void KaFileClose(int handle);
int KaFileWrite(int handle, const void *bytes, int length);
int KaFileLoadBuffer(const char *name, void *buffer, int room);
