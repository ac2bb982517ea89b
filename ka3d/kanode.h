// Scene graph nodes: a tree of typed nodes (null, mesh, transform, joint,
// skin, spline) linked by parent, first child and next sibling, with names,
// ids from a running counter and a caller's data word.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

// Kinds of kanode_s.type.
enum {
    KANODE_NULL = 0,
    KANODE_MESH = 1,
    KANODE_TRANSFORM = 2,
    KANODE_JOINT = 3,
    KANODE_SKIN = 4,
    KANODE_SPLINE = 5,
};

// The common head of every node.
struct kanode_s {
    char *name;              // 0 engine-allocated copy, or null
    int32_t id;              // 4 (host 8) from global_id
    int32_t type;            // 8 (host 12) KANODE_*
    int32_t nchildren;       // 12 (host 16)
    struct kanode_s *parent; // 16 (host 24)
    struct kanode_s *child;  // 20 (host 32) first child
    struct kanode_s *next;   // 24 (host 40) next sibling
    void *data;              // 28 (host 48) caller data; a reference transform's target id
};
OM_LAYOUT(struct kanode_s, 32, 4, 56, 8);

struct kameshnode_s {
    struct kanode_s node;      // 0
    struct kagobj_s *geometry; // 32 (host 56)
    uint8_t raw36[8];          // 36 (host 64) carried, zero at creation
};
OM_LAYOUT(struct kameshnode_s, 44, 4, 72, 8);

// Bit of katransformnode_s.flags: the node stands for the subtree of the node
// whose id its data word holds; that subtree is not its own.
enum { KANODE_REFERENCE = 2 };

struct katransformnode_s {
    struct kanode_s node; // 0
    kamtx_s local;        // 32 (host 56)
    kamtx_s world;        // 96 (host 120) local x the parent's world
    int32_t flags;        // 160 (host 184) KANODE_REFERENCE
    int32_t word164;      // 164 (host 188) carried, zero at creation
};
OM_LAYOUT(struct katransformnode_s, 168, 4, 192, 8);

// A joint of a node hierarchy. The curve sets write its local matrix (and
// its scale when that is animated) and read its orientation, pivot and flags.
struct kajointnode_s {
    struct kanode_s node; // 0
    kamtx_s orient;       // 32 (host 56) orientation, zero at creation
    kamtx_s local;        // 96 (host 120)
    kamtx_s world;        // 160 (host 184) local x the parent's world
    uint8_t raw224[24];   // 224 (host 248) zero at creation, not read
    kavec_s scale;        // 248 (host 272) (1, 1, 1) at creation
    kavec_s pivot;        // 260 (host 284)
    uint8_t flags;        // 272 (host 296) bit 3 (0x08): rotate about the pivot
};
OM_LAYOUT(struct kajointnode_s, 276, 4, 304, 8);

// One entry of kaskinnode_s.joints: a joint node's id until the skin is
// resolved, then that node's world matrix.
union kaskinjoint_u {
    uintptr_t id;
    kamtx_s *mtx;
};

struct kaskinnode_s {
    struct kanode_s node;       // 0
    struct kagobj_s *geometry;  // 32 (host 56)
    int32_t word36;             // 36 (host 64) zero at creation, not read
    int32_t njoints;            // 40 (host 68)
    void *joints;               // 44 (host 72) njoints union kaskinjoint_u entries
    struct kamtx_s *joint_mtxs; // 48 (host 80) the inverse bind matrix of each joint
};
OM_LAYOUT(struct kaskinnode_s, 52, 4, 88, 8);

struct kasplinenode_s {
    struct kanode_s node;        // 0
    int32_t nsplines;            // 32 (host 56)
    struct kaspline_s **splines; // 36 (host 64)
    void **spline_data;          // 40 (host 72)
};
OM_LAYOUT(struct kasplinenode_s, 44, 4, 80, 8);

extern int32_t global_id;         // the next node's id; never reset
extern int g_kanode_keep_names;   // set: destroying a node leaves its name

typedef void (*KaNodeIteratorFn)(struct kanode_s *node, void *user);
typedef void (*KaNodeDataFn)(void *data);

struct kanode_s *KaNodeCreate(void);
struct kanode_s *KaMeshNodeCreate(struct kagobj_s *geometry);
struct kanode_s *KaTransformNodeCreate(const kamtx_s *local);
struct kanode_s *KaJointNodeCreate(const kamtx_s *local);
struct kanode_s *KaSkinNodeCreate(int njoints);
struct kanode_s *KaSplineNodeCreate(int nsplines);
void KaMeshNodeSetGeometry(struct kanode_s *node, struct kagobj_s *geometry);

void KaNodeDestroy(struct kanode_s *node);
void KaMeshNodeDestroy(struct kanode_s *node);
void KaTransformNodeDestroy(struct kanode_s *node);
void KaJointNodeDestroy(struct kanode_s *node);
void KaSkinNodeDestroy(struct kanode_s *node);
void KaSplineNodeDestroy(struct kanode_s *node);
void KaNodeDestroyHierarchy(struct kanode_s *node);
void KaNodeDestroyChildren(struct kanode_s *node);
void KaNodeDestroyHierarchyData(struct kanode_s *node, KaNodeDataFn callback);

void KaNodeAddChild(struct kanode_s *parent, struct kanode_s *child);
void KaNodePreAddChild(struct kanode_s *parent, struct kanode_s *child);
struct kanode_s *KaNodeRemoveChild(struct kanode_s *parent, struct kanode_s *child);
int KaNodeNumChildren(const struct kanode_s *node);
struct kanode_s *KaNodeFindByName(struct kanode_s *node, const char *name);
struct kanode_s *KaNodeFindByID(struct kanode_s *node, int id);
void KaNodeIterator(struct kanode_s *node, void *arg, int type, KaNodeIteratorFn callback, void *user);
int KaNodeNumBranchNodesOfType(const struct kanode_s *node, int type);
int KaNodeNumSubNodes(const struct kanode_s *node);

void KaNodeUpdateXfms(struct kanode_s *node, const kamtx_s *parent);
void KaNodeResolveReferenceNodes(struct kanode_s *root);
void KaNodeResolveSkinNodes(struct kanode_s *root);
void KaNodeGraphInit(struct kanode_s *root);

void KaNodeKeepNames(int flag);
void KaNodeSetName(char **field, const char *name);
char *KaNodeStrCpy(const char *text);
char *KaNodeStrCat(char *text, const char *suffix);
void KaNodeStrToUpper(char *text);
int KaMtxEqual(const kamtx_s *a, const kamtx_s *b);
