// An https GET with libcurl (WinHTTP's place on Windows): https only, also
// for redirects, certificates checked, the body bounded.
#include "port/ui/om_online.h"

#include <curl/curl.h>

// Runs one blocking GET and hands back the whole answer as a NUL-terminated string that the caller
// then owns and frees. om_http_get sets the options in turn, stopping at the first that fails,
// then lets curl push the body piece by piece into om_http_write, which gathers it in an
// om_http_body_s on the caller's stack. On failure the reason is left in SDL_SetError, the answer
// stays null and the status 0.
const char *om_http_ca_file; // null: the system's certificate store

enum : size_t {
    OM_HTTP_ANSWER_MAX = 1048576,
    OM_HTTP_FIRST_CAP = 16384,
};

struct om_http_body_s {
    char *buf;
    size_t len;
    size_t cap;
    bool too_big;
    bool no_memory;
};

// Curl takes a return other than n as a write error and ends the transfer, so the two flags carry
// the real reason back to om_http_get.
static size_t om_http_write(char *data, size_t size, size_t count, void *user)
{
    om_http_body_s *b = (om_http_body_s *)user;
    size_t n = size * count;
    if (b->len + n > OM_HTTP_ANSWER_MAX) {
        b->too_big = true;
        return 0; // ends the transfer
    }
    if (b->len + n + 1 > b->cap) {
        // Doubling keeps the number of copies low: a first piece of 1000 bytes gets 16384, and
        // when 1000 more arrive on top of 16000, the 17001 needed become 32768.
        size_t cap = SDL_max(SDL_max(b->len + n + 1, b->cap * 2), (size_t)OM_HTTP_FIRST_CAP);
        char *grown = (char *)SDL_realloc(b->buf, cap);
        if (!grown) {
            b->no_memory = true;
            return 0;
        }
        b->buf = grown;
        b->cap = cap;
    }
    SDL_memcpy(b->buf + b->len, data, n);
    b->len += n;
    b->buf[b->len] = 0;
    return n;
}

bool om_http_get(const char *url, const char *agent, uint32_t timeout_ms, char **answer, int *status)
{
    *status = 0;
    *answer = nullptr;
    if (SDL_strncasecmp(url, "https://", 8) != 0 || !url[8])
        return SDL_SetError("not an https URL");
    CURL *c = curl_easy_init();
    if (!c)
        return SDL_SetError("curl_easy_init: cannot start a request");
    char err[CURL_ERROR_SIZE] = "";
    om_http_body_s body = {};
    const char *call = "curl_easy_setopt";
    CURLcode rc = CURLE_OK;
    struct {
        CURLoption option;
        const char *text;
    } const texts[] = {
        {CURLOPT_URL, url},
        {CURLOPT_USERAGENT, agent},
        {CURLOPT_PROTOCOLS_STR, "https"},
        {CURLOPT_REDIR_PROTOCOLS_STR, "https"},
    };
    struct {
        CURLoption option;
        long value;
    } const numbers[] = {
        {CURLOPT_NOSIGNAL, 1L},         {CURLOPT_FOLLOWLOCATION, 1L},
        {CURLOPT_MAXREDIRS, 5L},        {CURLOPT_SSL_VERIFYPEER, 1L},
        {CURLOPT_SSL_VERIFYHOST, 2L},   {CURLOPT_CONNECTTIMEOUT_MS, (long)timeout_ms},
        {CURLOPT_TIMEOUT_MS, (long)timeout_ms},
    };
    for (const auto &t : texts)
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(c, t.option, t.text);
    for (const auto &n : numbers)
        if (rc == CURLE_OK)
            rc = curl_easy_setopt(c, n.option, n.value);
    if (rc == CURLE_OK && om_http_ca_file)
        rc = curl_easy_setopt(c, CURLOPT_CAINFO, om_http_ca_file);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, om_http_write);
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (rc == CURLE_OK) {
        call = "curl_easy_perform";
        rc = curl_easy_perform(c);
    }
    long code = 0;
    if (rc == CURLE_OK) {
        call = "curl_easy_getinfo";
        rc = curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    }
    curl_easy_cleanup(c);
    // The flags are tested before the curl code, which would only speak of a failed write. A 404
    // is no error here: it returns true with its status and body.
    if (body.too_big || body.no_memory || rc != CURLE_OK) {
        SDL_free(body.buf);
        if (body.too_big)
            return SDL_SetError("the answer is over %d bytes", (int)OM_HTTP_ANSWER_MAX);
        if (body.no_memory)
            return SDL_SetError("out of memory");
        return SDL_SetError("%s: curl error %d: %s", call, (int)rc, err[0] ? err : curl_easy_strerror(rc));
    }
    // An answer without a body may leave no buffer, so an empty string is made and success always
    // gives a non-null answer.
    if (!body.buf) {
        body.buf = (char *)SDL_malloc(1);
        if (!body.buf)
            return SDL_SetError("out of memory");
        body.buf[0] = 0;
    }
    *status = (int)code;
    *answer = body.buf;
    return true;
}
