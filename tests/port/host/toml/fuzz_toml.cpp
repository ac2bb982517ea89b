// Fuzzes the TOML-subset reader: any bytes either fail with a line-numbered
// error or give a document whose written text reads back to the same text.
#include "port/host/om_toml.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    om_doc_s doc;
    if (!om_doc_init(&doc))
        return 0;
    if (!om_doc_parse(&doc, (const char *)data, size)) {
        if (strncmp(SDL_GetError(), "line ", 5) != 0)
            abort();
        om_doc_free(&doc);
        return 0;
    }
    size_t n = 0;
    char *text = om_doc_write(&doc, "fuzz\n\ncomment", &n);
    if (!text)
        abort();
    om_doc_s again;
    if (!om_doc_init(&again) || !om_doc_parse(&again, text, n))
        abort();
    size_t m = 0;
    char *twice = om_doc_write(&again, "fuzz\n\ncomment", &m);
    if (!twice || m != n || memcmp(text, twice, n) != 0)
        abort();
    SDL_free(twice);
    SDL_free(text);
    om_doc_free(&again);
    om_doc_free(&doc);
    return 0;
}
