// The shader sources. Colours are on the console's scales throughout:
// channels 0..255, alpha 0..128 with 128 opaque.
#include "port/render/gl/om_shader_src.h"

// Holds the GLSL for drawing as three texts, one vertex stage and two fragment stages, specialised
// by preprocessor branches on PROGRAM, PARTICLE and GEMS. The vertex text places each vertex
// through u_lv and hands on a colour in 0..255 and a texture coordinate; for the gem programs it
// adds a world position and two normals. The first fragment text takes that colour through
// texturing, alpha test and blending, cutting to whole numbers between steps. The gem text works
// in plain floats and reads a copy of the picture behind it. Outputs and inputs are matched by
// name at link time, so a change to one text's declarations must be made in its partner too.
const char om_vu_vs[] = R"GLSL(
#define MESH (PROGRAM == TRIC || PROGRAM == TRICU || PROGRAM == TRICA || PROGRAM == TRICDV || \
              PROGRAM == TRIXUV || PROGRAM == WATER || PROGRAM == WATERUV || PROGRAM == TRIGLASS || PROGRAM == GEM)
#define SKINNED (PROGRAM == SKIN || PROGRAM == SKINXUV || PROGRAM == SKNGLASS || PROGRAM == SKNGEM)
#define SPRITE (PROGRAM == FACEON || PROGRAM == FACEY)

uniform mat4 u_lv;
uniform vec4 u_diffuse;
uniform vec4 u_ambient;
uniform vec4 u_lightdir[3];
uniform vec4 u_lightcol[3];
uniform vec4 u_uvoff;
uniform vec4 u_sprite;
uniform vec4 u_uv[4];
uniform vec4 u_vu[2];

out vec4 v_col;
out vec2 v_uv;

#if SKINNED
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in uvec4 a_weight0;
layout(location = 4) in uvec4 a_weight1;
layout(location = 5) in uvec4 a_joint0;
layout(location = 6) in uvec4 a_joint1;
layout(location = 7) in uvec2 a_nrmjoint;
layout(location = 8) in uint a_delta;
uniform int u_joints;
uniform ivec2 u_blend;
uniform samplerBuffer u_pool;
uniform samplerBuffer u_weights;
uniform samplerBuffer u_deltas;
#else
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_tex;
#if !PARTICLE
layout(location = 2) in vec4 a_col;
#endif
#endif

#if PROGRAM == WATER || PROGRAM == WATERUV
uniform vec4 u_wave[32];
#endif

#if PARTICLE
uniform uvec4 u_ptl[132];
uniform ivec4 u_atest;
uniform ivec2 u_texalpha;
uniform int u_zero;
#endif

#if GEMS
uniform mat4 u_world;
out vec3 v_wpos;
out vec3 v_wnrm;
out vec3 v_lnrm;
#endif

vec4 lit_sum(vec3 n)
{
    vec4 lit = vec4(0.0);
    for (int i = 0; i < 3; i++)
        lit += u_lightcol[i] * max(dot(u_lightdir[i].xyz, n), 0.0);
    return lit;
}

vec2 env_uv(vec3 n)
{
    return vec2(dot(u_uv[0].xyz, n), dot(u_uv[1].xyz, n)) + u_uv[3].xy;
}

#if SKINNED
vec4 joint_row(uint joint, int row)
{
    return texelFetch(u_pool, u_joints + 4 * int(joint) + row);
}

vec3 skin_point(vec3 q, uint joint, uint weight)
{
    vec4 p = q.x * joint_row(joint, 0) + q.y * joint_row(joint, 1) + q.z * joint_row(joint, 2) + joint_row(joint, 3);
    return float(weight) / 32768.0 * p.xyz;
}
#endif

#if PARTICLE
// Some texel of the particle can pass the test / every texel passes it,
// from the lowest and highest alpha the texture can give the particle.
bvec2 ptl_test(int method, int ref, int lo, int hi)
{
    switch (method) {
    case 0: return bvec2(false, false);
    case 1: return bvec2(true, true);
    case 2: return bvec2(lo < ref, hi < ref);
    case 3: return bvec2(lo <= ref, hi <= ref);
    case 4: return bvec2(lo <= ref && ref <= hi, lo == ref && hi == ref);
    case 5: return bvec2(hi >= ref, lo >= ref);
    case 6: return bvec2(hi > ref, lo > ref);
    default: return bvec2(lo != ref || hi != ref, hi < ref || lo > ref);
    }
}

const int ptl_corner[6] = int[6](0, 1, 2, 1, 2, 3);
#endif

void main()
{
#if PARTICLE
    int corner = ptl_corner[gl_VertexID % 6];
    vec4 head = uintBitsToFloat(u_ptl[0]);
    float t = head.w - a_pos.w;
    float k = a_tex.w * t;
    v_col = vec4(0.0);
    v_uv = vec2(0.0);
    if (t < 0.0 || k > 62.9) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    int i = int(k) & 63;
    int j = min(i + 1, 63);
    float f = k - floor(k);
    uvec4 key0 = u_ptl[4 + 2 * i];
    vec4 row0 = mix(uintBitsToFloat(key0), uintBitsToFloat(u_ptl[4 + 2 * j]), f);
    vec4 row1 = mix(uintBitsToFloat(u_ptl[5 + 2 * i]), uintBitsToFloat(u_ptl[5 + 2 * j]), f);
    vec2 offset = (corner & 1) != 0 ? row1.xy : row0.xy;
    if (corner >= 2)
        offset += row0.zw;
    uvec4 st_row = (corner & 1) != 0 ? u_ptl[2] : u_ptl[1];
    uvec2 st = corner >= 2 ? st_row.zw : st_row.xy;
    uvec4 colour = key0 & 0xFFu;

    int alpha = int(colour.a);
    int lo = min(alpha * u_texalpha.x / 128, 255);
    int hi = min(alpha * u_texalpha.y / 128, 255);
    bvec2 test = ptl_test(u_atest.x, u_atest.y, lo, hi);
    bool culled = u_atest.z != 0 ? test.y : !test.x;
    if (culled || (u_zero != 0 && hi == 0)) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    vec3 point = a_pos.xyz + a_tex.xyz * t + vec3(0.0, head.y * t * t, 0.0);
    gl_Position = u_lv * vec4(point, 1.0);
    gl_Position.xy += offset * u_sprite.xy;
    v_uv = vec2(st & 0x3FFFu) * u_sprite.zw;
    v_col = vec4(colour);
#elif SPRITE
    vec2 c = 1.0 - 2.0 * a_tex.xy;
#if PROGRAM == FACEON
    gl_Position = u_lv * vec4(a_pos.xyz, 1.0);
    gl_Position.xy += c * a_tex.zw * u_sprite.xy;
#else
    vec3 point = a_pos.xyz - c.x * a_tex.z * u_sprite.xyz + vec3(0.0, c.y * a_tex.w, 0.0);
    gl_Position = u_lv * vec4(point, 1.0);
#endif
    v_uv = a_tex.xy;
    v_col = a_col;
#elif SKINNED
    vec3 q = a_pos;
    if (u_blend.y > 0) {
        for (uint k = 0u; k < a_nrmjoint.y; k++) {
            vec4 d = texelFetch(u_deltas, int(a_delta + k));
            if (int(d.w) < u_blend.y)
                q += d.xyz * texelFetch(u_weights, u_blend.x + int(d.w)).r;
        }
    }
    vec3 p = vec3(0.0);
    for (int s = 0; s < 4; s++) {
        p += skin_point(q, a_joint0[s], a_weight0[s]);
        p += skin_point(q, a_joint1[s], a_weight1[s]);
    }
    gl_Position = u_lv * vec4(p, 1.0);
    uint nj = a_nrmjoint.x;
    vec3 n = (a_nrm.x * joint_row(nj, 0) + a_nrm.y * joint_row(nj, 1) + a_nrm.z * joint_row(nj, 2)).xyz;
#if PROGRAM == SKIN
    v_col = vec4(min(u_diffuse.rgb * (u_ambient.rgb + lit_sum(n).rgb), vec3(255.0)), u_diffuse.a);
    v_uv = a_uv + u_uvoff.xy;
#elif PROGRAM == SKNGEM
    v_col = u_diffuse;
    v_uv = a_uv + u_uvoff.xy;
    v_wpos = (u_world * vec4(p, 1.0)).xyz;
    v_wnrm = mat3(u_world) * n;
    v_lnrm = a_nrm;
#else
    v_col = u_diffuse;
    v_uv = env_uv(n);
#if PROGRAM == SKNGLASS
    v_uv *= u_vu[0].z;
#endif
#endif
#else
    // Mesh vertices: the normal rides in the position's fourth word and
    // the last two texture words, x4096.
    vec3 n = vec3(a_pos.w, a_tex.zw / 4096.0);
#if PROGRAM == WATER || PROGRAM == WATERUV
    vec4 wave = u_wave[int(a_tex.z) & 31];
    gl_Position = u_lv * vec4(a_pos.x, a_pos.y + wave.w, a_pos.z, 1.0);
    v_uv = wave.xy * u_vu[0].z;
#if PROGRAM == WATER
    v_col = u_diffuse;
#else
    v_uv += (a_tex.xy + u_uvoff.zw) / 4096.0;
    v_col = a_col;
#endif
#else
    gl_Position = u_lv * vec4(a_pos.xyz, 1.0);
#if PROGRAM == TRIXUV || PROGRAM == TRIGLASS
    v_col = u_diffuse;
    v_uv = env_uv(n);
#if PROGRAM == TRIGLASS
    v_uv *= u_vu[0].z;
#endif
#else
    v_uv = (a_tex.xy + u_uvoff.zw) / 4096.0;
#if PROGRAM == TRIC
    v_col = vec4(min(a_col.rgb + u_diffuse.rgb * (u_ambient.rgb + lit_sum(n).rgb), vec3(255.0)), a_col.a);
#elif PROGRAM == TRICA
    v_col = vec4(a_col.rgb, a_col.a * min(lit_sum(n).a, 1.0));
    v_uv += u_uvoff.xy;
#elif PROGRAM == TRICDV
    v_col = vec4(min((u_ambient.rgb + lit_sum(n).rgb) * a_col.rgb, vec3(255.0)), a_col.a);
    v_uv += u_uvoff.xy;
#elif PROGRAM == GEM
    v_col = u_diffuse;
    v_wpos = (u_world * vec4(a_pos.xyz, 1.0)).xyz;
    v_wnrm = mat3(u_world) * n;
    v_lnrm = n;
#else
    v_col = a_col;
#endif
#endif
#endif
#endif
}
)GLSL";

// Texels are fetched and filtered by hand because integer textures cannot be filtered by GL, and
// because palette indices must become colours before they are mixed. Taking 0.5 from the scaled
// coordinate makes a texel centre exact: 10.5 becomes texel 10 with a fraction of 0. Negative
// coordinates have their own branch since GLSL leaves % undefined for them; with n = 64, p = -1
// gives 63 and p = -64 gives 0. The particle branch masks instead, which needs power-of-two sizes.
// Surfaces are read with their rows flipped, as GL stores the bottom row first.
const char om_vu_fs[] = R"GLSL(
uniform ivec4 u_texmode; // mode, magnification filter, clamp s, clamp t
uniform ivec4 u_texlod;  // minification filter, highest level, L, K
uniform int u_filter;
uniform int u_tcc;
uniform int u_ascolour;
uniform ivec4 u_atest;   // method, reference, inverted pass
uniform uvec4 u_zclut;   // shift, lowest depth, index below, index above
uniform uvec3 u_zclear;  // mode, lower bound, upper bound
uniform int u_zalpha;
uniform int u_zad;
uniform ivec4 u_gsblend; // A, B, C, D; -1 when GL blends or nothing does
uniform vec4 u_vu[2];
uniform vec4 u_frag;

uniform usampler2D u_tex;
uniform usampler2D u_clut;
uniform sampler2D u_surf;
uniform sampler2D u_depth;
uniform usampler2D u_zpal;
uniform sampler2D u_dst;

in vec4 v_col;
in vec2 v_uv;
out vec4 o_col;

// A texel coordinate on one axis: clamped to the edge, or wrapped the way
// the GS wraps (p mod n, counted down from n - 1 below zero).
int address(int p, int n, int clamped)
{
    if (clamped != 0)
        return clamp(p, 0, n - 1);
#if PROGRAM == PTL
    return p & (n - 1);
#else
    if (p >= 0)
        return p % n;
    return n - 1 - ((-1 - p) % n);
#endif
}

// One texel in console scale (0..255, alpha 0..128 for surfaces).
vec4 texel(ivec2 p, int level)
{
    int mode = u_texmode.x;
    if (mode == 3) {
        ivec2 size = textureSize(u_surf, 0);
        ivec2 q = ivec2(address(p.x, size.x, u_texmode.z), address(p.y, size.y, u_texmode.w));
        vec4 s = texelFetch(u_surf, ivec2(q.x, size.y - 1 - q.y), 0);
        return vec4(round(s.rgb * 255.0), round(s.a * 128.0));
    }
    ivec2 size = textureSize(u_tex, level);
    ivec2 q = ivec2(address(p.x, size.x, u_texmode.z), address(p.y, size.y, u_texmode.w));
    uvec4 t = texelFetch(u_tex, q, level);
#if !PARTICLE
    // Particles sample the texture expanded through its palette already.
    if (mode == 1)
        t = texelFetch(u_clut, ivec2(int(t.r), 0), 0);
#endif
    return vec4(t);
}

vec4 level_sample(vec2 st, int level, bool bilinear)
{
    ivec2 size = u_texmode.x == 3 ? textureSize(u_surf, 0) : textureSize(u_tex, level);
    vec2 p = st * vec2(size);
    if (!bilinear)
        return texel(ivec2(floor(p)), level);
    p -= 0.5;
    vec2 base = floor(p);
    vec2 f = p - base;
    ivec2 i = ivec2(base);
    vec4 a = mix(texel(i, level), texel(i + ivec2(1, 0), level), f.x);
    vec4 b = mix(texel(i + ivec2(0, 1), level), texel(i + ivec2(1, 1), level), f.x);
    return mix(a, b, f.y);
}

// The GS's choice of level and filter, then the port's filter option,
// which leaves surfaces as the GS samples them.
vec4 gs_sample(vec2 st)
{
#if PROGRAM == PTL
    return level_sample(st, 0, true);
#else
    int mmin = u_texlod.x;
    int top = u_texlod.y;
    float lod = log2(1.0 / gl_FragCoord.w) * exp2(float(u_texlod.z)) + float(u_texlod.w) / 16.0;
    bool surface = u_texmode.x == 3; // always level 0, whatever the level of detail
    int level0;
    int level1 = -1;
    float frac = 0.0;
    bool bilinear;
    if (lod <= 0.0 || mmin < 2) {
        level0 = 0;
        bilinear = (lod <= 0.0 ? u_texmode.y : mmin) == 1;
    } else {
        bilinear = mmin == 4 || mmin == 5;
        lod = min(lod, float(top));
        if (mmin == 3 || mmin == 5) {
            level0 = int(lod);
            level1 = min(level0 + 1, top);
            frac = lod - float(level0);
        } else {
            level0 = min(int(lod + 0.5), top);
        }
    }
    if (!surface && u_filter == 2)
        bilinear = true;
    else if (!surface && u_filter == 1)
        bilinear = false;
    vec4 s = level_sample(st, level0, bilinear);
    if (level1 >= 0)
        s = mix(s, level_sample(st, level1, bilinear), frac);
    return s;
#endif
}

#if !PARTICLE
// Depth at the fragment in GS units, which run from 0 far to 8388607 near.
uint gs_depth()
{
    float d = texelFetch(u_depth, ivec2(gl_FragCoord.xy), 0).r;
    return uint(round((1.0 - d) * 8388607.0));
}

uvec4 zpal_colour()
{
    uint z = gs_depth();
    uint shift = u_zclut.x;
    uint i;
    if (z < u_zclut.y)
        i = u_zclut.z;
    else if (z - u_zclut.y >= (256u << shift))
        i = u_zclut.w;
    else
        i = (z >> shift) & 255u;
    uvec4 c;
    if (i == 256u)
        c = uvec4(0u);
    else if (i == 512u)
        c = texelFetch(u_zpal, ivec2(int((z >> shift) & 255u), 0), 0);
    else
        c = texelFetch(u_zpal, ivec2(int(i & 255u), 0), 0);
    if (u_zclear.x == 1u) {
        if (c.a < 128u && z <= u_zclear.y)
            c.a = 128u;
        else if (c.a >= 128u && z >= u_zclear.z)
            c.a = 0u;
    } else if (u_zclear.x == 2u) {
        if (c.a >= 128u && ((u_zclear.y != 0u && z <= u_zclear.y) || (u_zclear.z != 0u && z >= u_zclear.z)))
            c = uvec4(0u);
    }
    return c;
}
#endif

bool alpha_test(int a)
{
    int ref = u_atest.y;
    switch (u_atest.x) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    default: return a != ref;
    }
}

void main()
{
    vec4 c = clamp(floor(v_col + 1.0 / 256.0), 0.0, 255.0);

#if PROGRAM == WATER || PROGRAM == TRIGLASS || PROGRAM == SKNGLASS
    vec2 g = gl_FragCoord.xy * u_frag.xy + u_frag.zw;
#endif
#if PROGRAM == WATER
    vec2 st = min((g + u_vu[1].zw * 8.0 - 32768.0) * u_vu[1].xy + v_uv, (u_vu[1].zw - 1.0) * u_vu[1].xy * 16.0);
#elif PROGRAM == TRIGLASS || PROGRAM == SKNGLASS
    vec2 st = min(g * u_vu[1].xy + u_vu[0].xy + v_uv, u_vu[1].zw);
#else
    vec2 st = v_uv;
#endif

#if !PARTICLE
    uvec4 zpal = uvec4(0u);
    if (u_texmode.x == 4 || u_zalpha != 0 || u_zad >= 0)
        zpal = zpal_colour();
#endif
    if (u_texmode.x != 0) {
        vec4 t;
#if !PARTICLE
        if (u_texmode.x == 4)
            t = vec4(zpal);
        else
#endif
            t = floor(gs_sample(st));
#if !PARTICLE
        if (u_zalpha != 0)
            t.a = float(zpal.a);
#endif
        c.rgb = min(floor(c.rgb * t.rgb / 128.0), vec3(255.0));
        if (u_tcc != 0)
            c.a = min(floor(c.a * t.a / 128.0), 255.0);
    }

    if (alpha_test(int(c.a)) == (u_atest.z != 0))
        discard;

#if !PARTICLE
    if (u_gsblend.x >= 0) {
        vec4 dst = texelFetch(u_dst, ivec2(gl_FragCoord.xy), 0);
        vec3 cd = round(dst.rgb * 255.0);
        float ad = u_zad >= 0 ? min(floor(float(u_zad) * float(zpal.a) / 128.0), 255.0) : round(dst.a * 128.0);
        vec3 abd[3] = vec3[3](c.rgb, cd, vec3(0.0));
        float alphas[4] = float[4](c.a, ad, 0.0, c.a);
        vec3 r = floor((abd[min(u_gsblend.x, 2)] - abd[min(u_gsblend.y, 2)]) * alphas[u_gsblend.z & 3] / 128.0) +
                 abd[min(u_gsblend.w, 2)];
        o_col = vec4(clamp(r, 0.0, 255.0) / 255.0, c.a / 128.0);
        return;
    }
#endif
    o_col = vec4(u_ascolour != 0 ? vec3(c.a / 128.0) : c.rgb / 255.0, c.a / 128.0);
}
)GLSL";

// The gem look: cut stone and polished metal over a copy of what was drawn
// behind the gem, lit by a fixed studio environment and tone-mapped. Output
// is plain 0..1 colour, opaque; nothing here is on the console's scales.
static const char om_gem_fs_src[] = R"GLSL(
uniform mat4 u_world;
uniform mat4 u_vp;
uniform vec3 u_eye;
uniform mat3 u_cam;      // right, up, forward as its columns
uniform vec3 u_tint;
uniform ivec3 u_gem;     // kind, role, panel flag
uniform vec4 u_viewport; // x, y, width, height of the GL viewport
uniform sampler2D u_dst; // the backdrop
in vec4 v_col;
in vec2 v_uv;
in vec3 v_wpos;
in vec3 v_wnrm;
in vec3 v_lnrm;
out vec4 o_col;

const int GEM_CRYSTAL = 1;
const int GEM_CLEAR = 2;
const int GEM_METAL = 2; // the role

vec3 level;
float shine;

float luma(vec3 c)
{
    return dot(c, vec3(0.3, 0.5, 0.2));
}

float largest(vec3 c)
{
    return max(c.r, max(c.g, c.b));
}

vec2 inside(vec2 px)
{
    return clamp(px, u_viewport.xy + 1.0, u_viewport.xy + u_viewport.zw - 2.0);
}

vec2 screen(vec3 p)
{
    vec4 clip = u_vp * vec4(p, 1.0);
    vec2 ndc = clip.xy / max(clip.w, 1e-4);
    return inside(u_viewport.xy + (ndc * 0.5 + 0.5) * u_viewport.zw);
}

vec3 backdrop(vec2 px)
{
    // The soft taps may reach past the viewport; never past the copy.
    ivec2 size = textureSize(u_dst, 0);
    return texelFetch(u_dst, clamp(ivec2(px), ivec2(0), size - 1), 0).rgb;
}

vec3 soft_backdrop(vec2 px, float r)
{
    return 0.4 * backdrop(px) + 0.15 * (backdrop(px + vec2(r, 0.0)) + backdrop(px - vec2(r, 0.0)) +
                                        backdrop(px + vec2(0.0, r)) + backdrop(px - vec2(0.0, r)));
}

float box(vec3 v, vec3 dir, float soft, float hot)
{
    float d = dot(v, normalize(dir));
    return (smoothstep(soft, 0.985, d) * 0.6 + smoothstep(hot, 0.997, d) * 2.4) * shine;
}

float hash(vec3 p)
{
    return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
}

// A studio: dark floor, pale sky, three soft boxes and a horizon band,
// pulled a little toward the scene's own level.
vec3 studio(vec3 d)
{
    vec3 v = d * u_cam;
    float g = smoothstep(-0.6, 0.9, v.y);
    vec3 c = mix(vec3(0.10, 0.10, 0.13), vec3(0.62, 0.66, 0.78), g) *
             mix(vec3(1.08, 0.98, 0.88), vec3(0.88, 0.97, 1.10), 0.5 + 0.5 * v.x);
    c = mix(c, level * (0.5 + 0.9 * g), 0.3);
    c += vec3(2.6, 2.5, 2.3) * box(v, vec3(-0.55, 0.62, -0.55), 0.80, 0.975);
    c += vec3(1.5, 1.7, 2.0) * box(v, vec3(0.72, 0.32, -0.42), 0.84, 0.98);
    c += 1.8 * box(v, vec3(0.1, 0.35, 0.93), 0.86, 0.985);
    c += 0.5 * exp(-abs(v.y - 0.05) * 14.0);
    return c;
}

vec3 knee(vec3 c)
{
    vec3 over = max(c - 1.0, 0.0);
    c += 0.25 * (over.r + over.g + over.b);
    vec3 rolled = 0.85 + 0.15 * (1.0 - exp(-(c - 0.85) * 4.0));
    return mix(c, rolled, step(vec3(0.85), c));
}

vec3 facing(vec3 n, vec3 v)
{
    return dot(n, v) < 0.0 ? -n : n;
}

void main()
{
    bool panel = u_gem.z != 0;
    shine = panel ? 0.35 : 1.0;

    vec3 P = v_wpos;
    vec3 V = normalize(u_eye - P);
    vec3 face = cross(dFdx(P), dFdy(P));
    vec3 Ng = facing(dot(face, face) > 0.0 ? normalize(face) : V, V);
    vec3 Nv = dot(v_wnrm, v_wnrm) > 0.0 ? facing(normalize(v_wnrm), V) : Ng;
    vec3 out_of_centre = P - (u_world * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
    vec3 dome = dot(out_of_centre, out_of_centre) > 0.0 ? normalize(out_of_centre) : Ng;
    float NdotV = clamp(dot(Ng, V), 0.0, 1.0);

    float r = u_viewport.w * 0.06;
    vec2 fc = gl_FragCoord.xy;
    level = 0.25 * (backdrop(inside(fc + vec2(r, 0.0))) + backdrop(inside(fc - vec2(r, 0.0))) +
                    backdrop(inside(fc + vec2(0.0, r))) + backdrop(inside(fc - vec2(0.0, r))));

    vec3 colour;
    if (u_gem.y == GEM_METAL) {
        vec3 N = normalize(mix(Ng, Nv, 0.8) + 0.15 * dome);
        float nv = clamp(dot(N, V), 0.0, 1.0);
        vec3 R = reflect(-V, N);
        vec3 t = u_tint / max(largest(u_tint), 0.05);
        vec3 f0;
        if (t.g > 0.95 && t.b > 0.95)
            f0 = vec3(0.92, 0.92, 0.95); // silver
        else if (t.r > 0.95 && t.b < 0.3)
            f0 = vec3(1.0, 0.71, 0.26); // gold
        else
            f0 = vec3(0.32, 0.55, 1.0);
        vec3 F = f0 + (1.0 - f0) * pow(1.0 - nv, 5.0);
        float env = luma(studio(R));
        vec3 around = soft_backdrop(screen(P + 0.9 * R), 3.0);
        colour = F * (1.2 * env + 0.35 * luma(around)) + 0.12 * f0 * around;
    } else {
        int kind = u_gem.x;
        bool clear = kind == GEM_CLEAR;
        vec3 N = normalize(Ng + 0.28 * dome);
        vec3 R = reflect(-V, N);
        vec3 t;
        if (clear) {
            t = vec3(1.0, 0.985, 0.96);
        } else {
            t = u_tint / max(largest(u_tint), 0.05);
            t = clamp(mix(vec3(luma(t)), t, 1.25), 0.0, 1.0);
            t /= max(largest(t), 0.05);
        }
        float f0 = clear ? 0.17 : 0.09;
        float F = f0 + (1.0 - f0) * pow(1.0 - NdotV, 5.0);
        float thickness = kind == GEM_CRYSTAL ? 0.25 : 0.18;
        float spread = clear ? 0.08 : 0.04;
        // Dispersion: each channel bends by its own index.
        vec3 through;
        through.r = backdrop(screen(P + refract(-V, Ng, 1.0 / 1.52) * thickness)).r;
        through.g = backdrop(screen(P + refract(-V, Ng, 1.0 / (1.52 + spread)) * thickness)).g;
        through.b = backdrop(screen(P + refract(-V, Ng, 1.0 / (1.52 + 2.0 * spread)) * thickness)).b;
        float facet = hash(floor(normalize(v_lnrm) * 7.0 + 0.5));
        vec3 T = refract(-V, N, 1.0 / 1.6);
        vec3 Nb = normalize(vec3(-Ng.x, -abs(Ng.y) - 0.6, -Ng.z) + (facet - 0.5) * 0.6);
        vec3 inner = studio(reflect(T, Nb));
        vec3 body;
        if (clear) {
            vec3 absorb = mix(vec3(1.0), t, 0.6 + 0.25 * (1.0 - NdotV));
            body = (0.78 * through + 0.3 * inner) * absorb;
        } else {
            body = 1.4 * t * luma(through) + 0.25 * through * mix(vec3(1.0), t, 0.85 + 0.15 * (1.0 - NdotV)) +
                   0.28 * inner * t + 0.07 * t;
        }
        vec3 reflection = studio(R);
        vec3 around = soft_backdrop(screen(P + 0.6 * R), 2.0);
        colour = mix(body, mix(reflection, 1.3 * around, 0.2), F) + 0.04 * reflection;
    }
    o_col = vec4(knee(panel ? colour * 0.82 : colour), 1.0);
}
)GLSL";

// The gem text keeps level and shine as globals that main must set before it calls studio, because
// studio and box read them. The face normal is taken from the derivatives of the world position,
// which gives flat facets whatever the vertex normals are; a zero cross product falls back to the
// view direction. Multiplying d * u_cam gives components along the camera's axes, so the studio
// lights stay with the viewer, not the world. In screen the divisor is held at 1e-4 or more, so a
// point behind the eye cannot divide by zero or flip sign.
const char *om_gem_fs = om_gem_fs_src;
