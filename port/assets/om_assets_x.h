// The generated record converters the asset loaders call (console layout in,
// host layout out). Their definitions are generated into the build tree and
// linked into the program and the tests; the loaders name them here rather
// than include the generated header, so that a layer never waits on the
// generator. A changed signature fails at the link.
#pragma once

#include "port/data/om_xlayout.h"

void om_x_kaanimdata_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaanimdatachunk_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaanimcurveset_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaanimcurve_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaanimdata2_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kaanimcurvedata2_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KASTATEANIM_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTSCENE_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTCAMSYS_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTLOCATORSYS_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTLOCATOR_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTLOCATORTYPE_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTRIGIDSYS_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTRIGID_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTCHARSYS_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTCHAR_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTTRIGGERSYS_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAGCUTTRIGGER_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kagobj_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAJOINTDATA_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KAPOINTOFINTEREST_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kahcollide_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KACOLLISIONHDR_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KASHADOWDATA_s(void *dst, const void *src, om_xctx *ctx);
void om_x_KASHADOWMESH_s(void *dst, const void *src, om_xctx *ctx);
void om_x_kamtl_s(void *dst, const void *src, om_xctx *ctx);
void om_x_katexanim_s(void *dst, const void *src, om_xctx *ctx);
