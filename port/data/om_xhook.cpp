#include "port/data/om_xhook.h"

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
