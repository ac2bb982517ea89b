// Clouds and the time tunnel.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"

struct kamtl_s;
struct katex_s;
struct rndrstream_s;

// Room of each point array, in points of three sixteenths-of-a-unit words.
enum { CLOUD_POINTS = 4096, CLOUD_LAYERS = 10, TT_BLOCKS = 8, TT_LAYERS = 5, TT_CORES = 2 };

// The cloud layers: sprite size, point count and box half-size; brightness;
// each layer's wobble, drift, offset (kept in [-1, 1]) and phases.
extern float CLOUDSIZE, MAXCLOUDS, CLOUDRNG, cloud_density;
extern float grscale[3], grvel[3];
extern float groff[CLOUD_LAYERS][3];
extern int32_t grphase[CLOUD_LAYERS][3];
extern int32_t grphaserate[CLOUD_LAYERS][3];
extern struct kamtl_s *cloudmtl;
extern struct katex_s *cloudtex;
// Set: the points are made again at the next DoClouds. Set: neither the
// clouds nor the tunnel draw.
extern int32_t cloudreset, disable_clouds;
extern struct rndrstream_s *clouds_rs;
extern int16_t clouds[CLOUD_POINTS][3];
extern int16_t ttptls[CLOUD_POINTS][3];

// The time tunnel: points per block, box half-size, sprite sizes, and each
// layer's fall, coloured passes, colour and pulsing brightness; the two core
// layers likewise.
extern int32_t TTMAX;
extern float TTRNG, TTSIZE, TTSPREAD, TTCSIZE;
extern float ttvel[TT_LAYERS][3];
extern int32_t ttgmul[TT_LAYERS];
extern float tt_colours[TT_LAYERS][3];
extern uint16_t tt_density[TT_LAYERS], ttdenrate[TT_LAYERS];
extern float ttcvel[TT_CORES][3], ttccol[TT_CORES][3];
extern uint16_t tt_cdensity[TT_CORES], ttcdenrate[TT_CORES];
extern float ttoff[TT_LAYERS][3], ttcoff[TT_CORES][3];
extern struct kamtl_s *ttmtl;
extern struct katex_s *tttex;
// Frames since the tunnel started; it shows from the fourth.
extern int32_t ttmtlcnt;

// Called by the game's start-up and main loop.
void CloudFxInit(void);
void DoClouds(int paused);

// Called by the level load and the loading screens.
void InitClouds(void);
void TimeTunnelInit(void **cursor, void *end);
void TimeTunnelRender(void);
void TimeTunnelClose(void);

// The cloud points and material; the rebuild DoClouds asks for; nothing.
void cloudInit(void);
void cloudProcess(void);
void CloseClouds(void);
// count sprites of the points, shifted by offset x range and wrapped into
// the box of half-size range around the centre, in one draw.
void cloudRender(const kavec_s *centre, const float *offset, float size, float range, int density, int count,
                 const int16_t (*points)[3], struct kamtl_s *mtl, const float *colour);

// One textured quad: its corners turned by rotation and placed at position,
// drawn with the material; nothing when the position is out of view.
void AddQuad3DrotXYZ(kavec_s *position, float corners[4][3], struct kamtl_s *mtl, kaangvec_s *rotation,
                     float uv[4][2], uint32_t colour);
