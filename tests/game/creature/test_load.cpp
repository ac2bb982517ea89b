// Loading the level's character models from model, shadow and animation
// files of the test's own: the slots' limit, ids past the table, the lists
// chosen and continued, the letters and the movement constants the
// animations give.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "game/bgload.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/inst.h"
#include "game/main.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "port/data/om_heap.h"
#include "port/host/om_hz.h"
#include "tests/port/assets/console_image.h"
#include "tests/port/assets/ghg/ghg_builder.h"
#include "game/listman.h"
#include "tests/game/main/world_fakes.h"

namespace {

// One mebibyte, typed size_t so that it can size the array and be added to pointers without a
// conversion.
enum : size_t { ROOM = 1 << 20 };
// The single memory block the loads work in. A test that loads more than once sets superbuffer_ptr
// back to its start between passes, after closing what the last load made.
alignas(16) uint8_t g_buffer[ROOM];

// An old-format animation file of one chunk, `length` frames long.
std::string ani_file(float length)
{
    // The put calls reserve the blocks first and return their offsets; the values are written
    // afterwards, because a block can point at one that is laid out later. The explicit length 5
    // keeps the zero byte after "root" in the string; built from the literal alone it would hold
    // four letters.
    console_image::Image im;
    size_t hdr = im.put(12), root = im.put(16), names = im.put_str(std::string("root\0", 5)), chunks = im.put(4),
           chunk = im.put(20), sets = im.put(4);
    im.w32(hdr, 1).w32(hdr + 4, im.base).ptr(hdr + 8, root);
    // The length goes in as a float at the head of the root block. The tests recognise an
    // animation by it: a file made with 30.0f comes back as anmdata[action]->length == 30.0f.
    im.wf(root, length).ptr(root + 4, names).w32(root + 8, 1).ptr(root + 12, chunks);
    im.ptr(chunks, chunk);
    im.w32(chunk, 1).w32(chunk + 4, 0).ptr(chunk + 8, sets);
    return im.b;
}

std::string ghg_file()
{
    // Nothing is added to the builder, so this is the smallest model it can write. That is enough
    // for tests that ask whether a slot got an object and which character it belongs to.
    ghg::File f;
    return f.done();
}

// Fixture that swaps the global tables the loader reads for the test's own rows and puts them back
// afterwards. A test registers characters and files, writes ids at the front of list, loads, and
// then looks at CModel, CRemap and the instance pools.
class Load : public console_image::LoaderTest {
protected:
    CharacterData saved[CHARACTER_IDS];
    // Ids for the level to load, ended by 0xFF. SetUp fills the whole array with that mark, so a
    // test can write its ids from the front and needs no terminator as long as it leaves one byte
    // free.
    uint8_t list[64];
    // CData keeps plain pointers into these strings, so they have to live as long as the rows that
    // use them; a local buffer in character() would be gone before the load.
    char names[CHARACTER_IDS][16];
    void SetUp() override
    {
        LoaderTest::SetUp();
        om_load_buffer(g_buffer, ROOM);
        superbuffer_ptr = g_buffer;
        superbuffer_end = g_buffer + ROOM;
        KaTexInit();
        KaMtlInit();
        InstInit();
        // The copy is taken before a test edits any row, and TearDown writes it back whole, so a
        // test may change whichever fields it likes.
        memcpy(saved, CData, sizeof saved);
        // With the letter table empty, a character gets a letter in CLetter only where a test sets
        // an entry up.
        memset(Font3DObjTab, 0, sizeof(font3dobj_s) * FONT3D_LETTERS);
        Level = 5;
        // LBIT must match Level: animation rows carry a mask of levels, and the loader picks rows
        // by this bit. The shift is done on a 64-bit one because level numbers here go up to 43.
        LBIT = 1ull << 5;
        LDATA = &LData[5];
        memset(list, 0xFF, sizeof list);
        LDATA->clist = list;
    }
    void TearDown() override
    {
        // The creatures go before the instance pools that hold their shared data, and both go
        // before the tables are restored. Tests that load in a loop close in the same order.
        CloseCreatures__retail();
        InstClose();
        memcpy(CData, saved, sizeof saved);
        // These lists are globals outside the saved character table, so rows written by a test
        // must be wiped here or the next test would load them too.
        for (animlist *l : {ZeltorAnim, HoloZeltorAnim, TarkoAnim})
            memset(l, 0, sizeof(animlist) * ANIMLIST_ROWS);
        // The list is a member of the fixture and dies with it, so the level data must not go on
        // pointing at it.
        LDATA->clist = nullptr;
        memset(Font3DObjTab, 0, sizeof(font3dobj_s) * FONT3D_LETTERS);
    }
    // A character with a model file "chars/c<id>/m<id>.ghg" of its own.
    void character(int id, animlist *anims = nullptr)
    {
        // Id 7 gives the name "C7" and the model file chars/c/C7.ghg. The characters share the
        // folder "c", which is why the tests put their animation files in chars/c. The id indexes
        // names and CData directly, so it must lie inside the table.
        snprintf(names[id], sizeof names[id], "C%d", id);
        CData[id].path = (char *)"c";
        CData[id].file = names[id];
        CData[id].name = names[id];
        CData[id].anim = anims;
        kafile_host0::file(std::string("chars/c/") + names[id] + ".ghg", ghg_file());
    }
};

// Fills one row of an animation list from zero and makes it valid on all levels; a test narrows
// levels itself. Lists end at a zeroed row, so the arrays in these tests are one longer than the
// rows they fill. They are static because the loaded model keeps pointers to the rows.
void row(animlist *r, const char *name, int action, int flags, float speed = 1.0f)
{
    *r = animlist{};
    r->name = (char *)name;
    r->action = (int16_t)action;
    r->flags = (uint16_t)flags;
    r->speed = speed;
    r->levels = ~0ull;
}

} // namespace

TEST_F(Load, OnlyTheFirst48CharactersOfTheListLoad)
{
    // Ids 10 to 59, two more than there are slots. Slot i gets character 10 + i, so the last to
    // load is 57 in slot 47, and 58 and 59 keep the -1 of a character without a model.
    for (int i = 0; i < 50; i++) {
        character(10 + i);
        list[i] = (uint8_t)(10 + i);
    }
    LoadCharacterModels__retail();
    for (int i = 0; i < 48; i++) {
        ASSERT_EQ(CRemap[10 + i], i);
        ASSERT_NE(CModel[i].obj, nullptr);
        EXPECT_EQ(CModel[i].character, 10 + i);
    }
    EXPECT_EQ(CRemap[58], -1);
    EXPECT_EQ(CRemap[59], -1);
    // The text still names the last character that fitted, so the loader did not announce the two
    // it left out.
    EXPECT_STREQ(load_txt, "loading C57");
}

TEST_F(Load, AnIdPastTheTableIsSkippedAndAMissingModelLeavesItsSlotFree)
{
    character(7);
    CData[9].path = (char *)"c";
    // No file of this name is registered, so the load of this model fails while its table row is
    // complete.
    CData[9].file = (char *)"gone";
    CData[9].name = (char *)"GONE";
    // The 3D font's letter c names character 9.
    Font3DObjTab[2].id = 9;
    Font3DObjTab[2].flags = FONT3D_CHARACTER;
    // Letter a names character 7, but not as a character.
    Font3DObjTab[0].id = 7;
    // Two ids past the table, one whose model is missing, one good, then the end mark. The first
    // three use up no slot, so character 7 lands in slot 0.
    const uint8_t ids[] = {191, 254, 9, 7, 0xFF};
    memcpy(list, ids, sizeof ids);
    LoadCharacterModels__retail();
    EXPECT_EQ(CRemap[9], -1);
    EXPECT_EQ(CLetter[9], 'c') << "the letter is set though the model did not load";
    EXPECT_EQ(CRemap[7], 0) << "the slot of the model that did not load is taken again";
    EXPECT_EQ(CLetter[7], '?');
}

TEST_F(Load, TheVillainsListGoesOnIntoTheHologramsAndTheFirstRowWins)
{
    row(&ZeltorAnim[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    row(&ZeltorAnim[1], "walk", 116, ANIM_SKELETON);
    ZeltorAnim[1].levels = 1ull << 6; // not loaded on this level
    // The second list is not named by the character; its rows can be reached only by reading on
    // from the end of the first. "idle2" repeats action 34 with 40 frames against 30, so the
    // length found shows which row was kept.
    row(&HoloZeltorAnim[0], "holo", 40, ANIM_SKELETON);
    row(&HoloZeltorAnim[1], "idle2", 34, ANIM_SKELETON);
    character(2, ZeltorAnim);
    kafile_host0::file("chars/c/idle.ani", ani_file(30.0f));
    kafile_host0::file("chars/c/idle2.ani", ani_file(40.0f));
    kafile_host0::file("chars/c/holo.ani", ani_file(20.0f));
    list[0] = 2;
    LoadCharacterModels__retail();
    CharacterModel *m = &CModel[0];
    ASSERT_EQ(CRemap[2], 0);
    ASSERT_NE(m->anmdata[34], nullptr);
    EXPECT_EQ(m->anmdata[34]->length, 30.0f) << "the first row of an action wins";
    EXPECT_EQ(m->animlist[34], &ZeltorAnim[0]);
    ASSERT_NE(m->anmdata[40], nullptr) << "the hologram's rows follow";
    EXPECT_EQ(m->animlist[40], &HoloZeltorAnim[0]);
    EXPECT_EQ(m->anmdata[116], nullptr) << "a row of other levels loads nothing";
}

TEST_F(Load, TheHerosAnimationsGiveHisMovementTicksSaturated)
{
    static animlist rows[4];
    row(&rows[0], "land", 48, ANIM_SKELETON);
    row(&rows[1], "slow", 31, ANIM_SKELETON, 0.001f); // 64 frames at a thousandth: far past 16 bits
    row(&rows[2], "still", 3, ANIM_SKELETON, 0.0f);   // no speed: counts as missing
    character(0, rows);
    kafile_host0::file("chars/c/land.ani", ani_file(15.0f));
    kafile_host0::file("chars/c/slow.ani", ani_file(64.0f));
    kafile_host0::file("chars/c/still.ani", ani_file(64.0f));
    list[0] = 0;
    const int32_t rate = om_hz;
    for (int hz : {50, 60}) {
        SCOPED_TRACE(hz);
        om_hz = hz;
        // The load writes tick counts into this global row, so it is put back after each pass and
        // the second rate starts from the same values.
        MoveInfo before = TarkoMoveInfo;
        LoadCharacterModels__retail();
        // 15 frames at 30 a second last half a second: 25 ticks at 50 Hz and 30 at 60.
        EXPECT_EQ(TarkoMoveInfo.dustticks, (int)(15.0f / 30.0f * (float)hz));
        // 64 frames at a thousandth of the speed last about 2133 seconds, which is over 106000
        // ticks at 50 Hz; the count stops at the largest signed 16-bit value instead of wrapping.
        EXPECT_EQ(TarkoMoveInfo.slamlandticks, 32767);
        EXPECT_EQ(TarkoMoveInfo.crouchticks, hz) << "1 s";
        EXPECT_EQ(TarkoMoveInfo.puffticks, hz) << "no animation: 1 s";
        EXPECT_EQ(bgload_model[0], &CModel[0]);
        TarkoMoveInfo = before;
        CloseCreatures__retail();
        InstClose();
        InstInit();
        superbuffer_ptr = g_buffer;
    }
    om_hz = rate;
}

TEST_F(Load, TheFireEngineCastsTheMechsShadow)
{
    // The fire engine has no shadow file of its own: it takes the mech's.
    static int shadow;
    // What the faked shadow loader hands back. Just its address is compared, so any object will
    // do.
    world_shad_data = (shaddata_s *)&shadow;
    character(68);
    character(178);
    // Both shadow files exist, so the choice of character 68's file for character 178 is a rule of
    // the loader and not a fallback for a missing file.
    kafile_host0::file("chars/c/C68.shd", "s");
    kafile_host0::file("chars/c/C178.shd", "s");
    list[0] = 178;
    LoadCharacterModels__retail();
    // Cleared before the first ASSERT, which returns from the test on failure and would leave the
    // fake holding the pointer.
    world_shad_data = nullptr;
    ASSERT_EQ(CRemap[178], 0);
    EXPECT_EQ(CModel[0].shadhdr, (shaddata_s *)&shadow);
    inst_s *e = (inst_s *)KaLstGetNext(shaddatainst_pool, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "chars\\c\\C68.shd");
    EXPECT_EQ(KaLstGetNext(shaddatainst_pool, e), nullptr);
}

TEST_F(Load, AnAnimationTheDiscLacksLeavesItsActionEmptyAndTheOthersLoad)
{
    // Rows of one list between others that load: a skeleton and a blend-shape
    // file that are not there, and one present but empty.
    static animlist rows[5];
    row(&rows[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    row(&rows[1], "gone", 58, ANIM_SKELETON | ANIM_LOOP);
    row(&rows[2], "empty", 44, ANIM_SKELETON);
    row(&rows[3], "walk", 116, ANIM_SKELETON | ANIM_SHAPES | ANIM_LOOP);
    character(5, rows);
    kafile_host0::file("chars/c/idle.ani", ani_file(30.0f));
    kafile_host0::file("chars/c/empty.ani", "");
    kafile_host0::file("chars/c/walk.ani", ani_file(20.0f));
    list[0] = 5;
    // fatal_of runs the load and returns the text of a fatal error, so the empty string means the
    // missing files did not stop it.
    ASSERT_EQ(console_image::fatal_of([] { LoadCharacterModels__retail(); }), "");
    CharacterModel *m = &CModel[0];
    ASSERT_EQ(CRemap[5], 0);
    ASSERT_NE(m->anmdata[34], nullptr);
    EXPECT_EQ(m->anmdata[34]->length, 30.0f);
    for (int action : {58, 44}) {
        SCOPED_TRACE(action);
        EXPECT_EQ(m->anmdata[action], nullptr);
        EXPECT_EQ(m->animlist[action], nullptr);
    }
    ASSERT_NE(m->anmdata[116], nullptr) << "a row after the missing ones still loads";
    EXPECT_EQ(m->anmdata[116]->length, 20.0f);
    EXPECT_EQ(m->fanmdata[116], nullptr) << "no walk.bsa either";
    EXPECT_EQ(m->fanimlist[116], nullptr);
    // An action without data reports a duration of one second, so code that divides by the
    // duration or waits for its end still works.
    EXPECT_EQ(ModelAnimDuration(5, 58, 0.0f, 0.0f), 1.0f);
    int entries = 0;
    for (void *e = KaLstGetNext(animdatainst_pool, nullptr); e; e = KaLstGetNext(animdatainst_pool, e))
        entries++;
    // The two entries are idle and walk. The lookups for "gone" and "empty" gave theirs back.
    EXPECT_EQ(entries, 2) << "a file that is not there keeps no entry";
}

TEST_F(Load, AnAnimationNamedByTwoCharactersInAnyCaseLoadsOnce)
{
    static animlist first[2], second[2];
    row(&first[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    // The names differ in case alone and just the lower-case file is registered. Both characters
    // must end up with the same data pointer, and the pool with one entry counting two users.
    row(&second[0], "IDLE", 34, ANIM_SKELETON | ANIM_LOOP);
    character(3, first);
    character(4, second);
    kafile_host0::file("chars/c/idle.ani", ani_file(30.0f));
    list[0] = 3;
    list[1] = 4;
    LoadCharacterModels__retail();
    ASSERT_NE(CModel[0].anmdata[34], nullptr);
    EXPECT_EQ(CModel[1].anmdata[34], CModel[0].anmdata[34]);
    inst_s *e = (inst_s *)KaLstGetNext(animdatainst_pool, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->users, 2);
    EXPECT_EQ(KaLstGetNext(animdatainst_pool, e), nullptr);
}

TEST_F(Load, TheSkeletonsTakeTheHerosAnimations)
{
    static animlist rows[2];
    row(&rows[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    character(0);
    // The hero is not in the level's list, so he is not loaded himself; his row supplies the
    // folder. The file exists only in chars/hero, so skeletons searching their own folder "c"
    // would find nothing.
    CData[0].path = (char *)"hero";
    for (int id : {84, 159}) {
        character(id, rows);
        list[id == 84 ? 0 : 1] = (uint8_t)id;
    }
    kafile_host0::file("chars/hero/idle.ani", ani_file(30.0f));
    LoadCharacterModels__retail();
    EXPECT_NE(CModel[0].anmdata[34], nullptr);
    EXPECT_NE(CModel[1].anmdata[34], nullptr);
}

TEST_F(Load, TheHeroAndTheSecondCharacterTakeTheListOfTheLevel)
{
    struct row_s {
        int id, level;
        animlist *list;
    } rows[] = {
        {0, 13, TarkoAnim_GLIDER}, {0, 24, TarkoAnim_GLIDER},      {0, 36, TarkoAnim_GLIDER},
        {0, 18, TarkoAnim_MOSQUITO}, {0, 0, TarkoAnim_KWYLLSPHERE}, {0, 11, TarkoAnim_KWYLLSPHERE},
        {0, 16, TarkoAnim_KWYLLSPHERE}, {0, 21, TarkoAnim_KWYLLSPHERE}, {0, 32, TarkoAnim_KWYLLSPHERE},
        {0, 43, TarkoAnim_CREDITS}, {0, 29, TarkoAnim_GYRO},        {0, 28, TarkoAnim_MINETUB},
        {0, 5, TarkoAnim},          {1, 26, PemiAnim_DROPSHIP},     {1, 13, PemiAnim},
    };
    // Each list gets one row with the same name and action. The loaded data is therefore alike,
    // and the address of the row in CModel tells which list was chosen.
    animlist *lists[] = {TarkoAnim,        TarkoAnim_GLIDER, TarkoAnim_MOSQUITO, TarkoAnim_KWYLLSPHERE,
                         TarkoAnim_GYRO,   TarkoAnim_MINETUB, TarkoAnim_CREDITS, PemiAnim,
                         PemiAnim_DROPSHIP};
    for (animlist *l : lists)
        row(&l[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    character(0, TarkoAnim);
    character(1, PemiAnim);
    kafile_host0::file("chars/c/idle.ani", ani_file(30.0f));
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.level);
        Level = r.level;
        LBIT = 1ull << r.level;
        // LDATA stays on entry 5 while Level changes, so the model list read is the test's own on
        // each pass.
        LDATA->clist = list;
        list[0] = (uint8_t)r.id;
        LoadCharacterModels__retail();
        ASSERT_EQ(CRemap[r.id], 0);
        EXPECT_EQ(CModel[0].animlist[34], &r.list[0]);
        CloseCreatures__retail();
        InstClose();
        InstInit();
        superbuffer_ptr = g_buffer;
    }
    for (animlist *l : lists)
        memset(l, 0, sizeof(animlist) * ANIMLIST_ROWS);
    Level = 5;
    LBIT = 1ull << 5;
}

// On the space level the characters and their rows come from the space cut
// table's playlist for the current cut, not from the level's model list nor
// the characters' own lists; a cut without a playlist loads nothing.
TEST_F(Load, TheSpaceLevelTakesItsCharactersAndRowsFromTheCutsPlaylist)
{
    static SPACEANIM playlist[2];
    memset(playlist, 0, sizeof playlist);
    // The playlist's id is a 32-bit value at the front of the raw bytes, copied in with memcpy.
    // Entry 0 names the hero; 0xFF in entry 1 ends the list.
    int32_t hero = 0, end = 0xFF;
    memcpy(playlist[0].raw0, &hero, 4);
    row(&playlist[0].animlist[0], "run", 58, ANIM_SKELETON | ANIM_LOOP);
    memcpy(playlist[1].raw0, &end, 4);
    character(0, TarkoAnim);
    // The hero's own list has a row whose file exists, so it would load if it were read. That
    // makes the empty action 34 below meaningful.
    row(&TarkoAnim[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    character(7);
    list[0] = 7; // the level's model list, which the space level does not read
    kafile_host0::file("chars/c/idle.ani", ani_file(30.0f));
    kafile_host0::file("chars/c/run.ani", ani_file(12.0f));
    SPACEANIM *saved_playlists[2] = {SpaceGameCutTab[3].playlist, SpaceGameCutTab[4].playlist};
    SpaceGameCutTab[3].playlist = playlist;
    SpaceGameCutTab[4].playlist = nullptr;
    int32_t saved_cut = gamecut;
    Level = 40;
    LBIT = 1ull << 40;
    static const struct {
        int cut;
        bool hero;
    } cases[] = {{3, true}, {4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cut);
        gamecut = c.cut;
        LoadCharacterModels__retail();
        EXPECT_EQ(CRemap[7], -1);
        if (!c.hero) {
            EXPECT_EQ(CRemap[0], -1);
            // Nothing was loaded for this cut, so there is nothing to close before the next pass.
            continue;
        }
        ASSERT_EQ(CRemap[0], 0);
        EXPECT_EQ(CModel[0].animlist[58], &playlist[0].animlist[0]);
        EXPECT_EQ(CModel[0].anmdata[34], nullptr) << "the hero's own list is not read";
        CloseCreatures__retail();
        InstClose();
        InstInit();
        superbuffer_ptr = g_buffer;
    }
    SpaceGameCutTab[3].playlist = saved_playlists[0];
    SpaceGameCutTab[4].playlist = saved_playlists[1];
    memset(TarkoAnim, 0, sizeof(animlist) * ANIMLIST_ROWS);
    gamecut = saved_cut;
    Level = 5;
    LBIT = 1ull << 5;
}

// The fixture disc's characters' archive holds a hero the loader takes
// whole: the model with its joints and locators, and the idle, walk and run
// animations of the hero's list. The character table's row is the test's:
// the table's names and lists are the release's data.
TEST_F(Load, TheFixtureDiscsHeroLoadsFromItsArchive)
{
    FILE *f = fopen(OM_FIXTURE_DISC "/root/CHARS.DAT", "rb");
    ASSERT_NE(f, nullptr) << "the fixture disc is written by the om_fixture_disc target";
    std::string dat;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        dat.append(chunk, n);
    fclose(f);
    // The whole archive is registered as one file. No model or animation is registered on its own
    // here, so whatever loads has come out of it.
    kafile_host0::file("chars.dat", dat);
    row(&TarkoAnim[0], "idle", 34, ANIM_SKELETON | ANIM_LOOP);
    row(&TarkoAnim[1], "walk", 116, ANIM_SKELETON | ANIM_LOOP);
    row(&TarkoAnim[2], "run", 58, ANIM_SKELETON | ANIM_LOOP);
    CData[0].name = (char *)"Hero";
    CData[0].path = (char *)"hero";
    CData[0].file = (char *)"hero";
    CData[0].anim = TarkoAnim;
    list[0] = 0; // the hero
    LoadCharacterModels__retail();
    EXPECT_STREQ(load_txt, "loading Hero");
    ASSERT_EQ(CRemap[0], 0);
    const CharacterModel &m = CModel[0];
    ASSERT_NE(m.obj, nullptr);
    EXPECT_EQ(m.character, 0);
    EXPECT_EQ(m.obj->numjoints, 3);
    EXPECT_NE(m.pLOCATOR[0], nullptr);
    EXPECT_NE(m.pLOCATOR[1], nullptr);
    EXPECT_EQ(m.pLOCATOR[2], nullptr);
    struct {
        // Durations follow from 30 frames a second at speed 1: 1.0 s is 30 frames, 20/30 s is 20
        // and 0.4 s is 12.
        int action;
        float seconds;
    } anims[] = {{34, 1.0f}, {116, 20.0f / 30.0f}, {58, 0.4f}};
    for (const auto &a : anims) {
        SCOPED_TRACE(a.action);
        ASSERT_NE(m.anmdata[a.action], nullptr);
        EXPECT_FLOAT_EQ(ModelAnimDuration(0, a.action, 0.0f, 0.0f), a.seconds);
    }
}
