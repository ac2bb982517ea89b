// Lights and colours: the pool of light records and the three directional
// slots they feed, the per-frame lists of the screen-space light effects
// (spots, haze polygons, arc lasers), the fog and haze settings, and the
// textures and materials the effect, shadow and water passes draw through.
// Game thread only.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kamtl_s;

struct kalight_s {
    int32_t word0;      // 0: the game's (0 for the main light)
    int32_t word1;      // 4: the game's (1 for the main light)
    float words2[3];    // 8: cleared by the game
    float colour[3];    // 20: r, g, b given to the slot the light takes
    uint32_t words8[8]; // 32: not this unit's
    kamtx_s mtx;        // 64: orientation; the light shines along (0, 0, -1) turned by it
    int32_t index;      // 128: position in the pool
    int32_t inuse;      // 132: 0 free, 1 taken
    uint8_t raw136[8];  // 136
};
OM_LAYOUT(struct kalight_s, 144, 4, 144, 4);

struct kacolour_s {
    int32_t raw; // 0
};
OM_LAYOUT(struct kacolour_s, 4, 4, 4, 4);

struct kacolour3_s {
    int32_t raw[3]; // 0
};
OM_LAYOUT(struct kacolour3_s, 12, 4, 12, 4);

struct kacolourref_s {
    uint8_t raw0[4];  // 0
    // Pointer-aligned on both sides.
    alignas(sizeof(void *)) uint8_t raw4[12]; // 4 (host 8)
};
OM_LAYOUT(struct kacolourref_s, 16, 4, 24, 8);

enum {
    KALIGHT_POOL = 8,
    KALIGHT_SLOTS = 3,
    KALIGHT_SPOTS = 8,
    KALIGHT_HAZEPOLYS = 32,
    KALIGHT_ARCS = 16,
    KALIGHT_FADE_MAX = 128, // a spot fading this much or more is not listed
    KALIGHT_BUFF = 1536,    // bytes of the console packet buffer
    KALIGHT_SURFS = 18,
    KALIGHT_FOGMATS = 3,
    KALIGHT_LIGHTMATS = 24,
    KALIGHT_SEED0 = 12345,
    KALIGHT_TEX_SCREEN = -1, // texture ids of the screen and the depth buffer
    KALIGHT_TEX_ZBUF = -2,
};

// The renderer's three directional lights and who holds them.
extern kalight_s lights[KALIGHT_POOL];
extern kavec_s ldirs[KALIGHT_SLOTS];
extern kavec_s lcols[KALIGHT_SLOTS];
extern kalight_s *assignment[KALIGHT_SLOTS];
extern int32_t assignment_age[KALIGHT_SLOTS];
extern int32_t update_count;
extern kavec_s lamb;

// Fog and haze.
extern float KaRndrFogNear, KaRndrFogFar;
extern uint32_t KaRndrFogCol;
extern uint32_t KaRndrFogBlur;
extern int32_t KaRndrFogClear;
extern uint32_t HazeColour;
extern float Hazeampx, Hazeampy;

// Effect textures (handles) and their materials.
extern int KaLgtHSurf[KALIGHT_SURFS];
extern struct kamtl_s *KaLgtSurf[KALIGHT_SURFS];
extern int KaLgtHFogMat[KALIGHT_FOGMATS];
extern struct kamtl_s *KaLgtFogMat[KALIGHT_FOGMATS];
extern int KaLgtHLightMat[KALIGHT_LIGHTMATS];
extern struct kamtl_s *KaLgtLightMat[KALIGHT_LIGHTMATS];
extern struct kamtl_s *KaLightZMat, *KaLgtGreyMat, *KaLgtGreyNZMat, *KaLightZBufMat, *KaLightAddMat,
    *KaLightAddMat2, *KaLgtBackBuff, *KaLgtBackAlphaBuff;

// The console packet buffer, its cursor and the three packets made at init.
extern uint8_t KaLightBuff[KALIGHT_BUFF];
extern uint8_t *KaLgtBuff;
extern uint8_t *KaLgtFxSetCall, *KaLgtFxFogCop, *KaLgtFxFogClr;

// An effect material: a new material whose attribute word has the mask's
// bits cleared and then bits set, with the texture id; with look set it also
// gets diffuse (1, 1, 1), alpha 0.999 and the priority.

void KaLightInit(void);
void KaLightClose(void);
kalight_s *KaLightCreate(void);
void KaLightUpdate(kalight_s *l);
void KaLightDestroy(kalight_s *l);
kalight_s *KaLightGetLight(int index);
void KaLightMatInit(void);
int KaLightAddSpot(const kavec_s *pos, float radius, int colour, int mode);
int KaLightAddSpotXSpanFade(const kavec_s *pos, float radius, float xspan, int colour, int mode, int fade, int edge);
int KaLightAddHazePoly(const kavec_s *pos, float halfw, float height);
void KaLigthSetPolyHazeMat(struct kamtl_s *mtl, const float *u, const float *v);
int KaLgtArcLaser(uint8_t mode, const kavec_s *start, const kavec_s *end, const kavec_s *bow, float width,
                  float seglen, float jitter, float bowh, int colour);
void KaLgtSetArcMat(struct kamtl_s *mtl, float u0, float v0, float u1, float v1);
int KaLgtRand(void);
void KaLightFog(float fnear, float ffar, int colour, int blur, int haze);
void KaLightFogClear(int flag);

// Console packet writers into the light buffer (never submitted on the host).
// A writer that would pass the buffer's end writes nothing.
void KaLightSprDmaOpen(int n);
void KaLightSprMake(int x0, int y0, int x1, int y1, uint32_t colour, float u0, float v0, float u1, float v1);
void KaLightSprDmaClose(void);
void KaLigthSetModeMask(int tid, int a, int b, uint32_t fbmask);
