// The build's identity, fixed when the build is configured.
#include "port/host/om_build.h"

#include "port/host/boot/om_main.h"

// Texts put together at compile time, so that the identity is constant data.
struct om_build_text_s {
    char s[64];
};

// The result is zero-filled and every loop stops at 63 characters, so the text always ends in a
// null and an overlong one is cut. A null b or c is left out together with its space. b_max caps
// what is read of b: "0.9.0", "BETA" and a null c give "0.9.0 BETA".
static constexpr om_build_text_s om_build_join(const char *a, const char *b, size_t b_max, const char *c)
{
    om_build_text_s t = {};
    size_t n = 0;
    for (size_t i = 0; a[i] && n < sizeof t.s - 1; i++)
        t.s[n++] = a[i];
    if (b) {
        if (n < sizeof t.s - 1)
            t.s[n++] = ' ';
        for (size_t i = 0; b[i] && i < b_max && n < sizeof t.s - 1; i++)
            t.s[n++] = b[i];
    }
    if (c) {
        if (n < sizeof t.s - 1)
            t.s[n++] = ' ';
        for (size_t i = 0; c[i] && n < sizeof t.s - 1; i++)
            t.s[n++] = c[i];
    }
    return t;
}

static constexpr bool om_build_same(const char *a, const char *b)
{
    // The walk stops at the first difference or at the end of a. Comparing the characters there,
    // terminators included, also tells a prefix apart: "0.9" against "0.9.0" compares a null with
    // a dot and fails.
    size_t i = 0;
    while (a[i] && a[i] == b[i])
        i++;
    return a[i] == b[i];
}

enum { OM_BUILD_COMMIT_DIGITS = 7 };

static constexpr char om_build_version_text[] = "0.9.0";
static constexpr char om_build_tag_text[] = "BETA";
static constexpr om_build_text_s om_build_commit_text = om_build_join(OM_BUILD_COMMIT, nullptr, 0, nullptr);
static constexpr om_build_text_s om_build_name_text =
    om_build_join(om_build_version_text, om_build_tag_text, sizeof om_build_tag_text, nullptr);
// A configured version that differs from the joined text stops the build here.
static_assert(om_build_same(om_build_name_text.s, OM_BUILD_VERSION), "the version and tag name the configured version");

// The configured commit may be longer than the seven digits the identity shows.
static constexpr om_build_text_s om_build_commit_short = [] {
    om_build_text_s t = {};
    // A commit shorter than seven characters ends the copy early, and the zeroed rest terminates
    // it.
    for (size_t i = 0; i < OM_BUILD_COMMIT_DIGITS && om_build_commit_text.s[i]; i++)
        t.s[i] = om_build_commit_text.s[i];
    return t;
}();
static constexpr om_build_text_s om_build_id_text =
    om_build_join(om_build_version_text, om_build_tag_text, sizeof om_build_tag_text, om_build_commit_short.s);

const char *const om_build_version = om_build_version_text;
const char *const om_build_tag = om_build_tag_text;
const char *const om_build_commit = om_build_commit_short.s;
const char *const om_build_name = om_build_name_text.s;
const char *const om_build_id = om_build_id_text.s;
