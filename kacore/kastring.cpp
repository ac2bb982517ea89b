// The engine's text operations. Their results differ from the C library's:
// KaStrCpy counts the bytes it copied, KaStrCat returns where the appended
// part begins, and the searches find nothing in an empty text.

#include "kacore/kastring.h"

// Returns the number of bytes copied, the terminator included.
int KaStrCpy(char *dest, const char *src)
{
    int n = 0;
    while ((dest[n] = src[n]) != 0)
        n++;
    return n + 1;
}

// Returns the address where the appended part begins.
char *KaStrCat(char *dest, const char *src)
{
    char *at = dest + KaStrLen(dest);
    KaStrCpy(at, src);
    return at;
}

int KaStrLen(const char *text)
{
    int n = 0;
    while (text[n])
        n++;
    return n;
}

static char ka_upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

template <bool Fold>
static char *ka_find(const char *text, const char *pattern)
{
    for (const char *t = text; *t; t++) {
        int i = 0;
        while (pattern[i] && t[i] &&
               (Fold ? ka_upper(t[i]) == ka_upper(pattern[i]) : t[i] == pattern[i]))
            i++;
        if (!pattern[i])
            return (char *)t;
    }
    return nullptr;
}

// Null for an empty text, even with an empty pattern; the text itself for an
// empty pattern.
char *KaStrStr(const char *text, const char *pattern)
{
    return ka_find<false>(text, pattern);
}

char *KaStrIStr(const char *text, const char *pattern)
{
    return ka_find<true>(text, pattern);
}
