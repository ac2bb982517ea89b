#include "port/data/om_xhook.h"

#include <stddef.h>
#include <string.h>

#include "game/ai.h"

void editor_only(om_xctx *ctx, const char *field)
{
    om_xfatal(ctx, field, "editor-only, not in the retail data image");
}

void dat_directory(om_xctx *ctx)
{
    om_xfatal(ctx, "data", "a .DAT directory, built when its archive opens");
}

// The editor's items and menus exist only while the in-game editor runs; the
// retail data never holds them.
void om_xh_eduiitem_s__1(void *, const void *, om_xctx *ctx) { editor_only(ctx, "data"); }
void om_xhr_eduiitem_s__1(void *, const void *, om_xctx *ctx) { editor_only(ctx, "data"); }
void om_xh_eduiitem_s__2(void *, const void *, om_xctx *ctx) { editor_only(ctx, "u"); }
void om_xhr_eduiitem_s__2(void *, const void *, om_xctx *ctx) { editor_only(ctx, "u"); }
void om_xh_eduimenu_s__titlebuf(void *, const void *, om_xctx *ctx) { editor_only(ctx, "titlebuf"); }
void om_xhr_eduimenu_s__titlebuf(void *, const void *, om_xctx *ctx) { editor_only(ctx, "titlebuf"); }

// An archive's directory is built by the archive calls when it opens.
void om_xh_kadathdr_s__data(void *, const void *, om_xctx *ctx) { dat_directory(ctx); }
void om_xhr_kadathdr_s__data(void *, const void *, om_xctx *ctx) { dat_directory(ctx); }

// The new-format curve union means a pointer or a value depending on the
// curve's flags; the cutscene loader converts it from them.
void om_xh_kaanimcurve2_u(void *, const void *, om_xctx *ctx)
{
    om_xfatal(ctx, nullptr, "needs its curve flags (the .cut loader converts it)");
}
void om_xhr_kaanimcurve2_u(void *, const void *, om_xctx *ctx)
{
    om_xfatal(ctx, nullptr, "needs its curve flags (the .cut loader converts it)");
}

// A script row's argument: most opcodes take a 32-bit integer, widened to the
// host's pointer size; two take the address of an int global and three a
// callback. The opcode decides, never the value: an integer that happens to
// look like an address stays an integer, and an address that names no host
// object or function stops the conversion instead of being called later.
namespace {

enum ArgKind { ARG_INT, ARG_INTPTR, ARG_CALLBACK };
static_assert(AI_POKE_INT == 93 && AI_WATCH0_CALL == 118 && AI_WATCH1_CALL == 119 && AI_IF_INT == 131 && AI_CALL == 133,
              "the opcodes whose argument is an address");

ArgKind arg_kind(int32_t op)
{
    switch (op) {
    case AI_POKE_INT:
    case AI_IF_INT: return ARG_INTPTR;
    case AI_WATCH0_CALL:
    case AI_WATCH1_CALL:
    case AI_CALL: return ARG_CALLBACK;
    default: return ARG_INT;
    }
}

constexpr size_t ARG_RETAIL = 4, ARG_HOST = offsetof(struct creatcmd_s, i);

} // namespace

void om_xh_creatcmd_s__arg(void *dst, const void *src, om_xctx *ctx)
{
    int32_t op;
    uint32_t v;
    memcpy(&op, src, 4);
    memcpy(&v, (const uint8_t *)src + ARG_RETAIL, 4);
    intptr_t host = (intptr_t)(int32_t)v;
    switch (arg_kind(op)) {
    case ARG_INT: break;
    case ARG_INTPTR:
        // The data image keeps small values as integers; an int global is
        // never at such an address, so one here is a broken row.
        if (v != 0 && (v < 0x100000u || v == 0xFFFFFFFFu))
            om_xfatal(ctx, "i", "opcode %d takes the address of an int, not 0x%08x", (int)op, (unsigned)v);
        host = v ? (intptr_t)ctx->ptr_in(ctx, v, &om_type_s32, "i") : 0;
        break;
    case ARG_CALLBACK: host = (intptr_t)om_fn_in(ctx, v, "i"); break;
    }
    memcpy((uint8_t *)dst + ARG_HOST, &host, sizeof host);
}

void om_xhr_creatcmd_s__arg(void *dst, const void *src, om_xctx *ctx)
{
    int32_t op;
    intptr_t host;
    memcpy(&op, src, 4);
    memcpy(&host, (const uint8_t *)src + ARG_HOST, sizeof host);
    uint32_t v = (uint32_t)host;
    switch (arg_kind(op)) {
    case ARG_INT: break;
    case ARG_INTPTR: v = host ? ctx->ptr_out(ctx, (const void *)host, &om_type_s32, "i") : 0; break;
    case ARG_CALLBACK: v = om_fn_out(ctx, (om_hostfn)host, "i"); break;
    }
    memcpy((uint8_t *)dst + ARG_RETAIL, &v, 4);
}
