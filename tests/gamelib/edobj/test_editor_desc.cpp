// The level editors' descriptors as the editor shell would register them:
// their names, ids and entry points, each of which is a stub site that
// reports its call and answers 0.
#include <gtest/gtest.h>

#include <string.h>

#include "edtools/edmain.h"
#include "gamelib/edanim.h"
#include "gamelib/edgra.h"
#include "gamelib/edobj.h"
#include "gamelib/edptl.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_test_stubs.h"

// Each row pairs a descriptor with the text it must carry and the stub site its process pointer
// must reach. The pointer is proved by calling it and watching that site's counter.
TEST(EditorDescriptors, NameTheirEditorsEntryPoints)
{
    struct Case {
        const edmainreg_s *d;
        const char *name, *id;
        // True for the particle row alone: its apply, writeblock and readblock must be set, and in
        // the other rows all three must be null.
        bool has_file_slots;
        const char *process;
    };
    const Case cases[] = {
        {&edptldesc, "Particle Positioner", "ptlp", true, "edppProc"},
        {&edobjdesc, "Object Editor", "objt", false, "edobjProc"},
        {&edanimdesc, "Anim Editor", "anim", false, "edanimProc"},
        {&edgradesc, "Grass Editor", "gras", false, "edgraProc"},
    };
    om_stub_set_continue(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.d->name, c.name);
        // Compared as bytes in memory order, so "ptlp" must lie there as p, t, l, p.
        uint8_t id[4];
        memcpy(id, &c.d->id, 4);
        EXPECT_EQ(memcmp(id, c.id, 4), 0) << "the id's bytes spell it in order";
        EXPECT_EQ(c.d->next, nullptr);
        EXPECT_EQ(c.d->prev, nullptr);
        EXPECT_EQ(c.d->pad_0x18, nullptr);
        // Fatal on a null, because process is called through its pointer below.
        ASSERT_TRUE(c.d->init && c.d->close && c.d->select && c.d->process && c.d->render);
        EXPECT_EQ(c.d->apply != nullptr, c.has_file_slots);
        EXPECT_EQ(c.d->writeblock != nullptr, c.has_file_slots);
        EXPECT_EQ(c.d->readblock != nullptr, c.has_file_slots);
        // Read before the calls, so earlier hits do not count.
        uint32_t before = om_test_stub_hits(c.process);
        EXPECT_EQ(c.d->process(), 0);
        EXPECT_EQ(c.d->process(), 0);
        EXPECT_EQ(om_test_stub_hits(c.process), before + 2) << "each call is counted";
    }
}
