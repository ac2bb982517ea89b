// Scene-graph nodes: links and their refusals, counts and walks, searches,
// world matrices of a small tree against hand-computed products, references
// that a hierarchy does not own, skins bound by joint id (an id that names no
// joint refused), names and the matrix comparison's tolerance.
#include "ka3d/kanode.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "tests/kacore/fatal_catch.h"

namespace {

// The unit's fatal text after "KaError - kanode.c(<line>) : ", "" when fn returned.
template <class F> std::string fatal_of(F fn)
{
    // As in the other tests' helpers, a fatal from a different unit comes back whole in angle
    // brackets, so it can't pass for one of this unit's texts.
    std::string t = fatal_catch::of(fn);
    size_t k = t.find(") : ");
    if (t.rfind("KaError - kanode.c(", 0) != 0 || k == std::string::npos)
        return t.empty() ? t : "<" + t + ">";
    return t.substr(k + 4);
}

// Fills the matrix row by row, so a translation stands in elements 12 to 14. It takes exactly 16
// values: fewer would leave elements unset, and more would write past the end.
kamtx_s rows(std::initializer_list<float> v)
{
    kamtx_s m;
    size_t i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

// Valid for joint and transform nodes alone, since any type but a joint is read as a transform. It
// returns the address inside the node, which the skin test compares with the bound pointers.
kamtx_s *world(kanode_s *n)
{
    return n->type == KANODE_JOINT ? &((kajointnode_s *)n)->world : &((katransformnode_s *)n)->world;
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so rounding in the products doesn't fail a
// test.
void expect_mtx(const kamtx_s &got, const kamtx_s &want, const char *what)
{
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(got.m[i], want.m[i]) << what << " element " << i;
}

std::vector<kanode_s *> children(kanode_s *n)
{
    std::vector<kanode_s *> v;
    for (kanode_s *c = n->child; c; c = c->next)
        v.push_back(c);
    return v;
}

// The error log is set up once for the whole suite. Keeping names is a global setting, so it is
// turned off again after each test.
class Node : public ::testing::Test {
protected:
    static void SetUpTestSuite() { KaErrorLogInit(); }
    void TearDown() override { KaNodeKeepNames(0); }
};

// The curve sets read and write a joint node by these host offsets (and the
// console layout by those of the comments): the one record both agree on.
TEST_F(Node, RecordsKeepTheirHostOffsets)
{
    // A matrix is 16 floats, 64 bytes, so a joint's local follows orient at 56 + 64 = 120 and its
    // world at 120 + 64 = 184. Inserting or moving a field in these records shifts the numbers and
    // fails here by the field's name.
    struct row {
        const char *field;
        size_t got, want;
    } table[] = {
        {"kanode_s.id", offsetof(kanode_s, id), 8},
        {"kanode_s.type", offsetof(kanode_s, type), 12},
        {"kanode_s.parent", offsetof(kanode_s, parent), 24},
        {"kanode_s.data", offsetof(kanode_s, data), 48},
        {"kajointnode_s.orient", offsetof(kajointnode_s, orient), 56},
        {"kajointnode_s.local", offsetof(kajointnode_s, local), 120},
        {"kajointnode_s.world", offsetof(kajointnode_s, world), 184},
        {"kajointnode_s.scale", offsetof(kajointnode_s, scale), 272},
        {"kajointnode_s.pivot", offsetof(kajointnode_s, pivot), 284},
        {"kajointnode_s.flags", offsetof(kajointnode_s, flags), 296},
        {"katransformnode_s.world", offsetof(katransformnode_s, world), 120},
        {"katransformnode_s.flags", offsetof(katransformnode_s, flags), 184},
        {"kaskinnode_s.njoints", offsetof(kaskinnode_s, njoints), 68},
        {"kaskinnode_s.joints", offsetof(kaskinnode_s, joints), 72},
        {"kasplinenode_s.splines", offsetof(kasplinenode_s, splines), 64},
    };
    for (const row &r : table)
        EXPECT_EQ(r.got, r.want) << r.field;
}

TEST_F(Node, CreatedNodesTakeIdsInTurnAndTheirDefaults)
{
    kanode_s *a = KaNodeCreate();
    kamtx_s m = rows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
    kanode_s *t = KaTransformNodeCreate(&m);
    kanode_s *j = KaJointNodeCreate(nullptr);
    // Ids run on from one test to the next, so they are compared with the first node's and not
    // with fixed numbers.
    EXPECT_EQ(t->id, a->id + 1);
    EXPECT_EQ(j->id, a->id + 2);
    EXPECT_EQ(global_id, a->id + 3);
    EXPECT_EQ(a->type, KANODE_NULL);
    EXPECT_EQ(t->type, KANODE_TRANSFORM);
    expect_mtx(((katransformnode_s *)t)->local, m, "a copy of the matrix");
    // The world matrix stays zero until KaNodeUpdateXfms fills it in.
    expect_mtx(((katransformnode_s *)t)->world, kamtx_zero, "no world yet");
    kajointnode_s *jn = (kajointnode_s *)j;
    expect_mtx(jn->local, kamtx_zero, "a joint without a matrix");
    EXPECT_EQ(jn->scale.x, 1.0f);
    EXPECT_EQ(jn->scale.y, 1.0f);
    EXPECT_EQ(jn->scale.z, 1.0f);
    kanode_s *s = KaSkinNodeCreate(3), *s0 = KaSkinNodeCreate(0), *p = KaSplineNodeCreate(2);
    EXPECT_EQ(((kaskinnode_s *)s)->njoints, 3);
    EXPECT_NE(((kaskinnode_s *)s)->joints, nullptr);
    EXPECT_NE(((kaskinnode_s *)s)->joint_mtxs, nullptr);
    // A skin with no joints gets no joint array, so its pointer is null.
    EXPECT_EQ(((kaskinnode_s *)s0)->joints, nullptr);
    EXPECT_EQ(((kasplinenode_s *)p)->nsplines, 2);
    for (kanode_s *n : {a, t, j, s, s0, p})
        KaNodeDestroy(n);
}

TEST_F(Node, ChildrenGoLastOrFirstOnlyUnderNodesThatHoldThem)
{
    kanode_s *mesh = KaMeshNodeCreate(nullptr), *skin = KaSkinNodeCreate(0), *spline = KaSplineNodeCreate(0);
    for (kanode_s *p : {mesh, skin, spline}) {
        kanode_s *c = KaNodeCreate();
        // Both ways of adding refuse with the same text, which names KaNodeAddChild even when
        // KaNodePreAddChild was called.
        EXPECT_EQ(fatal_of([&] { KaNodeAddChild(p, c); }),
                  "KaNodeAddChild: Only works on transform, joint or null nodes.")
            << p->type;
        EXPECT_EQ(fatal_of([&] { KaNodePreAddChild(p, c); }),
                  "KaNodeAddChild: Only works on transform, joint or null nodes.")
            << p->type;
        // The refusal comes before any link is made, so the two nodes are still separate and are
        // destroyed one by one.
        EXPECT_EQ(p->child, nullptr);
        KaNodeDestroy(c);
        KaNodeDestroy(p);
    }
    for (kanode_s *p : {KaNodeCreate(), KaTransformNodeCreate(nullptr), KaJointNodeCreate(nullptr)}) {
        kanode_s *a = KaNodeCreate(), *b = KaNodeCreate(), *c = KaNodeCreate();
        KaNodeAddChild(p, a);
        KaNodeAddChild(p, b);
        KaNodePreAddChild(p, c);
        // A null on either side is ignored: the count below stays at 3, and a keeps p as its
        // parent.
        KaNodeAddChild(p, nullptr);
        KaNodeAddChild(nullptr, a);
        // c was added last but put in front, so it leads, and a and b follow in the order they
        // were added.
        EXPECT_EQ(children(p), (std::vector<kanode_s *>{c, a, b})) << p->type;
        EXPECT_EQ(KaNodeNumChildren(p), 3);
        EXPECT_EQ(a->parent, p);
        EXPECT_EQ(c->parent, p);
        KaNodeDestroyHierarchy(p);
    }
}

TEST_F(Node, RemovingAChildRelinksTheOthers)
{
    kanode_s *p = KaNodeCreate(), *a = KaNodeCreate(), *b = KaNodeCreate(), *c = KaNodeCreate();
    kanode_s *stranger = KaNodeCreate();
    for (kanode_s *n : {a, b, c})
        KaNodeAddChild(p, n);
    // The return value is the sibling after the removed node, which lets a caller go on through
    // the list.
    EXPECT_EQ(KaNodeRemoveChild(p, b), c);
    EXPECT_EQ(children(p), (std::vector<kanode_s *>{a, c}));
    EXPECT_EQ(p->nchildren, 2);
    // Once detached, b is no longer reached from p, so the test has to destroy it separately.
    EXPECT_EQ(b->parent, nullptr);
    // A node that is not among the children gives null and leaves the count as it was.
    EXPECT_EQ(KaNodeRemoveChild(p, stranger), nullptr);
    EXPECT_EQ(p->nchildren, 2);
    // Removing the first child has to move the parent's own pointer on to the next one, c.
    EXPECT_EQ(KaNodeRemoveChild(p, a), c);
    EXPECT_EQ(p->child, c);
    KaNodeDestroy(b);
    KaNodeDestroy(stranger);
    KaNodeDestroyHierarchy(p);
}

// root(null) -> [t(transform) -> [j1(joint), j2(joint) -> [m(mesh)]], s(skin)]
struct Tree {
    kanode_s *root, *t, *j1, *j2, *m, *s;
    // Links the nodes in the order in which the walks are expected to meet them. Destroying the
    // hierarchy at root frees all six.
    Tree()
    {
        root = KaNodeCreate();
        t = KaTransformNodeCreate(nullptr);
        j1 = KaJointNodeCreate(nullptr);
        j2 = KaJointNodeCreate(nullptr);
        m = KaMeshNodeCreate(nullptr);
        s = KaSkinNodeCreate(0);
        KaNodeAddChild(root, t);
        KaNodeAddChild(t, j1);
        KaNodeAddChild(t, j2);
        KaNodeAddChild(j2, m);
        KaNodeAddChild(root, s);
    }
};

// The callback for KaNodeIterator; user is the vector that gathers the nodes in the order of the
// walk.
void collect(kanode_s *n, void *user)
{
    ((std::vector<kanode_s *> *)user)->push_back(n);
}

TEST_F(Node, CountsWalksAndSearchesGoDepthFirst)
{
    Tree x;
    // The count includes the starting node: m alone gives 1, j2 and m give 2, and t with its two
    // joints and m gives 4.
    EXPECT_EQ(KaNodeNumSubNodes(x.m), 1);
    EXPECT_EQ(KaNodeNumSubNodes(x.j2), 2);
    EXPECT_EQ(KaNodeNumSubNodes(x.t), 4);
    EXPECT_EQ(KaNodeNumSubNodes(x.root), 6);
    EXPECT_EQ(KaNodeNumBranchNodesOfType(x.root, KANODE_JOINT), 2);
    // The starting node is counted by type as well, so j2 finds itself.
    EXPECT_EQ(KaNodeNumBranchNodesOfType(x.j2, KANODE_JOINT), 1);
    EXPECT_EQ(KaNodeNumBranchNodesOfType(x.root, KANODE_NULL), 1);

    std::vector<kanode_s *> all, joints;
    // To the iterator KANODE_NULL means nodes of any type, so all six are visited. To the count
    // above it means null nodes alone, which gives just the root.
    KaNodeIterator(x.root, nullptr, KANODE_NULL, collect, &all);
    KaNodeIterator(x.root, nullptr, KANODE_JOINT, collect, &joints);
    EXPECT_EQ(all, (std::vector<kanode_s *>{x.root, x.t, x.j1, x.j2, x.m, x.s}));
    EXPECT_EQ(joints, (std::vector<kanode_s *>{x.j1, x.j2}));

    KaNodeSetName(&x.j1->name, "hip");
    KaNodeSetName(&x.m->name, "hip"); // later in the walk: the first one wins
    KaNodeSetName(&x.s->name, "Skin");
    EXPECT_EQ(KaNodeFindByName(x.root, "hip"), x.j1);
    // The search stays within the branch it is given, so from j2 the mesh is the first node of
    // that name.
    EXPECT_EQ(KaNodeFindByName(x.j2, "hip"), x.m);
    EXPECT_EQ(KaNodeFindByName(x.root, "Skin"), x.s);
    EXPECT_EQ(KaNodeFindByName(x.root, "skin"), nullptr);
    EXPECT_EQ(KaNodeFindByName(x.root, ""), nullptr); // unnamed nodes never match
    EXPECT_EQ(KaNodeFindByID(x.root, x.m->id), x.m);
    EXPECT_EQ(KaNodeFindByID(x.root, x.root->id), x.root);
    EXPECT_EQ(KaNodeFindByID(x.j1, x.m->id), nullptr);
    // The next id to be handed out, so no node has it yet.
    EXPECT_EQ(KaNodeFindByID(x.root, global_id), nullptr);
    KaNodeDestroyHierarchy(x.root);
}

// a: scale 2 and translation (1, 0, 0); b (joint under a): a quarter turn
// about z and translation (0, 3, 0); c (under b): translation (5, 0, 0);
// d (null, under a) passes a's world to e: translation (0, 0, 7).
TEST_F(Node, WorldMatricesAreLocalTimesTheParentsWorld)
{
    // Vectors are rows here: the upper three rows turn and scale, and the last row holds the
    // translation.
    kamtx_s la = rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1});
    kamtx_s lb = rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1});
    kamtx_s lc = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
    kamtx_s le = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 7, 1});
    kanode_s *a = KaTransformNodeCreate(&la), *b = KaJointNodeCreate(&lb), *c = KaTransformNodeCreate(&lc);
    kanode_s *d = KaNodeCreate(), *e = KaTransformNodeCreate(&le);
    KaNodeAddChild(a, b);
    KaNodeAddChild(b, c);
    KaNodeAddChild(a, d);
    KaNodeAddChild(d, e);

    // With no parent matrix a's world is its local. b's translation (0, 3, 0) is doubled and moved
    // by (1, 0, 0) to (1, 6, 0). c's (5, 0, 0) is turned and doubled by b's world into (0, 10, 0),
    // which gives (1, 16, 0). e's 7 is doubled to 14, because the null node passes a's world on
    // unchanged.
    KaNodeUpdateXfms(a, nullptr);
    expect_mtx(*world(a), la, "a");
    expect_mtx(*world(b), rows({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 6, 0, 1}), "b");
    expect_mtx(*world(c), rows({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 16, 0, 1}), "c");
    expect_mtx(*world(e), rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 14, 1}), "e under the null node");

    kamtx_s up = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1});
    // The outer matrix moves by 1 along z after everything else, so that 1 is added unscaled, to c
    // as well as to a.
    KaNodeUpdateXfms(a, &up);
    expect_mtx(*world(a), rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 1, 1}), "a under a parent matrix");
    expect_mtx(*world(c), rows({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 16, 1, 1}), "c under a parent matrix");
    KaNodeDestroyHierarchy(a);
}

TEST_F(Node, SkinsBindToTheirJointsWorldsAndTheirInverses)
{
    kamtx_s la = rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1});
    kamtx_s lb = rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1});
    kanode_s *root = KaNodeCreate(), *a = KaTransformNodeCreate(&la), *b = KaJointNodeCreate(&lb);
    kanode_s *skin = KaSkinNodeCreate(2);
    KaNodeAddChild(root, a);
    KaNodeAddChild(a, b);
    KaNodeAddChild(root, skin);
    kaskinnode_s *s = (kaskinnode_s *)skin;
    // Each entry holds a joint's id until the graph is initialised and a pointer to that joint's
    // world matrix afterwards.
    union kaskinjoint_u *joints = (union kaskinjoint_u *)s->joints;
    // The ids are given in the opposite order to the tree, so a binding that followed the walk
    // instead of the ids would fail.
    joints[0].id = (uintptr_t)b->id;
    joints[1].id = (uintptr_t)a->id;

    // The inverses are taken from the joints' world matrices, so those have to be worked out
    // within this call before the skin is bound.
    KaNodeGraphInit(root);
    EXPECT_EQ(joints[0].mtx, world(b));
    EXPECT_EQ(joints[1].mtx, world(a));
    // The bind pose: each joint's world times its inverse is the identity.
    for (int i = 0; i < 2; i++) {
        kamtx_s p;
        // Rounding in the inverse leaves the product slightly off the identity, hence the
        // comparison within 1e-6 below.
        KaMtxMulH(&p, joints[i].mtx, &s->joint_mtxs[i]);
        for (int k = 0; k < 16; k++)
            EXPECT_NEAR(p.m[k], kamtx_identity.m[k], 1e-6) << "joint " << i << " element " << k;
    }
    KaNodeDestroyHierarchy(root);
}

TEST_F(Node, ASkinJointIdThatNamesNoJointIsRefused)
{
    struct row {
        const char *what;
        bool mesh; // the id names a mesh node (no world matrix), else no node at all
    } table[] = {{"an id of no node", false}, {"an id of a mesh node", true}};
    for (const row &r : table) {
        kanode_s *root = KaNodeCreate(), *j = KaJointNodeCreate(nullptr), *mesh = KaMeshNodeCreate(nullptr);
        kanode_s *skin = KaSkinNodeCreate(2);
        KaNodeAddChild(root, j);
        KaNodeAddChild(root, mesh);
        KaNodeAddChild(root, skin);
        union kaskinjoint_u *joints = (union kaskinjoint_u *)((kaskinnode_s *)skin)->joints;
        // An id 100 past the next one to be given out belongs to no node.
        int bad = r.mesh ? mesh->id : global_id + 100;
        // The first entry is valid, so the refusal has to come from the second and name its id.
        joints[0].id = (uintptr_t)j->id;
        joints[1].id = (uintptr_t)bad;
        std::string want = "KaNodeResolveSkinNodes: joint " + std::to_string(bad) + " of skin node " +
                           std::to_string(skin->id) + " names no joint or transform node.";
        EXPECT_EQ(fatal_of([&] { KaNodeGraphInit(root); }), want) << r.what;
        // The refused graph is still a whole tree and is destroyed in the usual way.
        KaNodeDestroyHierarchy(root);
    }
}

TEST_F(Node, AReferenceStandsForItsTargetWithoutOwningIt)
{
    kamtx_s lt = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 4, 1});
    kanode_s *root = KaNodeCreate(), *target = KaJointNodeCreate(&lt), *ref = KaTransformNodeCreate(nullptr);
    kanode_s *missing = KaTransformNodeCreate(nullptr);
    KaNodeAddChild(root, target);
    KaNodeAddChild(root, ref);
    KaNodeAddChild(root, missing);
    ((katransformnode_s *)ref)->flags = KANODE_REFERENCE;
    // Until it is resolved, a reference carries its target's id in data, stored as if it were a
    // pointer.
    ref->data = (void *)(intptr_t)target->id;
    ((katransformnode_s *)missing)->flags = KANODE_REFERENCE;
    missing->data = (void *)(intptr_t)(global_id + 50);
    KaNodeResolveReferenceNodes(root);
    EXPECT_EQ(ref->child, target);
    // Unlike a skin's joint, a reference whose id names no node is not fatal; it is left without a
    // child.
    EXPECT_EQ(missing->child, nullptr);

    // The target's sibling chain leads back to the reference: walks that went
    // through the reference's child would go round for ever.
    EXPECT_EQ(KaNodeFindByID(root, global_id + 60), nullptr);
    // The root and its three children; the target is not counted a second time through the
    // reference.
    EXPECT_EQ(KaNodeNumSubNodes(root), 4);
    std::vector<kanode_s *> all;
    KaNodeIterator(root, nullptr, KANODE_NULL, collect, &all);
    EXPECT_EQ(all, (std::vector<kanode_s *>{root, target, ref, missing}));
    KaNodeUpdateXfms(root, nullptr);
    EXPECT_EQ(world(target)->m[14], 4.0f);

    // The data callback sees caller data only, not a reference's target id.
    std::vector<void *> seen;
    // The callback is a plain function pointer, so the lambda can't capture seen and reaches it
    // through this static pointer.
    static std::vector<void *> *sink;
    sink = &seen;
    int cookie = 0;
    target->data = &cookie;
    KaNodeDestroyHierarchyData(root, [](void *d) { sink->push_back(d); });
    // Of the whole tree only the target has caller data. The two references hold ids in data, and
    // passing those to a callback that frees its argument would free a number.
    EXPECT_EQ(seen, (std::vector<void *>{&cookie}));

    // The reference is taken out first so that it can be destroyed without the rest of the tree.
    // Its child pointer still leads to the target, which the destruction must not follow.
    KaNodeRemoveChild(root, ref);
    KaNodeDestroyHierarchy(ref);
    EXPECT_TRUE(om_kamem_live(target)) << "the target went with the reference";
    KaNodeDestroyHierarchy(root);
}

TEST_F(Node, DestroyingChildrenTakesEveryChildsSubtree)
{
    kanode_s *p = KaNodeCreate(), *a = KaNodeCreate(), *b = KaNodeCreate(), *c = KaNodeCreate();
    KaNodeAddChild(p, a);
    KaNodeAddChild(p, b);
    // c lies one level further down, so destroying p's children has to go through b to reach it,
    // while p itself stays.
    KaNodeAddChild(b, c);
    KaNodeDestroyChildren(p);
    EXPECT_EQ(p->child, nullptr);
    EXPECT_EQ(p->nchildren, 0);
    for (kanode_s *n : {a, b, c})
        EXPECT_FALSE(om_kamem_live(n));
    KaNodeDestroy(p);
}

TEST_F(Node, DestroyFreesTheNameUnlessNamesAreKeptAndRefusesUnknownKinds)
{
    kanode_s *a = KaNodeCreate();
    KaNodeSetName(&a->name, "kept");
    // The pointer is saved because the node that holds it is about to be freed.
    char *name = a->name;
    KaNodeKeepNames(1);
    KaNodeDestroy(a);
    EXPECT_TRUE(om_kamem_live(name));
    EXPECT_STREQ(name, "kept");
    KaNodeKeepNames(0);
    // With names kept, the string belongs to the caller once the node is gone, so the test frees
    // it.
    KaMemFreeFn(name, "test", __LINE__);

    kanode_s *b = KaNodeCreate();
    KaNodeSetName(&b->name, "gone");
    name = b->name;
    KaNodeDestroy(b);
    EXPECT_FALSE(om_kamem_live(name));

    kanode_s *odd = KaNodeCreate();
    odd->type = 6;
    EXPECT_EQ(fatal_of([&] { KaNodeDestroy(odd); }), "KaNodeDestroy: Unknown node type.\n");
    // The refusal comes before anything is freed, so the node can be given a known type again and
    // destroyed.
    EXPECT_TRUE(om_kamem_live(odd));
    odd->type = KANODE_NULL;
    KaNodeDestroy(odd);
}

TEST_F(Node, NamesAreFreshEngineCopies)
{
    // A null source gives an allocated empty string, which must be freed like any other.
    char *e = KaNodeStrCpy(nullptr);
    EXPECT_STREQ(e, "");
    char *s = KaNodeStrCpy("Left");
    // The result takes the place of s, so that s is the one pointer still to be freed at the end.
    s = KaNodeStrCat(s, "Hand_01");
    EXPECT_STREQ(s, "LeftHand_01");
    KaNodeStrToUpper(s);
    EXPECT_STREQ(s, "LEFTHAND_01");
    char *field = KaNodeStrCpy("old");
    int before = totalloc;
    KaNodeSetName(&field, nullptr);
    // "old" takes 4 bytes with its terminator and the new empty name takes 1, so the total falls
    // by 4 - 1 = 3.
    EXPECT_EQ(totalloc, before - 3) << "the old name stays allocated";
    EXPECT_STREQ(field, "");
    for (char *p : {e, s, field})
        KaMemFreeFn(p, "test", __LINE__);
}

TEST_F(Node, MatrixEqualityLeavesItsToleranceForLaterComparisons)
{
    kamtx_s a = kamtx_identity, b = kamtx_identity;
    // A difference of 0.0005 still counts as equal and 0.002 doesn't, so the comparison's
    // tolerance lies between the two.
    b.m[13] = 0.0005f;
    EXPECT_EQ(KaMtxEqual(&a, &b), 1);
    b.m[13] = 0.002f;
    EXPECT_EQ(KaMtxEqual(&a, &b), 0);
    // KaEquiv uses the tolerance that KaMtxEqual has left behind, so 0.005 is now too far apart.
    EXPECT_EQ(KaEquiv(1.0f, 1.005f), 0); // 0.01 would have taken it
    // The tolerance is shared by all comparisons, so the test sets it to 0.01 before it ends.
    KaEquivTollerance(0.01f);
}

} // namespace
