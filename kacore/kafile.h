// The engine file layer: integer handles for host files, memory files and
// archive members (only the calls used so far are declared here).
#pragma once

int KaFileOpen(const char *name, int mode);
void KaFileClose(int handle);
int KaFileOpenSize(int handle);
int KaFileRead(int handle, void *dest, int length);
int KaFileSeek(int handle, int offset, int origin);
int KaFileWrite(int handle, const void *src, int length);
int KaFileLoadBuffer(const char *name, void *buffer, int room);
