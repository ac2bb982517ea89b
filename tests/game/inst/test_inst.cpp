// The shared instance lists: one load per file name whatever its letter
// case, one user more per load and one less per destroy, the pools' limits,
// and what a close frees.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "game/inst.h"
#include "game/listman.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "tests/game/main/world_fakes.h"
#define OM_TEST_SERVICES_HEAP
#include "tests/kacore/kafile_host0.h"

namespace {

// Each test gets freshly made pools over the file double, with world_calls empty. The object that
// the load double hands out is just the address of the int below, so it can be compared but must
// not be read as a shaddata_s.
class Inst : public ::testing::Test {
protected:
    int shadow = 0;
    void SetUp() override
    {
        kafile_host0::setup("test_inst");
        om_test_services_real_heap();
        KaErrorLogInit();
        kafile_buffering_enabled = 0;
        kafile_try_packed = 0;
        curr_dat = nullptr;
        KaFileInitEx(0, 0);
        world_shad_data = (shaddata_s *)&shadow;
        world_calls.clear();
        // Comes last, once the heap, the log and the file double stand ready for the pools.
        InstInit();
    }
    void TearDown() override
    {
        InstClose();
        world_shad_data = nullptr;
    }
    // Walks the pool from a null start, asking each time for the entry after the last one, so it
    // counts entries in use and not the pool's capacity.
    static int entries(kalst_s *pool)
    {
        int n = 0;
        for (void *e = KaLstGetNext(pool, nullptr); e; e = KaLstGetNext(pool, e))
            n++;
        return n;
    }
    // Looks at the first entry only, and gives 0 for an empty pool, so it suits tests that hold a
    // single entry.
    static int users(kalst_s *pool)
    {
        inst_s *e = (inst_s *)KaLstGetNext(pool, nullptr);
        return e ? e->users : 0;
    }
};

} // namespace

TEST_F(Inst, PathsThatDifferInLetterCaseShareOneObject)
{
    kafile_host0::file("hero.shd", "shadow");
    shaddata_s *a = InstShadDataLoad("hero.shd");
    shaddata_s *b = InstShadDataLoad("HERO.shd");
    ASSERT_EQ(a, world_shad_data);
    EXPECT_EQ(b, a);
    EXPECT_EQ(entries(shaddatainst_pool), 1);
    EXPECT_EQ(users(shaddatainst_pool), 2);
    EXPECT_EQ(world_calls, (std::vector<std::string>{"ShadDataLoad"})) << "loaded once";
    // Two loads made two users, so this takes the count from 2 to 1 and the object must stay alive
    // for the other holder.
    InstShadDataDestroy(a);
    EXPECT_EQ(entries(shaddatainst_pool), 1) << "one user left";
    EXPECT_EQ(world_calls.size(), 1u);
    InstShadDataDestroy(b);
    EXPECT_EQ(entries(shaddatainst_pool), 0);
    EXPECT_EQ(world_calls, (std::vector<std::string>{"ShadDataLoad", "ShadDataDestroy 1"}));
    InstShadDataDestroy(b);
    EXPECT_EQ(world_calls.size(), 2u) << "a destroy of what no entry holds does nothing";
}

TEST_F(Inst, AnEmptyOrMissingShadowFileTakesNoEntry)
{
    kafile_host0::file("empty.shd", "");
    EXPECT_EQ(InstShadDataLoad("empty.shd"), nullptr);
    EXPECT_EQ(InstShadDataLoad("missing.shd"), nullptr);
    EXPECT_EQ(entries(shaddatainst_pool), 0);
    EXPECT_TRUE(world_calls.empty());
    kafile_host0::file("bad.shd", "x");
    // bad.shd has one byte, so neither the missing nor the empty case applies; the null has to
    // come from the load itself.
    world_shad_data = nullptr;
    EXPECT_EQ(InstShadDataLoad("bad.shd"), nullptr) << "a load that fails";
    EXPECT_EQ(entries(shaddatainst_pool), 0) << "gives its entry back";
}

TEST_F(Inst, APathOf256CharactersIsRefused)
{
    // An entry loaded under a name of 255 characters, the most that fits
    // with its end: found again by that name; a name one longer that starts
    // with it is refused instead of matching it cut short.
    std::string fits(255, 'a'), longer(256, 'a');
    // The entry is filled in by hand, so no file of that name is needed and world_calls stays
    // empty.
    inst_s *e = (inst_s *)KaLstAlloc(shaddatainst_pool);
    ASSERT_NE(e, nullptr);
    e->object = world_shad_data;
    memcpy(e->name, fits.c_str(), fits.size() + 1);
    e->users = 1;
    EXPECT_EQ(InstShadDataLoad(fits.c_str()), world_shad_data);
    EXPECT_EQ(e->users, 2);
    // The first 255 characters equal the entry's name, so a lookup on a shortened copy would match
    // and raise users to 3.
    EXPECT_EQ(InstShadDataLoad(longer.c_str()), nullptr);
    EXPECT_EQ(InstAnimDataLoad(longer.c_str()), nullptr);
    EXPECT_EQ(InstSceneLoad(longer.c_str()), nullptr);
    EXPECT_EQ(e->users, 2);
    EXPECT_EQ(entries(shaddatainst_pool), 1);
    EXPECT_TRUE(world_calls.empty());
}

TEST_F(Inst, AFullPoolRefusesANewName)
{
    // The double returns the same object for all 128 names, so the entries differ by name alone.
    for (int i = 0; i < 128; i++) {
        std::string name = "s" + std::to_string(i) + ".shd";
        kafile_host0::file(name, "s");
        ASSERT_EQ(InstShadDataLoad(name.c_str()), world_shad_data) << i;
    }
    kafile_host0::file("one_more.shd", "s");
    EXPECT_EQ(InstShadDataLoad("one_more.shd"), nullptr);
    // Finding a loaded name needs no free entry, so the full pool must not stop it.
    EXPECT_EQ(InstShadDataLoad("S0.SHD"), world_shad_data) << "a loaded name is still found";
}

TEST_F(Inst, InitOverLivePoolsKeepsThemAndCloseFreesEverything)
{
    kafile_host0::file("hero.shd", "s");
    ASSERT_NE(InstShadDataLoad("hero.shd"), nullptr);
    kalst_s *pool = shaddatainst_pool;
    InstInit();
    EXPECT_EQ(shaddatainst_pool, pool);
    EXPECT_EQ(entries(shaddatainst_pool), 1);
    world_calls.clear();
    InstClose();
    EXPECT_EQ(world_calls, (std::vector<std::string>{"ShadDataDestroy 1"}));
    EXPECT_EQ(shaddatainst_pool, nullptr);
    EXPECT_EQ(animdatainst_pool, nullptr);
    EXPECT_EQ(sceneinst_pool, nullptr);
    // All three pools are null by now, and a second close must cope with that.
    InstClose();
    EXPECT_EQ(InstShadDataLoad("hero.shd"), nullptr) << "no pool: nothing";
    // Puts the pools back so that TearDown closes live ones.
    InstInit();
}
