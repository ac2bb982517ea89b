// ka3d/kanode: the engine's general scene graph. Nodes are engine
// allocations; a node owns its children (its first child and that child's
// siblings), except a reference transform, whose child is another node of
// the tree that it only stands for.
#include "ka3d/kanode.h"

#include <string.h>

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"

int32_t global_id;
int g_kanode_keep_names;

// The unit's source path as the engine reports it.
static const char kUnitFile[] = "ka3d\\kanode.c";
#define KANODE_FATAL KaErrorProlog(kUnitFile, __LINE__)

// The tolerance KaMtxEqual leaves for every later KaEquiv.
static const float kMtxEqualTolerance = 0.001f;

static void *zalloc(size_t size, int line)
{
    void *p = KaMemAllocFn((int)size, kUnitFile, line);
    memset(p, 0, size);
    return p;
}

static void release(void *block, int line)
{
    if (block)
        KaMemFreeFn(block, kUnitFile, line);
}

// A zeroed node record of the given size and kind with the next id.
static struct kanode_s *node_new(size_t size, int type, int line)
{
    struct kanode_s *n = (struct kanode_s *)zalloc(size, line);
    n->id = global_id++;
    n->type = type;
    return n;
}

static bool is_reference(const struct kanode_s *n)
{
    return n->type == KANODE_TRANSFORM && (((const struct katransformnode_s *)n)->flags & KANODE_REFERENCE);
}

// The first child of the node's own subtree. A resolved reference's child is
// its target elsewhere in the tree, not its own: the walks do not go there,
// since a target whose siblings lead back to the reference (a sibling of the
// reference itself, or of one of its parents) would walk in a circle.
static struct kanode_s *own_child(const struct kanode_s *n)
{
    return is_reference(n) ? nullptr : n->child;
}

// ------------------------------------------------------------ creation

struct kanode_s *KaNodeCreate(void)
{
    return node_new(sizeof(struct kanode_s), KANODE_NULL, __LINE__);
}

struct kanode_s *KaMeshNodeCreate(struct kagobj_s *geometry)
{
    struct kameshnode_s *n = (struct kameshnode_s *)node_new(sizeof *n, KANODE_MESH, __LINE__);
    n->geometry = geometry;
    return &n->node;
}

struct kanode_s *KaTransformNodeCreate(const kamtx_s *local)
{
    struct katransformnode_s *n = (struct katransformnode_s *)node_new(sizeof *n, KANODE_TRANSFORM, __LINE__);
    if (local)
        n->local = *local;
    return &n->node;
}

struct kanode_s *KaJointNodeCreate(const kamtx_s *local)
{
    struct kajointnode_s *n = (struct kajointnode_s *)node_new(sizeof *n, KANODE_JOINT, __LINE__);
    if (local)
        n->local = *local;
    n->scale = {1.0f, 1.0f, 1.0f};
    return &n->node;
}

struct kanode_s *KaSkinNodeCreate(int njoints)
{
    struct kaskinnode_s *n = (struct kaskinnode_s *)node_new(sizeof *n, KANODE_SKIN, __LINE__);
    n->njoints = njoints;
    if (njoints > 0) {
        n->joints = zalloc((size_t)njoints * sizeof(union kaskinjoint_u), __LINE__);
        n->joint_mtxs = (kamtx_s *)zalloc((size_t)njoints * sizeof(kamtx_s), __LINE__);
    }
    return &n->node;
}

struct kanode_s *KaSplineNodeCreate(int nsplines)
{
    struct kasplinenode_s *n = (struct kasplinenode_s *)node_new(sizeof *n, KANODE_SPLINE, __LINE__);
    n->nsplines = nsplines;
    if (nsplines > 0) {
        n->splines = (struct kaspline_s **)zalloc((size_t)nsplines * sizeof(void *), __LINE__);
        n->spline_data = (void **)zalloc((size_t)nsplines * sizeof(void *), __LINE__);
    }
    return &n->node;
}

void KaMeshNodeSetGeometry(struct kanode_s *node, struct kagobj_s *geometry)
{
    ((struct kameshnode_s *)node)->geometry = geometry;
}

// ------------------------------------------------------------ destruction

void KaMeshNodeDestroy(struct kanode_s *node)
{
    release(node, __LINE__);
}

void KaTransformNodeDestroy(struct kanode_s *node)
{
    release(node, __LINE__);
}

void KaJointNodeDestroy(struct kanode_s *node)
{
    release(node, __LINE__);
}

void KaSkinNodeDestroy(struct kanode_s *node)
{
    struct kaskinnode_s *n = (struct kaskinnode_s *)node;
    if (n->njoints != 0) {
        release(n->joints, __LINE__);
        release(n->joint_mtxs, __LINE__);
    }
    release(n, __LINE__);
}

void KaSplineNodeDestroy(struct kanode_s *node)
{
    struct kasplinenode_s *n = (struct kasplinenode_s *)node;
    release(n->splines, __LINE__);
    release(n->spline_data, __LINE__);
    release(n, __LINE__);
}

// The per-kind destructors, by type.
static void (*const kNodeDestroy[])(struct kanode_s *) = {
    KaJointNodeDestroy,     // KANODE_NULL: the record alone, like the next three
    KaMeshNodeDestroy,      // KANODE_MESH
    KaTransformNodeDestroy, // KANODE_TRANSFORM
    KaJointNodeDestroy,     // KANODE_JOINT
    KaSkinNodeDestroy,      // KANODE_SKIN
    KaSplineNodeDestroy,    // KANODE_SPLINE
};

void KaNodeDestroy(struct kanode_s *node)
{
    int type = node->type;
    if (type < 0 || type >= (int)(sizeof kNodeDestroy / sizeof kNodeDestroy[0]))
        KANODE_FATAL("KaNodeDestroy: Unknown node type.\n");
    if (!g_kanode_keep_names)
        release(node->name, __LINE__);
    kNodeDestroy[type](node);
}

void KaNodeDestroyHierarchy(struct kanode_s *node)
{
    if (!is_reference(node)) {
        struct kanode_s *c = node->child;
        while (c) {
            struct kanode_s *next = c->next;
            KaNodeDestroyHierarchy(c);
            c = next;
        }
    }
    KaNodeDestroy(node);
}

// Every child goes, not only the first: the first child's siblings are the
// node's children too, and left alone they would be lost with their parent
// link still naming this node.
void KaNodeDestroyChildren(struct kanode_s *node)
{
    if (!is_reference(node)) {
        struct kanode_s *c = node->child;
        while (c) {
            struct kanode_s *next = c->next;
            KaNodeDestroyHierarchy(c);
            c = next;
        }
    }
    node->child = nullptr;
    node->nchildren = 0;
}

// A reference transform's data word is its target's id, not caller data, and
// its child is not in its subtree: neither is handed to the callback.
void KaNodeDestroyHierarchyData(struct kanode_s *node, KaNodeDataFn callback)
{
    if (is_reference(node))
        return;
    if (node->data)
        callback(node->data);
    for (struct kanode_s *c = own_child(node); c; c = c->next)
        KaNodeDestroyHierarchyData(c, callback);
}

// ------------------------------------------------------------ links

static void check_parent(const struct kanode_s *parent)
{
    if (parent->type != KANODE_NULL && parent->type != KANODE_TRANSFORM && parent->type != KANODE_JOINT)
        KANODE_FATAL("KaNodeAddChild: Only works on transform, joint or null nodes.");
}

void KaNodeAddChild(struct kanode_s *parent, struct kanode_s *child)
{
    if (!parent || !child)
        return;
    check_parent(parent);
    child->parent = parent;
    struct kanode_s **link = &parent->child;
    while (*link)
        link = &(*link)->next;
    *link = child;
    parent->nchildren++;
}

void KaNodePreAddChild(struct kanode_s *parent, struct kanode_s *child)
{
    if (!parent || !child)
        return;
    check_parent(parent);
    child->parent = parent;
    child->next = parent->child;
    parent->child = child;
    parent->nchildren++;
}

struct kanode_s *KaNodeRemoveChild(struct kanode_s *parent, struct kanode_s *child)
{
    for (struct kanode_s **link = &parent->child; *link; link = &(*link)->next) {
        if (*link != child)
            continue;
        struct kanode_s *after = child->next;
        *link = after;
        parent->nchildren--;
        child->parent = nullptr;
        return after;
    }
    return nullptr;
}

int KaNodeNumChildren(const struct kanode_s *node)
{
    return node->nchildren;
}

// ------------------------------------------------------------ searches and walks

struct kanode_s *KaNodeFindByName(struct kanode_s *node, const char *name)
{
    if (node->name && strcmp(node->name, name) == 0)
        return node;
    for (struct kanode_s *c = own_child(node); c; c = c->next)
        if (struct kanode_s *hit = KaNodeFindByName(c, name))
            return hit;
    return nullptr;
}

struct kanode_s *KaNodeFindByID(struct kanode_s *node, int id)
{
    if (node->id == id)
        return node;
    for (struct kanode_s *c = own_child(node); c; c = c->next)
        if (struct kanode_s *hit = KaNodeFindByID(c, id))
            return hit;
    return nullptr;
}

void KaNodeIterator(struct kanode_s *node, void *arg, int type, KaNodeIteratorFn callback, void *user)
{
    if (type == KANODE_NULL || node->type == type)
        callback(node, user);
    for (struct kanode_s *c = own_child(node); c; c = c->next)
        KaNodeIterator(c, arg, type, callback, user);
}

int KaNodeNumBranchNodesOfType(const struct kanode_s *node, int type)
{
    int n = node->type == type;
    for (const struct kanode_s *c = own_child(node); c; c = c->next)
        n += KaNodeNumBranchNodesOfType(c, type);
    return n;
}

int KaNodeNumSubNodes(const struct kanode_s *node)
{
    if (node->nchildren == 0)
        return 1;
    int n = 1;
    for (const struct kanode_s *c = own_child(node); c; c = c->next)
        n += KaNodeNumSubNodes(c);
    return n;
}

// ------------------------------------------------------------ matrices

// A node's world matrix, for the kinds that have one.
static kamtx_s *world_of(struct kanode_s *n)
{
    if (n->type == KANODE_TRANSFORM)
        return &((struct katransformnode_s *)n)->world;
    if (n->type == KANODE_JOINT)
        return &((struct kajointnode_s *)n)->world;
    return nullptr;
}

static const kamtx_s *local_of(const struct kanode_s *n)
{
    if (n->type == KANODE_TRANSFORM)
        return &((const struct katransformnode_s *)n)->local;
    return &((const struct kajointnode_s *)n)->local;
}

void KaNodeUpdateXfms(struct kanode_s *node, const kamtx_s *parent)
{
    const kamtx_s *m = parent ? parent : &kamtx_identity;
    if (kamtx_s *world = world_of(node)) {
        KaMtxMul(world, local_of(node), m);
        m = world;
    }
    for (struct kanode_s *c = own_child(node); c; c = c->next)
        KaNodeUpdateXfms(c, m);
}

static void resolve_references(struct kanode_s *root, struct kanode_s *node)
{
    if (is_reference(node)) {
        node->child = KaNodeFindByID(root, (int)(intptr_t)node->data);
        return;
    }
    for (struct kanode_s *c = node->child; c; c = c->next)
        resolve_references(root, c);
}

void KaNodeResolveReferenceNodes(struct kanode_s *root)
{
    resolve_references(root, root);
}

// A joint id that names no node, or a node without a world matrix, is
// refused: the entry would otherwise be followed as a matrix.
static void resolve_skins(struct kanode_s *root, struct kanode_s *node)
{
    if (node->type == KANODE_SKIN) {
        struct kaskinnode_s *s = (struct kaskinnode_s *)node;
        union kaskinjoint_u *joints = (union kaskinjoint_u *)s->joints;
        for (int i = 0; i < s->njoints; i++) {
            int id = (int)joints[i].id;
            struct kanode_s *j = KaNodeFindByID(root, id);
            kamtx_s *world = j ? world_of(j) : nullptr;
            if (!world)
                KANODE_FATAL("KaNodeResolveSkinNodes: joint %d of skin node %d names no joint or transform node.",
                             id, node->id);
            joints[i].mtx = world;
            KaMtxInvH(&s->joint_mtxs[i], world);
        }
    }
    for (struct kanode_s *c = own_child(node); c; c = c->next)
        resolve_skins(root, c);
}

void KaNodeResolveSkinNodes(struct kanode_s *root)
{
    resolve_skins(root, root);
}

void KaNodeGraphInit(struct kanode_s *root)
{
    KaNodeResolveReferenceNodes(root);
    KaNodeUpdateXfms(root, nullptr);
    KaNodeResolveSkinNodes(root);
}

int KaMtxEqual(const kamtx_s *a, const kamtx_s *b)
{
    KaEquivTollerance(kMtxEqualTolerance);
    for (int i = 0; i < 16; i++)
        if (!KaEquiv(a->m[i], b->m[i]))
            return 0;
    return 1;
}

// ------------------------------------------------------------ names

void KaNodeKeepNames(int flag)
{
    g_kanode_keep_names = flag;
}

char *KaNodeStrCpy(const char *text)
{
    if (!text)
        text = "";
    size_t n = strlen(text) + 1;
    char *copy = (char *)KaMemAllocFn((int)n, kUnitFile, __LINE__);
    memcpy(copy, text, n);
    return copy;
}

void KaNodeSetName(char **field, const char *name)
{
    release(*field, __LINE__);
    *field = KaNodeStrCpy(name);
}

char *KaNodeStrCat(char *text, const char *suffix)
{
    if (!text)
        return KaNodeStrCpy(suffix);
    size_t head = strlen(text), tail = suffix ? strlen(suffix) : 0;
    char *grown = (char *)KaMemReAllocFn(text, (int)(head + tail + 1), kUnitFile, __LINE__);
    memcpy(grown + head, suffix ? suffix : "", tail + 1);
    return grown;
}

void KaNodeStrToUpper(char *text)
{
    for (; *text; text++)
        if (*text >= 'a' && *text <= 'z')
            *text = (char)(*text - 'a' + 'A');
}
