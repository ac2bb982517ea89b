// The OpenGL entry-point table and its loader.
#include "port/render/gl/om_gl.h"

#include "port/host/om_log.h"

// Defines one function pointer per OpenGL entry point in the table and fills them all in a single
// load. om_gl_load passes each name through the replaceable om_gl_lookup hook and carries on after
// a miss, so a single run logs every absent function. A pointer may be null until om_gl_load has
// returned true.
#define OM_GL_DEFINE(name, upper) PFNGL##upper##PROC om_gl##name;
OM_GL_ENTRY_POINTS(OM_GL_DEFINE)
#undef OM_GL_DEFINE

#define OM_GL_ONE(name, upper) +1
static_assert(0 OM_GL_ENTRY_POINTS(OM_GL_ONE) == OM_GL_ENTRY_COUNT, "the table lists every entry point once");
#undef OM_GL_ONE

static SDL_FunctionPointer om_gl_lookup_sdl(const char *name)
{
    return SDL_GL_GetProcAddress(name);
}

om_gl_lookup_fn om_gl_lookup = om_gl_lookup_sdl;

struct om_gl_missing_s {
    int count;
    const char *first;
};

static SDL_FunctionPointer om_gl_find(const char *name, om_gl_missing_s *missing)
{
    SDL_FunctionPointer fn = om_gl_lookup(name);
    if (!fn) {
        SDL_LogError(OM_LOG_GL, "GL function %s is missing", name);
        if (missing->count++ == 0)
            missing->first = name;
    }
    return fn;
}

bool om_gl_load(void)
{
    om_gl_missing_s missing = {0, nullptr};
#define OM_GL_LOAD(name, upper) om_gl##name = (PFNGL##upper##PROC)om_gl_find("gl" #name, &missing);
    OM_GL_ENTRY_POINTS(OM_GL_LOAD)
#undef OM_GL_LOAD
    // The error names the first missing function; the log has all of them.
    if (missing.count == 1)
        return SDL_SetError("the driver has no %s", missing.first);
    // With three functions missing the text names the first and adds "2 more", because the named
    // one is not counted again.
    if (missing.count > 1)
        return SDL_SetError("the driver has no %s and %d more OpenGL functions", missing.first, missing.count - 1);
    return true;
}
