// The engine's text operations on zero-terminated texts.
#pragma once

int KaStrCpy(char *dest, const char *src);
char *KaStrCat(char *dest, const char *src);
int KaStrLen(const char *text);
char *KaStrStr(const char *text, const char *pattern);
char *KaStrIStr(const char *text, const char *pattern);
