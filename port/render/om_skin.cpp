// Skinned batches out of a model file's DMA list. The list and everything
// it uploads comes from the file: every tag, address, count and small
// integer hidden in the floats is checked before it indexes anything.
#include "port/render/om_skin.h"

#include <string.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_vif.h"

// Walks a geom's DMA list, replays the VIF codes of the blocks it calls against a small model of
// vector-unit memory, and turns each kicked batch into host vertices, triangles and blend-shape
// deltas. The list walker fills the joint slots, the stream reader unpacks data and starts the two
// programs, and om_skin_batch reads the result back. Order matters: matrix slots come before the
// CALL that uses them, and a batch's deltas before its kick. Floats are copied bit for bit, while
// their lowest mantissa bits are read separately as counts, slots and flags.
static float om_skin_float(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// SDL_free takes NULL, so a zeroed or already freed mesh may come through again. The capacities
// fall with the pointers; left standing, they would claim room in arrays that are gone.
void om_vif_skin_free(om_skin_mesh *mesh)
{
    SDL_free(mesh->vertices);
    SDL_free(mesh->triangles);
    SDL_free(mesh->deltas);
    mesh->vertices = NULL;
    mesh->triangles = NULL;
    mesh->deltas = NULL;
    mesh->vertex_count = mesh->triangle_count = mesh->delta_count = 0;
    mesh->batch_count = mesh->duplicate_count = 0;
    mesh->vertex_capacity = mesh->triangle_capacity = mesh->delta_capacity = 0;
    mesh->highest_joint = 0;
}

// ---------------------------------------------------------------- batches

bool om_skin_batch(om_skin_mesh *mesh, om_skin_vu *vu)
{
    const int32_t header = (int32_t)vu->qw[OM_SKIN_HEADER][0];
    // The header is four times the vertex count, so 24 means 6 vertices. The upper limit keeps the
    // vertex quadwords below the GIF tag and the indexes inside the local arrays.
    if (!vu->written[OM_SKIN_HEADER] || header <= 0 || header % 4 || header / 4 > OM_SKIN_MAX_VERTICES)
        return SDL_SetError("vif: skin batch header %d", vu->written[OM_SKIN_HEADER] ? header : 0);
    const uint32_t n = (uint32_t)header / 4;
    const uint32_t nloop = vu->written[OM_SKIN_GIFTAG] ? vu->qw[OM_SKIN_GIFTAG][0] & 0x7FFF : 0;
    if (nloop != n)
        return SDL_SetError("vif: skin batch of %u vertices under a GIF tag of NLOOP %u", n, nloop);
    // Room is taken for the worst case before any pointer into the arrays is formed: n new
    // vertices, n triangles though a strip gives at most n - 2, and one entry per pending delta.
    if (!om_vif_reserve((void **)&mesh->vertices, &mesh->vertex_capacity, (uint64_t)mesh->vertex_count + n,
                        sizeof(om_skin_vertex)) ||
        !om_vif_reserve((void **)&mesh->triangles, &mesh->triangle_capacity, (uint64_t)mesh->triangle_count + n,
                        3 * sizeof(uint32_t)) ||
        !om_vif_reserve((void **)&mesh->deltas, &mesh->delta_capacity,
                        (uint64_t)mesh->delta_count + vu->pending_count, 4 * sizeof(float)))
        return false;

    uint32_t out[OM_SKIN_MAX_VERTICES];    // output vertex of each batch vertex
    bool dupe[OM_SKIN_MAX_VERTICES];
    bool no_triangle[OM_SKIN_MAX_VERTICES];
    uint32_t source[OM_SKIN_MAX_VERTICES]; // batch vertex of each new output vertex
    uint32_t fresh = 0;
    om_skin_vertex *first = mesh->vertices + mesh->vertex_count;
    uint8_t highest = mesh->highest_joint;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t a = OM_SKIN_VERTEX + 4 * i;
        if (!vu->written[a] || !vu->written[a + 1])
            return SDL_SetError("vif: skin vertex %u not uploaded", i);
        const uint32_t *q0 = vu->qw[a], *q1 = vu->qw[a + 1];
        // If any of the three low bits of the normal's z is set, the vertex ends no triangle,
        // though it can still be a corner of the next two. A duplicate has its own flag, so this
        // is read before the dupe branch.
        no_triangle[i] = (q1[3] & 7) != 0;
        const uint32_t tag = q0[3] & 0xFF;
        // The low byte of the normal's x is 0 for a new vertex, else 1 plus the batch vertex it
        // repeats: at vertex 5 a tag of 3 reuses vertex 2. Only earlier vertices may be named,
        // because out[] is filled in order; a dupe of a dupe ends at the same output vertex.
        if (tag) {
            if (tag - 1 >= i)
                return SDL_SetError("vif: skin vertex %u a dupe of vertex %u", i, tag - 1);
            out[i] = out[tag - 1];
            dupe[i] = true;
            mesh->duplicate_count++;
            continue;
        }
        // The weight counts sit in the low bits of t and of the normal's y. The second group is
        // allowed only when the first holds its full four.
        const uint32_t group0 = q1[1] & 7, group1 = q1[2] & 7;
        if (group0 < 1 || group0 > 4 || group1 > 4 || (group1 && group0 != 4))
            return SDL_SetError("vif: skin vertex %u with %u + %u weights", i, group0, group1);
        const uint32_t normal_slot = q1[0] & 7;
        if (!vu->written[a + 2] || (group1 && !vu->written[a + 3]) || normal_slot >= vu->matrices)
            return SDL_SetError("vif: skin vertex %u without its weights or normal matrix", i);
        om_skin_vertex *v = first + fresh;
        memset(v, 0, sizeof *v);
        v->pos[0] = om_skin_float(q0[0]);
        v->pos[1] = om_skin_float(q0[1]);
        v->pos[2] = om_skin_float(q0[2]);
        v->nrm[0] = om_skin_float(q0[3]);
        v->nrm[1] = om_skin_float(q1[2]);
        v->nrm[2] = om_skin_float(q1[3]);
        v->st[0] = om_skin_float(q1[0]);
        v->st[1] = om_skin_float(q1[1]);
        v->normal_joint = vu->joint[normal_slot];
        // With fewer than four weights group1 is 0 and the skip ends the first quadword at group0.
        // With 4 + 2, j runs from 0 to 5, and weights 4 and 5 come from the quadword at a + 3.
        for (uint32_t j = 0; j < 4 + group1; j++) {
            if (j < 4 && j >= group0)
                continue;
            const uint32_t bits = vu->qw[a + 2 + j / 4][j % 4];
            const uint32_t slot = bits & 7;
            // Scaling by a power of two is exact, so the float product is
            // the console's; NaN fails both comparisons.
            const float scaled = om_skin_float(bits) * 32768.0f;
            if (slot >= vu->matrices || !(scaled > -1.0f && scaled < 65536.0f))
                return SDL_SetError("vif: skin vertex %u weight %u (slot %u of %u)", i, j, slot, vu->matrices);
            // The range test keeps this cast defined: 0.5 becomes 16384, 1.0 becomes 32768, and a
            // negative value above -1 truncates to 0.
            v->weight[j] = (uint16_t)scaled;
            v->joint[j] = vu->joint[slot];
        }
        for (int j = 0; j < 8; j++)
            highest = v->joint[j] > highest ? v->joint[j] : highest;
        highest = v->normal_joint > highest ? v->normal_joint : highest;
        out[i] = mesh->vertex_count + fresh;
        dupe[i] = false;
        source[fresh++] = i;
    }

    // Targets are checked only here, where the batch's vertex count is known. A delta for a
    // duplicate is refused, as the loop below would find no new vertex to give it to.
    for (uint32_t d = 0; d < vu->pending_count; d++) {
        const uint32_t target = vu->pending[d].vertex;
        if (target >= n || dupe[target])
            return SDL_SetError("vif: skinmod delta for vertex %u of a batch of %u", target, n);
    }
    uint32_t deltas = mesh->delta_count;
    // Regroups the deltas by output vertex, so that first_delta and delta_count describe one run:
    // targets 4, 1, 4 are stored as 1, 4, 4. Each pending delta matches exactly one new vertex, so
    // the reserved entries suffice.
    for (uint32_t k = 0; k < fresh; k++) {
        om_skin_vertex *v = first + k;
        v->first_delta = deltas;
        for (uint32_t d = 0; d < vu->pending_count; d++) {
            const om_skin_pending *p = &vu->pending[d];
            if (p->vertex != source[k])
                continue;
            // delta_count is one byte, and a 256th delta would wrap it to 0.
            if (v->delta_count == 255)
                return SDL_SetError("vif: skin vertex %u with too many deltas", source[k]);
            float *to = mesh->deltas[deltas++];
            to[0] = p->x;
            to[1] = p->y;
            to[2] = p->z;
            to[3] = (float)p->shape;
            v->delta_count++;
        }
    }

    uint32_t *t = mesh->triangles + 3 * (size_t)mesh->triangle_count;
    uint32_t triangles = 0;
    for (uint32_t i = 2; i < n; i++) {
        if (no_triangle[i])
            continue;
        // Alternate the winding so that the whole strip faces one way.
        t[0] = out[i - 2];
        // i = 2 gives batch vertices 0, 1, 2 and i = 3 gives 1, 3, 2; out[] turns them into
        // indexes into the whole mesh.
        t[1] = (i & 1) ? out[i] : out[i - 1];
        t[2] = (i & 1) ? out[i - 1] : out[i];
        t += 3;
        triangles++;
    }

    mesh->delta_count = deltas;
    mesh->triangle_count += triangles;
    mesh->vertex_count += fresh;
    mesh->batch_count++;
    mesh->highest_joint = highest;
    // The deltas are spent, and the next batch must upload every quadword it uses, so leftovers of
    // a longer batch cannot pass for its vertices. The matrix slots stay, as later batches of the
    // group share them.
    vu->pending_count = 0;
    vu->blended = false;
    memset(vu->written, 0, sizeof vu->written);
    return true;
}

// ---------------------------------------------------------------- streams

static bool om_skin_unpack(om_skin_vu *vu, const om_vif_unpack *u, bool flg, size_t at)
{
    // Refuses the 5-bit format, an unpack before any STCYCL (wl is still 0 and the loops divide by
    // it), and filling writes, where CL is below WL.
    if (u->vl == 3 || vu->wl == 0 || vu->cl < vu->wl)
        return SDL_SetError("vif: skin unpack 0x%02x under STCYCL %u,%u at 0x%zx", u->cmd, vu->cl, vu->wl, at);
    const uint32_t width = om_vif_width(u->vl), comps = u->vn + 1;
    // Every element's address first, so that a bad unpack writes nothing.
    for (uint32_t e = 0; e < u->num; e++) {
        // WL elements land side by side, then the address steps on by CL: under 4,2 elements 0 to
        // 3 go to +0, +1, +4 and +5, which suits the four-quadword vertex.
        const uint32_t addr = u->address + e % vu->wl + e / vu->wl * vu->cl;
        if (flg ? addr >= OM_SKIN_BUFFER : addr < OM_SKIN_MOD_HEADER || addr > OM_SKIN_MOD_LAST)
            return SDL_SetError("vif: skin unpack to VU %s0x%x at 0x%zx", flg ? "TOP + " : "", addr, at);
    }
    for (uint32_t e = 0; e < u->num; e++) {
        const uint32_t addr = u->address + e % vu->wl + e / vu->wl * vu->cl;
        uint32_t *q = flg ? vu->qw[addr] : vu->mod[addr];
        const uint8_t *p = u->data + (size_t)e * comps * width / 8;
        uint32_t w[4];
        for (uint32_t c = 0; c < comps; c++) {
            const uint8_t *s = p + c * width / 8;
            if (width == 32)
                w[c] = om_vif_rd32(s);
            else if (width == 16)
                w[c] = u->usn ? (uint32_t)(s[0] | s[1] << 8) : (uint32_t)(int32_t)(int16_t)(s[0] | s[1] << 8);
            else
                w[c] = u->usn ? (uint32_t)s[0] : (uint32_t)(int32_t)(int8_t)s[0];
        }
        if (comps == 1)
            q[0] = q[1] = q[2] = q[3] = w[0];
        else
            memcpy(q, w, comps * sizeof w[0]);
        (flg ? vu->written : vu->mod_written)[addr] = true;
    }
    return true;
}

// Queues the deltas of one skinmod upload; several uploads may pile up before their batch. The
// second header word is 58 plus the count, so 59 to 100 means 1 to 42 deltas, held in quadwords 57
// to 98. pending_count moves only once every delta has passed.
static bool om_skin_mod(om_skin_vu *vu)
{
    const int32_t h0 = (int32_t)vu->mod[OM_SKIN_MOD_HEADER][0], h1 = (int32_t)vu->mod[OM_SKIN_MOD_HEADER][1];
    if (!vu->mod_written[OM_SKIN_MOD_HEADER] || h0 < 0 || h1 < 59 || h1 > 100)
        return SDL_SetError("vif: skinmod header (%d, %d)", h0, h1);
    const uint32_t count = (uint32_t)h1 - 58;
    if (!om_vif_reserve((void **)&vu->pending, &vu->pending_capacity, (uint64_t)vu->pending_count + count,
                        sizeof(om_skin_pending)))
        return false;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t *q = vu->mod[OM_SKIN_MOD_HEADER + 1 + k];
        const uint32_t w = q[3];
        // The last word is the vertex's address in the batch buffer, 3 + 4i, so 11 aims at vertex
        // 2.
        if (!vu->mod_written[OM_SKIN_MOD_HEADER + 1 + k] || w < 3 || w % 4 != 3)
            return SDL_SetError("vif: skinmod delta %d aimed at TOP + 0x%x", (int)k, w);
        om_skin_pending *p = &vu->pending[vu->pending_count + k];
        p->x = om_skin_float(q[0]);
        p->y = om_skin_float(q[1]);
        p->z = om_skin_float(q[2]);
        p->shape = h0;
        p->vertex = (w - 3) / 4;
    }
    vu->pending_count += count;
    memset(vu->mod_written, 0, sizeof vu->mod_written);
    // mod_open makes MSCNT the only code accepted next; blended then demands that the batch itself
    // be kicked by MSCAL.
    vu->mod_open = true;
    vu->blended = true;
    return true;
}

// One CALL block: its RET tag's two VIF codes and its data, `base` bytes
// into the geom.
static bool om_skin_stream(om_skin_mesh *mesh, om_skin_vu *vu, const uint8_t *s, size_t len, size_t base)
{
    size_t pos = 0;
    while (len - pos >= 4) {
        const size_t at = base + pos;
        const om_vif_code c = om_vif_code_at(s + pos);
        pos += 4;
        if (vu->mod_open && c.cmd != OM_VIF_MSCNT)
            return SDL_SetError("vif: skinmod not ended by MSCNT at 0x%zx", at);
        if (c.cmd >= OM_VIF_UNPACK) {
            om_vif_unpack u = om_vif_unpack_of(c, s + pos);
            if (u.masked)
                return SDL_SetError("vif: masked unpack at 0x%zx", at);
            if (u.bytes > len - pos)
                return SDL_SetError("vif: unpack at 0x%zx runs past the end", at);
            if (!om_skin_unpack(vu, &u, (c.immediate & OM_VIF_UNPACK_FLG) != 0, at))
                return false;
            pos += u.bytes;
            continue;
        }
        switch (c.cmd) {
        case OM_VIF_NOP:
        case OM_VIF_FLUSHE:
        case OM_VIF_FLUSH:
        case OM_VIF_FLUSHA:
            break;
        case OM_VIF_STCYCL: {
            const uint32_t cl = c.immediate & 0xFF, wl = c.immediate >> 8;
            if (!(cl == 1 && wl == 1) && !(cl == 4 && wl == 2))
                return SDL_SetError("vif: skin STCYCL %u,%u at 0x%zx", cl, wl, at);
            vu->cl = cl;
            vu->wl = wl;
            break;
        }
        case OM_VIF_MSCAL:
            if (c.immediate == OM_SKIN_BATCH_PROGRAM) {
                if (!om_skin_batch(mesh, vu))
                    return false;
                vu->built = true;
            } else if (c.immediate == OM_SKIN_MOD_PROGRAM) {
                if (!om_skin_mod(vu))
                    return false;
            } else {
                return SDL_SetError("vif: skin batch kicked at 0x%x", c.immediate);
            }
            break;
        // MSCNT has two meanings. After a skinmod it only closes it; otherwise it builds another
        // batch, which needs an earlier batch in the geom and no deltas waiting.
        case OM_VIF_MSCNT:
            if (vu->mod_open)
                vu->mod_open = false;
            else if (!vu->built || vu->blended)
                return SDL_SetError("vif: %s skin batch continued by MSCNT", vu->blended ? "blended" : "first");
            else if (!om_skin_batch(mesh, vu))
                return false;
            break;
        default:
            return SDL_SetError("vif: VIF command 0x%02x at 0x%zx in a skin stream", c.cmd, at);
        }
    }
    // Deltas must be spent in the block that queued them, or they would fall on a batch of a later
    // CALL.
    if (vu->mod_open || vu->pending_count)
        return SDL_SetError("vif: skin batch not kicked");
    return true;
}

// ---------------------------------------------------------------- DMA list

static bool om_skin_list(om_skin_mesh *mesh, om_skin_vu *vu, const uint8_t *g, size_t size)
{
    // Tags follow one another without gaps, since an accepted CNT carries no data and REF and CALL
    // point elsewhere. The size test comes first because the subtraction would wrap for a geom
    // smaller than one tag.
    for (size_t at = 0;; at += OM_VIF_DMA_TAG_SIZE) {
        if (size < OM_VIF_DMA_TAG_SIZE || at > size - OM_VIF_DMA_TAG_SIZE)
            return SDL_SetError("vif: skin DMA tag at 0x%zx outside the geom", at);
        const uint32_t lo = om_vif_rd32(g + at), addr = om_vif_rd32(g + at + 4);
        const uint32_t id = (lo >> 28) & 7, qwc = lo & 0xFFFF;
        switch (id) {
        case OM_VIF_DMA_ID_CNT:
            if (qwc != 0 || om_vif_rd32(g + at + 8) != 0x01000108u)
                return SDL_SetError("vif: skin group tag at 0x%zx", at);
            vu->matrices = 0;
            break;
        case OM_VIF_DMA_ID_REF: {
            const uint32_t unpack = om_vif_rd32(g + at + 12);
            const uint32_t k = vu->matrices;
            // Each matrix is four quadwords for the next slot in turn. Here addr counts 64-byte
            // matrices and is no offset into the geom: 0x140 is joint 5, and the limit 0x3FC0 is
            // joint 255, the largest the byte holds.
            if (qwc != 4 || k >= OM_SKIN_MATRICES || unpack >> 16 != 0x6C04 ||
                (unpack & 0x3FF) != OM_SKIN_MATRIX + k || addr % 64 || addr > 0x3FC0)
                return SDL_SetError("vif: skin matrix tag at 0x%zx", at);
            vu->joint[k] = (uint8_t)(addr / 64);
            vu->matrices = k + 1;
            break;
        }
        case OM_VIF_DMA_ID_CALL: {
            if (!vu->matrices || addr % 16 || addr > size - OM_VIF_DMA_TAG_SIZE)
                return SDL_SetError("vif: skin CALL at 0x%zx to 0x%x", at, addr);
            const uint32_t ret = om_vif_rd32(g + addr);
            const size_t data = (size_t)(ret & 0xFFFF) * 16;
            if (((ret >> 28) & 7) != OM_VIF_DMA_ID_RET || data > size - addr - OM_VIF_DMA_TAG_SIZE)
                return SDL_SetError("vif: skin CALL at 0x%zx reaches no RET block", at);
            if (!om_skin_stream(mesh, vu, g + addr + 8, 8 + data, addr + 8))
                return false;
            break;
        }
        case OM_VIF_DMA_ID_RET:
            return true;
        default:
            return SDL_SetError("vif: skin DMA tag id %u at 0x%zx", id, at);
        }
    }
}

// Decodes one geom from scratch. The vector-unit model starts zeroed and lives for this call only,
// so the cycle setting, matrix slots and built flag carry over from block to block but not to
// another geom. A failure part way also discards the batches already appended.
bool om_vif_skin(om_skin_mesh *mesh, const void *geom, size_t size)
{
    om_vif_skin_free(mesh);
    om_skin_vu *vu = (om_skin_vu *)SDL_calloc(1, sizeof *vu);
    if (!vu) {
        SDL_OutOfMemory();
        return false;
    }
    bool ok = om_skin_list(mesh, vu, (const uint8_t *)geom, size);
    SDL_free(vu->pending);
    SDL_free(vu);
    if (!ok)
        om_vif_skin_free(mesh);
    return ok;
}
