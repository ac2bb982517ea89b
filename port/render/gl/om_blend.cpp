// Frame blending between the packet drawn last and the newest one.
#include "port/render/gl/om_blend.h"

#include <math.h>
#include <string.h>

#include "port/render/om_key.h"
#include "port/render/front/om_ps2tx.h"

// Shared by matching and blending: the match tables, the growable copies and the frame that
// om_interp_blend returns. That frame is overwritten by the next blend, so it must be drawn before
// then.
om_ir_s om_ir;

namespace {

// Has all bits set, so table_clear can write it with a bytewise memset.
const uint32_t EMPTY = UINT32_MAX;
// Farther than 16 units (squared) or 90 degrees (|cos of half the angle|) is a jump.
const float JUMP_DIST2 = 256.0f;
const float JUMP_COS = 0.70710677f;
const double PI = 3.14159265358979323846;

float lerp(float a, float b, float x)
{
    return a + (b - a) * x;
}

float f32_of(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

uint32_t bits_of(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The index slots of a packet array (a count past the data would lie outside).
bool range_ok(uint32_t first, uint32_t n, uint32_t count)
{
    // Added in 64 bits: first 0xFFFFFFF0 with 0x20 entries would wrap to 0x10 in 32 bits and pass.
    return (uint64_t)first + n <= count;
}

// The rotation of a quaternion as axis rows (row vectors: p' = p x M).
void quat_rows(double r[3][3], const double q[4])
{
    // Expects a unit quaternion in x, y, z, w order. A quarter turn about z, (0, 0, 0.7071,
    // 0.7071), gives a first row of (0, 1, 0): the x axis goes to y.
    double x = q[0], y = q[1], z = q[2], w = q[3];
    // The column-vector matrix is transposed into rows.
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[1][0] = 2 * (x * y - z * w);
    r[2][0] = 2 * (x * z + y * w);
    r[0][1] = 2 * (x * y + z * w);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[2][1] = 2 * (y * z - x * w);
    r[0][2] = 2 * (x * z - y * w);
    r[1][2] = 2 * (y * z + x * w);
    r[2][2] = 1 - 2 * (x * x + y * y);
}

void mul4(float out[16], const float a[16], const float b[16])
{
    // Built in a local array so that out may be one of the inputs, as blend_view does. With row
    // vectors a is applied first, then b.
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    memcpy(out, r, sizeof r);
}

float det3(const float m[16])
{
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Inverse of an affine matrix (axes in rows 0-2, translation in row 3) whose
// axis determinant is det.
void affine_inverse(float out[16], const float m[16], float det)
{
    float inv[9];
    // The caller must rule out a determinant of zero. The axes are the cofactors over det, and the
    // new translation is minus the old one through the inverted axes: axes scaled by 2 with x
    // translation 10 give 0.5 and -5.
    float id = 1.0f / det;
    inv[0] = (m[5] * m[10] - m[6] * m[9]) * id;
    inv[1] = (m[2] * m[9] - m[1] * m[10]) * id;
    inv[2] = (m[1] * m[6] - m[2] * m[5]) * id;
    inv[3] = (m[6] * m[8] - m[4] * m[10]) * id;
    inv[4] = (m[0] * m[10] - m[2] * m[8]) * id;
    inv[5] = (m[2] * m[4] - m[0] * m[6]) * id;
    inv[6] = (m[4] * m[9] - m[5] * m[8]) * id;
    inv[7] = (m[1] * m[8] - m[0] * m[9]) * id;
    inv[8] = (m[0] * m[5] - m[1] * m[4]) * id;
    float r[16];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            r[4 * i + j] = inv[3 * i + j];
        r[4 * i + 3] = 0.0f;
    }
    for (int j = 0; j < 3; j++)
        r[12 + j] = -(m[12] * inv[j] + m[13] * inv[3 + j] + m[14] * inv[6 + j]);
    r[15] = 1.0f;
    memcpy(out, r, sizeof r);
}

// The previous packet's commands by key, first command of a key kept.
void table_clear(uint32_t z)
{
    // Resetting the index slots is enough: a stale key is not looked at while its index slot is
    // EMPTY.
    memset(om_ir.key_index, 0xFF, (size_t)z * sizeof(uint32_t));
}

void table_put(uint32_t z, uint64_t key, uint32_t index)
{
    // The mask works as a modulo because z is a power of two. A collision moves on to the next
    // slot: with z 64, keys 5 and 69 both want slot 5, and the later one goes to 6. match keeps
    // the table at most half full, so the walk ends at an empty slot.
    uint32_t at = (uint32_t)key & (z - 1);
    while (om_ir.key_index[at] != EMPTY) {
        if (om_ir.keys[at] == key)
            return;
        at = (at + 1) & (z - 1);
    }
    om_ir.keys[at] = key;
    om_ir.key_index[at] = index;
}

uint32_t table_get(uint32_t z, uint64_t key)
{
    // Follows the same path as table_put, so the first empty slot proves that the key is absent.
    uint32_t at = (uint32_t)key & (z - 1);
    while (om_ir.key_index[at] != EMPTY) {
        if (om_ir.keys[at] == key)
            return om_ir.key_index[at];
        at = (at + 1) & (z - 1);
    }
    return EMPTY;
}

uint64_t mtl_key(const kamtl_s *mtl)
{
    // The address is mixed because the slot comes from the low bits, which are much alike in
    // aligned pointers.
    return om_ik_mix((uint64_t)(uintptr_t)mtl + 0x9E3779B97F4A7C15ull);
}

// Pairs the new packet's commands, views and materials with the previous packet's, writing an old
// index or -1 for each. It returns false when memory runs out or the table would be too large, and
// then the pair must not be blended.
bool match(const om_packet_s *p, const om_packet_s *n)
{
    uint32_t pc = p->commands.count, pm = p->materials.count;
    uint32_t z = OM_IR_TABLE_MIN;
    // The table has at least twice as many slots as either list it will hold: 1000 commands and
    // 300 materials need 2048. The stop at 2^31 comes before a doubling that would wrap to 0.
    while (z < 2ull * pc || z < 2ull * pm) {
        if (z >= 0x80000000u)
            return false;
        z *= 2;
    }
    if (!om_grow((void **)&om_ir.cmd_match, &om_ir.cmd_match_cap, n->commands.count, sizeof(int32_t)) ||
        !om_grow((void **)&om_ir.view_match, &om_ir.view_match_cap, n->views.count, sizeof(int32_t)) ||
        !om_grow((void **)&om_ir.mtl_match, &om_ir.mtl_match_cap, n->materials.count, sizeof(int32_t)) ||
        !om_grow((void **)&om_ir.keys, &om_ir.key_cap, z, sizeof(uint64_t)) ||
        !om_grow((void **)&om_ir.key_index, &om_ir.key_index_cap, z, sizeof(uint32_t)))
        return false;

    const om_cmd_s *pcmd = om_packet_cmds(p);
    const om_cmd_s *ncmd = om_packet_cmds(n);
    table_clear(z);
    // Key 0 marks a command without identity. It is left out here and skipped below, so it is
    // drawn as the new packet has it.
    for (uint32_t i = 0; i < pc; i++)
        if (pcmd[i].key)
            table_put(z, pcmd[i].key, i);

    om_ir_stats_s st = {};
    for (uint32_t i = 0; i < n->commands.count; i++) {
        const om_cmd_s *r = &ncmd[i];
        om_ir.cmd_match[i] = -1;
        if (!r->key)
            continue;
        uint32_t q = table_get(z, r->key);
        // An equal key with another kind counts as new, since the two commands' fields do not
        // correspond.
        if (q == EMPTY || pcmd[q].kind != r->kind) {
            st.fresh++;
        } else if (om_interp_jump(pcmd[q].m.local, r->m.local)) {
            st.snapped++;
        } else {
            om_ir.cmd_match[i] = (int32_t)q;
            st.blended++;
        }
    }

    // Views are numbered 1, 2, ... per frame; a frame holds few of them.
    const om_view_s *pv = om_packet_views(p);
    const om_view_s *nv = om_packet_views(n);
    for (uint32_t i = 0; i < n->views.count; i++) {
        om_ir.view_match[i] = -1;
        // Views with id 0 are not paired. For the others a plain search is enough, and a camera
        // that jumped is left unpaired so that a cut is not smeared.
        if (!nv[i].id)
            continue;
        uint32_t j = 0;
        while (j < p->views.count && pv[j].id != nv[i].id)
            j++;
        if (j == p->views.count)
            continue;
        if (om_interp_jump(pv[j].camera.m, nv[i].camera.m)) {
            st.snapped++;
        } else {
            om_ir.view_match[i] = (int32_t)j;
            st.views++;
        }
    }

    const om_packet_mtl_s *pmt = om_packet_mtls(p);
    const om_packet_mtl_s *nmt = om_packet_mtls(n);
    // The same table is used again for materials, which is possible because command matching is
    // finished with it.
    table_clear(z);
    for (uint32_t i = 0; i < pm; i++) {
        // Keys of one address are equal; the first material of an address stays.
        uint64_t k = mtl_key(pmt[i].mtl);
        uint32_t at = (uint32_t)k & (z - 1);
        bool seen = false;
        while (om_ir.key_index[at] != EMPTY) {
            // Compares the addresses themselves, so two materials whose mixed keys collide are
            // still kept apart.
            if (pmt[om_ir.key_index[at]].mtl == pmt[i].mtl) {
                seen = true;
                break;
            }
            at = (at + 1) & (z - 1);
        }
        if (!seen) {
            om_ir.keys[at] = k;
            om_ir.key_index[at] = i;
        }
    }
    for (uint32_t i = 0; i < n->materials.count; i++) {
        om_ir.mtl_match[i] = -1;
        uint64_t k = mtl_key(nmt[i].mtl);
        uint32_t at = (uint32_t)k & (z - 1);
        while (om_ir.key_index[at] != EMPTY) {
            uint32_t j = om_ir.key_index[at];
            if (om_ir.keys[at] == k && pmt[j].mtl == nmt[i].mtl) {
                // The same material with another texture stays unmatched, so its scroll is taken
                // from the new packet unblended.
                if (pmt[j].tex == nmt[i].tex)
                    om_ir.mtl_match[i] = (int32_t)j;
                break;
            }
            at = (at + 1) & (z - 1);
        }
    }

    om_ir.stats = st;
    // Recorded last, when the tables are complete. The sequence numbers are stored along with the
    // addresses because packet memory can be used again for a later frame.
    om_ir.prev_seq = p->sequence;
    om_ir.new_seq = n->sequence;
    om_ir.prev_pk = p;
    om_ir.new_pk = n;
    om_ir.matched = 1;
    return true;
}

// Copies one of the newest packet's arrays into the blend state's and points
// the frame's header at the copy.
bool copy_array(om_packet_array_s *dst, void **own, uint32_t *cap, const om_packet_array_s *src, size_t size)
{
    if (!om_grow(own, cap, src->count, size))
        return false;
    if (src->count)
        memcpy(*own, src->data, (size_t)src->count * size);
    // The header came over with the whole packet and still points at the newest packet's array.
    // Without this the blend would write into that packet.
    dst->data = *own;
    dst->count = src->count;
    dst->capacity = *cap;
    return true;
}

// A scroll value between the two frames; a wrapping one takes the short way
// round and stays in 0 to 1.
float scroll(float a, float b, float x, bool wraps)
{
    if (!wraps)
        return a + (b - a) * x;
    float d = b - a;
    // Brings the step into -0.5 to 0.5. From 0.9 to 0.1 the plain difference is -0.8, which
    // becomes 0.2, so halfway the value is 1.0 and the last line wraps it to 0.
    d -= floorf(d + 0.5f);
    float u = a + d * x;
    return u - floorf(u);
}

void blend_mtl(om_packet_mtl_s *out, const om_packet_mtl_s *p, const om_packet_mtl_s *n, float x)
{
    for (int axis = 0; axis < 2; axis++) {
        size_t at = 32 + 4 * (size_t)axis;
        float pu, nu;
        memcpy(&pu, p->head + at, 4);
        memcpy(&nu, n->head + at, 4);
        // An axis that did not change keeps the new packet's exact values. The floats are compared
        // as bits, so even a NaN equals itself.
        if (bits_of(pu) == bits_of(nu) && p->scroll[axis] == n->scroll[axis])
            continue;
        float u = scroll(pu, nu, x, (n->scroll_flags >> axis) & 1);
        memcpy(out->head + at, &u, 4);
        // Both forms are written, since om_be_material reads the float in the head as well as the
        // integer, where 0.25 is 1024.
        out->scroll[axis] = (int32_t)(u * 4096.0f);
    }
}

// Out already holds a copy of the new view, so an early return leaves that view in place. Zero
// axis scales are refused because they are divided by below.
void blend_view(om_view_s *out, const om_view_s *p, const om_view_s *n, float x)
{
    if (n->camera_scale[0] == 0.0f || n->camera_scale[1] == 0.0f || n->camera_scale[2] == 0.0f)
        return;
    float cam[16];
    om_interp_mtx(cam, p->camera.m, n->camera.m, x);
    float det = det3(cam);
    // The negated form also catches a NaN determinant, along with a camera too flat to invert.
    if (!(fabsf(det) >= 1e-20f))
        return;
    // The view is inverse camera with scaled axes, then the rest (projection
    // and screen scaling); the rest is recovered from the new view and put
    // behind the blended camera.
    float view[16], rest[16];
    affine_inverse(view, cam, det);
    for (int j = 0; j < 3; j++) {
        float s = lerp(p->camera_scale[j], n->camera_scale[j], x);
        for (int i = 0; i < 4; i++)
            view[4 * i + j] *= s;
    }
    memcpy(rest, n->camera.m, sizeof rest);
    // The new view is inverse camera, scale, rest; so the rest is the new camera with its rows
    // divided by the scale, times the new view. At x = 1 the chain would give the new view back.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++)
            rest[4 * i + j] /= n->camera_scale[i];
    mul4(view, view, rest);
    mul4(view, view, n->view.m);
    memcpy(out->view.m, view, sizeof view);
    memcpy(out->camera.m, cam, sizeof cam);

    double a0 = atan2(-(double)p->face_y[2], (double)p->face_y[0]);
    double a1 = atan2(-(double)n->face_y[2], (double)n->face_y[0]);
    double d = a1 - a0;
    // Takes the shorter way round: from 170 to -170 degrees the difference is -340, which becomes
    // 20, so halfway is 180. Face values 1 and 3 keep the new view's numbers.
    d -= 2 * PI * floor((d + PI) / (2 * PI));
    double a = a0 + d * x;
    out->face_y[0] = (float)cos(a);
    out->face_y[2] = (float)-sin(a);
}

} // namespace

bool om_grow(void **array, uint32_t *capacity, uint32_t needed, size_t size)
{
    return om_packet_grow(array, capacity, 0, needed, size);
}

// True when the first command aimed at the screen, wave settings aside, is a clear that includes
// colour. Drawing starts on the screen, so commands before the first target change count too. A
// packet without a screen command gives false.
bool om_interp_redraws(const om_packet_s *packet)
{
    if (!packet)
        return false;
    const om_cmd_s *c = om_packet_cmds(packet);
    int32_t target = OM_PS2TX_SCREEN;
    for (uint32_t i = 0; i < packet->commands.count; i++) {
        if (c[i].kind == OM_CMD_TARGET) {
            // The surface value starts with the surface id.
            memcpy(&target, &c[i].target.surface, 4);
            continue;
        }
        if (target != OM_PS2TX_SCREEN || c[i].kind == OM_CMD_WAVES)
            continue;
        return c[i].kind == OM_CMD_CLEAR && (c[i].clear.mode & OM_CLEAR_COLOUR);
    }
    return false;
}

// The position between two packets, one interval late: at the newest packet's own time it is 0 and
// shows the previous one. With edges 100 and 102, t = 103 gives (103 - 102) / 2 = 0.5. A result of
// 1 means the newest packet as it is, used for a snap, a missing packet, edges that did not
// advance or a gap above 4.
float om_interp_t(const om_packet_s *previous, const om_packet_s *newest, double t)
{
    if (!previous || !newest || newest->snap)
        return 1.0f;
    uint64_t e = newest->edges, e0 = previous->edges;
    if (e <= e0 || e - e0 > 4)
        return 1.0f;
    double x = (t - (double)e) / (double)(e - e0);
    if (!(x > 0.0))
        return 0.0f;
    return x < 1.0 ? (float)x : 1.0f;
}

om_ir_stats_s om_interp_stats(void)
{
    return om_ir.stats;
}

bool om_pose(om_pose_s *out, const float m[16])
{
    // A matrix with a projective last column has no pose. On this and the other false returns out
    // is left untouched.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        return false;
    double r[3][3], len[3];
    for (int i = 0; i < 3; i++) {
        double a = m[4 * i], b = m[4 * i + 1], c = m[4 * i + 2];
        len[i] = sqrt(a * a + b * b + c * c);
        if (!(len[i] > 1e-12))
            return false;
        r[i][0] = a / len[i];
        r[i][1] = b / len[i];
        r[i][2] = c / len[i];
    }
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        double d = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
        // Axes must be at right angles within a cosine of 0.001. A sheared matrix is refused
        // because scale, rotation and translation could not rebuild it.
        if (!(fabs(d) <= 0.001))
            return false;
    }
    double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                 r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // A mirrored matrix is no rotation, so the first axis is turned round and the sign kept in
    // scale[0]. om_interp_mtx reads the mirroring from that sign.
    if (det < 0) {
        len[0] = -len[0];
        for (int j = 0; j < 3; j++)
            r[0][j] = -r[0][j];
    }
    // Trace method on the axis rows (the transpose of the column-vector rotation).
    double q[4];
    double tr = r[0][0] + r[1][1] + r[2][2];
    // The branch picks a component that is well away from zero to divide by. A half turn about x
    // has trace -1, so the first diagonal is used: s = sqrt(4) * 2 = 4 and q[0] = 1, where the
    // trace formula would divide by zero.
    if (tr > 0) {
        double w = sqrt(tr + 1.0) / 2.0;
        q[3] = w;
        q[0] = (r[1][2] - r[2][1]) / (4 * w);
        q[1] = (r[2][0] - r[0][2]) / (4 * w);
        q[2] = (r[0][1] - r[1][0]) / (4 * w);
    } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
        double s = sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q[0] = s / 4;
        q[3] = (r[1][2] - r[2][1]) / s;
        q[1] = (r[0][1] + r[1][0]) / s;
        q[2] = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] >= r[2][2]) {
        double s = sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q[1] = s / 4;
        q[3] = (r[2][0] - r[0][2]) / s;
        q[0] = (r[0][1] + r[1][0]) / s;
        q[2] = (r[1][2] + r[2][1]) / s;
    } else {
        double s = sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q[2] = s / 4;
        q[3] = (r[0][1] - r[1][0]) / s;
        q[0] = (r[0][2] + r[2][0]) / s;
        q[1] = (r[1][2] + r[2][1]) / s;
    }
    for (int i = 0; i < 4; i++)
        out->q[i] = (float)q[i];
    for (int i = 0; i < 3; i++) {
        out->scale[i] = (float)len[i];
        out->t[i] = m[12 + i];
    }
    return true;
}

void om_interp_mtx(float out[16], const float a[16], const float b[16], float x)
{
    om_pose_s pa, pb;
    bool oka = om_pose(&pa, a), okb = om_pose(&pb, b);
    // Without two poses, or with one matrix mirrored and the other not, there is no rotation path
    // between them, so the elements are blended one by one.
    if (!oka || !okb || (pa.scale[0] < 0.0f) != (pb.scale[0] < 0.0f)) {
        float r[16];
        for (int i = 0; i < 16; i++)
            r[i] = lerp(a[i], b[i], x);
        memcpy(out, r, sizeof r);
        return;
    }
    double qa[4], qb[4], dot = 0;
    for (int i = 0; i < 4; i++) {
        qa[i] = pa.q[i];
        qb[i] = pb.q[i];
        dot += qa[i] * qb[i];
    }
    // A quaternion and its negative are the same rotation; flipping one side makes the blend take
    // the shorter turn.
    if (dot < 0) {
        dot = -dot;
        for (int i = 0; i < 4; i++)
            qb[i] = -qb[i];
    }
    double wa = 1.0 - x, wb = x;
    // For nearly equal rotations sin(angle) approaches 0, so the linear weights stay and the
    // normalising below corrects the length. Otherwise a dot of 0.7071 at x = 0.5 gives both sides
    // sin(22.5) / sin(45) = 0.541.
    if (dot < 0.9995) {
        double angle = acos(dot), s = sin(angle);
        wa = sin((1.0 - x) * angle) / s;
        wb = sin(x * angle) / s;
    }
    double q[4], n = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = wa * qa[i] + wb * qb[i];
        n += q[i] * q[i];
    }
    n = sqrt(n);
    for (int i = 0; i < 4; i++)
        q[i] /= n;
    double r[3][3];
    quat_rows(r, q);
    float m[16];
    for (int i = 0; i < 3; i++) {
        // Both first scales have the same sign here, so a mirrored pair stays mirrored all the
        // way.
        float s = lerp(pa.scale[i], pb.scale[i], x);
        for (int j = 0; j < 3; j++)
            m[4 * i + j] = (float)r[i][j] * s;
        m[4 * i + 3] = 0.0f;
        m[12 + i] = lerp(pa.t[i], pb.t[i], x);
    }
    m[15] = 1.0f;
    memcpy(out, m, sizeof m);
}

bool om_interp_jump(const float a[16], const float b[16])
{
    float dx = b[12] - a[12], dy = b[13] - a[13], dz = b[14] - a[14];
    // Squared distances avoid a root: a move of (9, 9, 9) is 243 and blends, (10, 10, 10) is 300
    // and jumps.
    if (dx * dx + dy * dy + dz * dz > JUMP_DIST2)
        return true;
    om_pose_s pa, pb;
    // Without a pose there is no turn to measure, so the distance test alone has decided.
    if (!om_pose(&pa, a) || !om_pose(&pb, b))
        return false;
    float dot = pa.q[0] * pb.q[0] + pa.q[1] * pb.q[1] + pa.q[2] * pb.q[2] + pa.q[3] * pb.q[3];
    // The absolute value is taken because the sign of a quaternion says nothing about its
    // rotation.
    return fabsf(dot) < JUMP_COS;
}

// Returns the newest packet itself when there is nothing to blend or memory runs out, otherwise
// the shared frame. Arrays that are not copied still point into the newest packet, so that packet
// must outlive the result. A NaN x also gives the newest packet.
const om_packet_s *om_interp_blend(const om_packet_s *previous, const om_packet_s *newest, float x)
{
    const om_packet_s *p = previous, *n = newest;
    if (!p || !n || !(x < 1.0f))
        return n;
    // Matching is done once per pair of packets and kept while the same pair is blended at other
    // positions. The flag is cleared first, so a failed match is not mistaken for a finished one.
    if (!om_ir.matched || om_ir.prev_seq != p->sequence || om_ir.new_seq != n->sequence || om_ir.prev_pk != p ||
        om_ir.new_pk != n) {
        om_ir.matched = 0;
        if (!match(p, n))
            return n;
    }

    om_packet_s *f = &om_ir.frame;
    *f = *n;
    if (!copy_array(&f->commands, (void **)&om_ir.cmds, &om_ir.cmds_cap, &n->commands, sizeof(om_cmd_s)) ||
        !copy_array(&f->views, (void **)&om_ir.views, &om_ir.views_cap, &n->views, sizeof(om_view_s)) ||
        !copy_array(&f->ptllists, (void **)&om_ir.ptllists, &om_ir.ptllists_cap, &n->ptllists, sizeof(om_ptllist_s)) ||
        !copy_array(&f->joints, (void **)&om_ir.joints, &om_ir.joints_cap, &n->joints, sizeof(kamtx_s)) ||
        !copy_array(&f->weights, (void **)&om_ir.weights, &om_ir.weights_cap, &n->weights, sizeof(float)) ||
        !copy_array(&f->materials, (void **)&om_ir.mtls, &om_ir.mtls_cap, &n->materials, sizeof(om_packet_mtl_s)))
        return n;

    const om_packet_mtl_s *pmt = om_packet_mtls(p), *nmt = om_packet_mtls(n);
    for (uint32_t i = 0; i < n->materials.count; i++)
        if (om_ir.mtl_match[i] >= 0)
            blend_mtl(&om_ir.mtls[i], &pmt[om_ir.mtl_match[i]], &nmt[i], x);

    const om_cmd_s *pc = om_packet_cmds(p), *nc = om_packet_cmds(n);
    const kamtx_s *pj = om_packet_jointv(p), *nj = om_packet_jointv(n);
    const float *pw = om_packet_weightv(p), *nw = om_packet_weightv(n);
    const om_ptllist_s *pl = om_packet_ptllists(p), *nl = om_packet_ptllists(n);
    // Neighbouring skin commands can share one joint block, which is then blended once. EMPTY
    // stands for no block yet.
    uint32_t last_block = EMPTY;
    for (uint32_t i = 0; i < n->commands.count; i++) {
        if (om_ir.cmd_match[i] < 0)
            continue;
        const om_cmd_s *q = &pc[om_ir.cmd_match[i]], *r = &nc[i];
        om_cmd_s *out = &om_ir.cmds[i];
        om_interp_mtx(out->m.local, q->m.local, r->m.local, x);
        if (r->kind == OM_CMD_SKIN) {
            // Different joint counts mean the poses do not correspond, so the new joints stay.
            // Weights are tested on their own and can blend even when the joints do not.
            if (r->count == q->count && r->first != last_block && range_ok(r->first, r->count, n->joints.count) &&
                range_ok(q->first, q->count, p->joints.count)) {
                for (uint32_t k = 0; k < r->count; k++)
                    om_interp_mtx(om_ir.joints[r->first + k].m, pj[q->first + k].m, nj[r->first + k].m, x);
                last_block = r->first;
            }
            if (r->weight_count && r->weight_count == q->weight_count &&
                range_ok(r->first_weight, r->weight_count, n->weights.count) &&
                range_ok(q->first_weight, q->weight_count, p->weights.count))
                for (uint32_t k = 0; k < r->weight_count; k++)
                    om_ir.weights[r->first_weight + k] = lerp(pw[q->first_weight + k], nw[r->first_weight + k], x);
        } else if (r->kind == OM_CMD_PTLS) {
            if (r->ptllist < n->ptllists.count && q->ptllist < p->ptllists.count) {
                // The list head's time is read as a float by the particle program.
                float t0 = f32_of(pl[q->ptllist].time), t1 = f32_of(nl[r->ptllist].time);
                // A time that went backwards means the list started again, so the new time is
                // kept; blending would run the particles in reverse.
                if (t0 <= t1)
                    om_ir.ptllists[r->ptllist].time = bits_of(lerp(t0, t1, x));
            }
        }
    }

    const om_view_s *pv = om_packet_views(p), *nv = om_packet_views(n);
    for (uint32_t i = 0; i < n->views.count; i++)
        if (om_ir.view_match[i] >= 0)
            blend_view(&om_ir.views[i], &pv[om_ir.view_match[i]], &nv[i], x);
    return f;
}
