// Stand-ins for the engine file layer's calls that the engine messages make,
// until the file layer lands. No engine device is mounted yet, so every open
// fails as an open of a missing file does (handle 0).
int KaFileOpen(const char *, int) { return 0; }
void KaFileClose(int) {}
int KaFileSeek(int, int, int) { return 0; }
int KaFileWrite(int, const void *, int) { return 0; }
