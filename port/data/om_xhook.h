// Field hooks: fields that cannot be converted from their layout alone. The
// generated converters call a hook where its field stands in field order (a
// whole-type hook is the type's whole converter). Most hooks refuse, so that
// such data only enters the host through the code that knows how to build it;
// the script rows' hook converts the argument as its opcode says.
#pragma once

#include "port/data/om_xlayout.h"

[[noreturn]] void editor_only(om_xctx *ctx, const char *field);
[[noreturn]] void dat_directory(om_xctx *ctx);

void om_xh_eduiitem_s__1(void *dst, const void *src, om_xctx *ctx);
void om_xhr_eduiitem_s__1(void *dst, const void *src, om_xctx *ctx);
void om_xh_eduiitem_s__2(void *dst, const void *src, om_xctx *ctx);
void om_xhr_eduiitem_s__2(void *dst, const void *src, om_xctx *ctx);
void om_xh_eduimenu_s__titlebuf(void *dst, const void *src, om_xctx *ctx);
void om_xhr_eduimenu_s__titlebuf(void *dst, const void *src, om_xctx *ctx);
void om_xh_kadathdr_s__data(void *dst, const void *src, om_xctx *ctx);
void om_xhr_kadathdr_s__data(void *dst, const void *src, om_xctx *ctx);
void om_xh_kaanimcurve2_u(void *dst, const void *src, om_xctx *ctx);
void om_xhr_kaanimcurve2_u(void *dst, const void *src, om_xctx *ctx);
void om_xh_creatcmd_s__arg(void *dst, const void *src, om_xctx *ctx);
void om_xhr_creatcmd_s__arg(void *dst, const void *src, om_xctx *ctx);
