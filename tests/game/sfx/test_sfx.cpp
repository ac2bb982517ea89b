// The game's sound table on synthetic rows: the sample list it sends, the
// one-shot call with its repeat guard and overrides, loops, music pairs,
// level tables, pad feel, pause and the per-frame audio update.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>

#include "game/camera.h"
#include "game/chase.h"
#include "ka3d/kacamera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/sfx.h"
#include "game/transp.h"
#include "kasound/kasound.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/kacore/log_capture.h"
#include "tests/kasound/kasound/sound_server.h"
#include "tests/support/om_test_stubs.h"

namespace {

namespace ss = sound_server;

// Matches a whole captured line, not a part of one.
bool logged(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Row 83 is one of the two rows that may replay early when they come nearer; the other, 129, is
// used by its number. Row 7 is an ordinary effect until SetUp replaces it with a speech row.
enum { RESIDENT_ROW = 5, LOOP_ROW = 6, NEAR_ROW = 83, SPEECH_ROW = 7 };

// A level's count includes the 197 global rows, so the largest total accepted below, 299, reads
// 299 - 197 = 102 of these.
GameSound level_rows[110];
// The rows keep a pointer to their path, so the text needs storage that outlives SetUp.
char paths[SFX_GLOBAL][16];

// Fields not given here stay zero, among them the repeat counter, buzz and rumble, so a row gives
// no pad feel unless a test sets it. The cast is needed because the table's path is a pointer to
// non-const.
GameSound row(const char *path, uint16_t id, uint16_t volume, uint16_t pitch, uint8_t delay, uint8_t kind)
{
    GameSound r = {};
    r.path = const_cast<char *>(path);
    r.id = id;
    r.volume = volume;
    r.pitch = pitch;
    r.delay = delay;
    r.kind = kind;
    r.rate = 22050;
    r.loop = 1;
    return r;
}

void camera_at(float x, float y, float z)
{
    GameCam.pos = {x, y, z};
}

struct Sfx : ::testing::Test {
    void SetUp() override
    {
        om_stub_set_continue(true);
        log_capture::install();
        ss::install();
        // The driver finds no resident sample: the transfers end at once.
        ss::state.set(KASOUND_REPLY_TRANSFER_END, KASOUND_TRANSFER_LIST_END);
        memcpy(sbuff2, ss::state.bytes, sizeof ss::state.bytes);
        // Rows 0 and 1 the theme's left and right streams, the rest resident
        // effects 0x1000 + row.
        for (int i = 0; i < SFX_GLOBAL; i++) {
            snprintf(paths[i], sizeof paths[i], "GENERIC\\S%03d", i);
            SfxTabGLOBAL[i] = row(paths[i], (uint16_t)(0x1000 + i), 8000, 1882, 0, SFX_KIND_EFFECT);
        }
        // These assignments come after the loop because they replace three of the rows it filled.
        SfxTabGLOBAL[0] = row("MUSIC\\THEME_L", 0, 7167, 3763, 0, SFX_KIND_MUSIC);
        SfxTabGLOBAL[1] = row("MUSIC\\THEME_R", 1, 7167, 3763, 0, SFX_KIND_MUSIC);
        SfxTabGLOBAL[SPEECH_ROW] = row("VCE_ENG\\HELLO", 2, 12000, 1882, 0, SFX_KIND_SPEECH);
        CurSfxTabLocal = nullptr;
        Game.sfx_volume = 100;
        Game.music_volume = 100;
        Game.language = 0;
        PLAYERCOUNT = 0;
        // -1 means no override. An earlier test may have left one set, and it would change the
        // first sound played here.
        gamesfx_volume = gamesfx_effect_volume = gamesfx_pitch = gamesfx_channel = -1;
        gamesfx_edbits = 0;
        camera_at(0, 0, 0);
        kamtx_s m = {};
        m.m[0] = m.m[5] = m.m[10] = m.m[11] = 1.0f;
        *KaCameraGetVPCMtx() = m;
        // Static, so the address given to the listener remains valid after SetUp returns.
        static kavec_s origin = {0, 0, 0};
        KaSoundListener(&origin);
        InitGlobalSfx();
        // The start-up commands and log lines are thrown away, so a test that looks at either sees
        // what it caused itself.
        ss::take();
        log_capture::take();
    }
    void TearDown() override { om_stub_set_continue(false); }

    // The one-shot commands sent since the last look.
    static std::vector<ss::command_s> plays(void)
    {
        // Requests are queued until a flush, so without this the server would not have seen the
        // latest ones. Taking them empties the record: commands of other kinds are dropped, and a
        // second call reports new plays alone.
        FlushIOPCommand(0);
        std::vector<ss::command_s> all = ss::take(), out;
        for (const ss::command_s &c : all)
            if (c.id == KASOUND_CMD_PLAY_SFX || c.id == KASOUND_CMD_PLAY_STREAM)
                out.push_back(c);
        return out;
    }
};

TEST_F(Sfx, TheGlobalListNamesEveryRowAndCounts197)
{
    ss::install();
    ss::state.set(KASOUND_REPLY_TRANSFER_END, KASOUND_TRANSFER_LIST_END);
    // 44100 is above 32767, so the record's signed 16-bit rate holds 44100 - 65536 = -21436. The
    // check below casts the same way.
    SfxTabGLOBAL[3].rate = 44100;
    InitGlobalSfx();
    EXPECT_EQ(SFXCOUNT_ALL, 197);
    std::vector<ss::command_s> sent = ss::take();
    std::vector<ss::command_s> samples = ss::of(sent, KASOUND_CMD_SAMPLE);
    ASSERT_EQ(samples.size(), 197u);
    kasound_filename_info_s s;
    memcpy(&s, samples[3].args.data(), sizeof s);
    // The table holds GENERIC\S003; the sender adds the folder in front and the extension behind.
    EXPECT_STREQ(s.name, "SFX\\GENERIC\\S003.VAG");
    EXPECT_EQ(s.rate, (int16_t)44100); // sign-extended from its 16 bits
    EXPECT_EQ(s.loop, 1);
    EXPECT_EQ(s.id, 0x1003);
    std::vector<ss::command_s> dat = ss::of(sent, KASOUND_CMD_GLOBAL_DAT);
    ASSERT_EQ(dat.size(), 1u);
    // The name travels as 16-bit words, low byte first. Its seven characters fill three words and
    // half of the fourth, whose zero high byte ends the string.
    EXPECT_EQ(dat[0].args, (std::vector<uint16_t>{'S' | 'F' << 8, 'X' | '.' << 8, 'D' | 'A' << 8, 'T'}));
    // The entry after the last row closes the list with id -1 and an empty name.
    EXPECT_EQ(SfxInfo[197].id, -1);
    EXPECT_EQ(SfxInfo[197].name[0], 0);
}

// No tick passes between the two requests, so any delay above zero drops the second. A dropped
// request leaves the counter at the full delay.
TEST_F(Sfx, TheRepeatGuardDropsASecondRequestWhileItsDelayRuns)
{
    struct row_s {
        uint8_t delay;
        size_t plays;
    } rows[] = {{0, 2}, {1, 1}, {3, 1}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.delay);
        SfxTabGLOBAL[RESIDENT_ROW].delay = r.delay;
        // Clears the counter left by the previous case, which would otherwise block this one's
        // first request.
        ResetGameSfx();
        GameSfx(RESIDENT_ROW, nullptr);
        GameSfx(RESIDENT_ROW, nullptr);
        EXPECT_EQ(plays().size(), r.plays);
        EXPECT_EQ(SfxTabGLOBAL[RESIDENT_ROW].counter, r.delay);
    }
    // It plays again once its delay has run down.
    SfxTabGLOBAL[RESIDENT_ROW].delay = 2;
    ResetGameSfx();
    // With a delay of 2 this play sets the counter to 2. The first update leaves 1, so the next
    // request is dropped; the second leaves 0, so the one after it plays, making two plays out of
    // three requests.
    GameSfx(RESIDENT_ROW, nullptr);
    UpdateGameSfx();
    GameSfx(RESIDENT_ROW, nullptr);
    UpdateGameSfx();
    GameSfx(RESIDENT_ROW, nullptr);
    EXPECT_EQ(plays().size(), 2u);
    // A dropped request clears the overrides all the same.
    GameSfx(RESIDENT_ROW, nullptr);
    // The last play set the counter to 2 again and no update has run since, so the request that
    // follows these overrides is certain to be dropped.
    gamesfx_channel = SFX_SPEECH_VOICE;
    gamesfx_pitch = 941;
    gamesfx_edbits = 1;
    GameSfx(RESIDENT_ROW, nullptr);
    EXPECT_EQ(plays().size(), 0u);
    EXPECT_EQ(gamesfx_channel, -1);
    EXPECT_EQ(gamesfx_pitch, -1);
    EXPECT_EQ(gamesfx_edbits, 0);
}

// The gain has to be more than 2 units: from 10 to 7 replays, from 10 to 8 does not. It is
// measured against the place where the row was last heard.
TEST_F(Sfx, TwoSoundsPlayAgainWhenTheyComeNearerTheCamera)
{
    struct row_s {
        int id;
        float from, to; // distances from the camera
        bool again;
    } rows[] = {
        {NEAR_ROW, 10.0f, 7.0f, true},   // 3 units nearer
        {NEAR_ROW, 10.0f, 8.5f, false},  // 1.5 units nearer
        {NEAR_ROW, 10.0f, 8.0f, false},  // exactly 2 units nearer
        {NEAR_ROW, 10.0f, 12.0f, false}, // farther
        {129, 10.0f, 7.0f, true},
        {84, 10.0f, 7.0f, false},        // any other row keeps its delay
    };
    // Sounds must carry well past the 12 units used below, so that the repeat guard alone decides
    // whether the second request plays.
    kasound_fade_end = 100.0f;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.id * 100 + (int)r.to);
        SfxTabGLOBAL[r.id].delay = 20;
        ResetGameSfx();
        // The camera is at the origin, so z is the distance itself.
        kavec_s a = {0, 0, r.from}, b = {0, 0, r.to};
        GameSfx(r.id, &a);
        GameSfx(r.id, &b);
        EXPECT_EQ(plays().size(), r.again ? 2u : 1u);
    }
    // Without a position the delay holds.
    ResetGameSfx();
    kavec_s a = {0, 0, 10.0f};
    GameSfx(NEAR_ROW, &a);
    GameSfx(NEAR_ROW, nullptr);
    EXPECT_EQ(plays().size(), 1u);
    // Played without a position, a row was last heard where the camera is.
    camera_at(1, 2, 3);
    GameSfx(RESIDENT_ROW, nullptr);
    // The row takes the camera's own position, here z = 3, as the place later requests are
    // compared with.
    EXPECT_EQ(SfxTabGLOBAL[RESIDENT_ROW].last.z, 3.0f);
}

// Six calls give four plays, because the ids -1 and SFXCOUNT_ALL are refused. The plays without a
// channel override take voices 6, 7 and 8 in turn; neither the override to voice 4 nor a refused
// call uses up a turn.
TEST_F(Sfx, OverridesLastOneCall)
{
    gamesfx_channel = SFX_SPEECH_VOICE;
    gamesfx_volume = 50;
    gamesfx_pitch = 941;
    GameSfx(RESIDENT_ROW, nullptr);
    GameSfx(RESIDENT_ROW, nullptr);
    gamesfx_effect_volume = 2000;
    GameSfx(RESIDENT_ROW, nullptr);
    GameSfx(-1, nullptr);
    gamesfx_channel = 9;
    GameSfx(SFXCOUNT_ALL, nullptr); // a bad id still clears them
    GameSfx(RESIDENT_ROW, nullptr);
    std::vector<ss::command_s> p = plays();
    ASSERT_EQ(p.size(), 4u);
    // gamesfx_volume is a percentage of the row's volume, 8000 * 50 / 100 = 4000, while
    // gamesfx_effect_volume replaces it outright, as the 2000 of the third play shows.
    EXPECT_EQ(p[0].args, (std::vector<uint16_t>{0x1005, 4, 4000, 4000, 941, 16 * 256}));
    EXPECT_EQ(p[1].args, (std::vector<uint16_t>{0x1005, 6, 8000, 8000, 1882, 16 * 256}));
    EXPECT_EQ(p[2].args[2], 2000);
    EXPECT_EQ(p[3].args[1], 8);
    EXPECT_EQ(gamesfx_channel, -1);
}

// The game's speech is a stream on voice 4 through stream slot 4.
TEST_F(Sfx, SpeechStreamsOnItsOwnVoiceAndSlot)
{
    gamesfx_channel = SFX_SPEECH_VOICE;
    GameSfx(SPEECH_ROW, nullptr);
    std::vector<ss::command_s> p = plays();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].id, KASOUND_CMD_PLAY_STREAM);
    // The second word packs the voice and the stream slot into a byte each, both 4 here, which
    // gives 0x0404.
    EXPECT_EQ(p[0].args, (std::vector<uint16_t>{2, 0x0404, 12000, 12000, 1882, 2, 16 * 256}));
}

// The effect gets 8000 * 50 / 100 = 4000 and the music 7167 * 25 / 100 = 1791 in whole numbers, so
// neither setting touches the other's sounds.
TEST_F(Sfx, SettingsScaleEffectsAndMusicApart)
{
    Game.sfx_volume = 50;
    Game.music_volume = 25;
    GameSfx(RESIDENT_ROW, nullptr);
    gamesfx_volume = 100; // music ignores the volume overrides
    GameSfx(0, nullptr);
    std::vector<ss::command_s> p = plays();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].args[2], 4000);
    EXPECT_EQ(p[1].id, KASOUND_CMD_PLAY_STREAM);
    EXPECT_EQ(p[1].args[2], 7167 * 25 / 100);
}

TEST_F(Sfx, MusicPairsNeedTheirSecondRow)
{
    game_music = -1;
    // A pair is the given row and the one after it. The last row has no partner, so it is refused
    // just as -1 is.
    GameMusic(SFXCOUNT_ALL - 1, 0);
    GameMusic(-1, 0);
    // The -2 and the empty call record together show that nothing had been queued.
    EXPECT_EQ(FlushIOPCommand(0), -2);
    EXPECT_TRUE(ss::calls.empty());
    EXPECT_EQ(game_music, -1);
    Game.music_volume = 50;
    // Both streams of the pair are stopped before they start again. The second argument picks the
    // voices: 0 uses 0 and 1, while 1 uses 2 and 3.
    GameMusic(0, 0);
    FlushIOPCommand(0);
    std::vector<ss::command_s> sent = ss::take();
    std::vector<ss::command_s> stops = ss::of(sent, KASOUND_CMD_STOP_STREAM);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].args[0], 0);
    EXPECT_EQ(stops[1].args[0], 1);
    std::vector<ss::command_s> starts = ss::of(sent, KASOUND_CMD_PLAY_STREAM);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args[2], 7167 / 2);
    EXPECT_EQ(ss::of(sent, KASOUND_CMD_START_STEREO)[0].args, (std::vector<uint16_t>{0, 1, 3763}));
    EXPECT_EQ(game_music, 0);
    GameMusic(0, 1);
    FlushIOPCommand(0);
    sent = ss::take();
    EXPECT_EQ(ss::of(sent, KASOUND_CMD_STOP_STREAM)[0].args[0], 2);
    EXPECT_EQ(ss::of(sent, KASOUND_CMD_START_STEREO)[0].args, (std::vector<uint16_t>{2, 3, 3763}));
}

// The cases run in order and build on each other, since a refused table leaves the total of the
// one before it. That is why 204 is still expected after the second and third cases.
TEST_F(Sfx, LevelTablesAreSentBehindTheGlobalRows)
{
    // The ids carry on from the global rows: 0x1000 + 197 = 0x10C5.
    for (int i = 0; i < 110; i++)
        level_rows[i] = row("LEVSPEC\\X", (uint16_t)(0x10C5 + i), 9000, 941, 0, SFX_KIND_EFFECT);
    struct row_s {
        GameSound *table;
        int count;
        const char *log;
        int total; // SFXCOUNT_ALL after it
    } rows[] = {
        {level_rows, 204, nullptr, 204},
        {level_rows, 197, "No local SFX in table!", 204}, // the previous level's rows stay
        {nullptr, 210, "No local SFX table available!", 204},
        {level_rows, 300, "SFX table not large enough for all local SFX...", 299},
        {level_rows, 299, nullptr, 299},
        {level_rows, 198, nullptr, 198},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.count);
        InitLocalSfx(r.table, r.count);
        EXPECT_EQ(SFXCOUNT_ALL, r.total);
        std::vector<std::string> lines = log_capture::take();
        if (r.log)
            EXPECT_TRUE(logged(lines, r.log));
        std::vector<ss::command_s> sent = ss::take();
        // This picks out the two refused tables. The 300 case logs a line as well, but it is cut
        // down to 299 and still sent, so it goes on to the checks below.
        if (r.log && r.total == 204) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // The count passed in is a total: 204 means 204 - 197 = 7 level rows.
        EXPECT_EQ(ss::of(sent, KASOUND_CMD_SAMPLE).size(), (size_t)(r.total - 197));
        EXPECT_EQ(ss::of(sent, KASOUND_CMD_RESTORE_LOCAL).size(), 1u);
        EXPECT_EQ(ss::of(sent, KASOUND_CMD_INIT_LOCAL).size(), 1u);
        EXPECT_EQ(fileinfo_cnt, r.total);
        // The level's resident samples load behind the global ones.
        std::vector<ss::command_s> transfers = ss::of(sent, KASOUND_CMD_TRANSFER_SFX);
        ASSERT_FALSE(transfers.empty());
        EXPECT_EQ(transfers[0].args, (std::vector<uint16_t>{0x10C5, 197}));
    }
    // The first level row is sound 197.
    GameSfx(197, nullptr);
    std::vector<ss::command_s> p = plays();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].args[0], 0x10C5);
}

TEST_F(Sfx, EveryLevelRowGetsItsTableAndCount)
{
    InitLevelSfxTables();
    // These are totals that include the 197 global rows, so the smallest, 199, stands for a level
    // with two rows of its own.
    static const int counts[35] = {204, 210, 204, 201, 202, 206, 203, 204, 204, 204, 201, 202, 206, 205, 213, 207, 200, 208,
                                   218, 210, 202, 214, 215, 208, 205, 204, 219, 200, 200, 203, 199, 203, 200, 200, 202};
    for (int l = 0; l < 35; l++) {
        EXPECT_EQ(LData[l].sfx_count, counts[l]) << l;
        EXPECT_NE(LData[l].pSFX, nullptr) << l;
    }
    struct row_s {
        int level, count;
        GameSound *table;
    } rows[] = {{36, 201, (GameSound *)LData[3].pSFX}, {37, 277, SfxTabFRONTEND}, {38, 206, SfxTabGAMEOVER},
                {40, 226, SfxTabSPACE},                {43, 199, SfxTabCREDITS},  {35, 0, nullptr},
                {39, 0, nullptr},                      {41, 0, nullptr},          {42, 0, nullptr}};
    for (const row_s &r : rows) {
        EXPECT_EQ(LData[r.level].sfx_count, r.count) << r.level;
        EXPECT_EQ(LData[r.level].pSFX, r.table) << r.level;
    }
    // The spoken tables follow the game's language.
    struct spoken_s {
        GameSound *table;
        int count, language;
        GameSound *used;
    } spoken[] = {
        {SfxTabSPACE, 226, 1, SfxTabSPACEFre},       {SfxTabSPACE, 226, 2, SfxTabSPACEGer},
        {SfxTabGAMEOVER, 206, 5, SfxTabGAMEOVERDut}, {SfxTabGAMEOVER, 206, 0, SfxTabGAMEOVER},
        {SfxTabSPACE, 226, 6, SfxTabSPACE},          {SfxTabCREDITS, 199, 1, SfxTabCREDITS},
    };
    for (const spoken_s &s : spoken) {
        SCOPED_TRACE(s.count * 10 + s.language);
        Game.language = (uint8_t)s.language;
        InitLocalSfx(s.table, s.count);
        EXPECT_EQ(CurSfxTabLocal, s.used);
    }
    Game.language = 0;
}

// The row's buzz and rumble reach the pad when there is a player and edbits is 0. The last case
// has a player but sets edbits, which holds the feel back for that one call.
TEST_F(Sfx, PadFeelOnlyWithPlayers)
{
    SfxTabGLOBAL[RESIDENT_ROW].buzz = 5;
    SfxTabGLOBAL[RESIDENT_ROW].rumble = 100;
    struct row_s {
        int players, edbits;
        uint32_t feel;
    } rows[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.players * 10 + r.edbits);
        // Cleared for each case, so a feel left by the one before cannot pass for a new one.
        player->rumble = rumble_s{};
        PLAYERCOUNT = r.players;
        gamesfx_edbits = r.edbits;
        GameSfx(RESIDENT_ROW, nullptr);
        EXPECT_EQ(player->rumble.buzz, r.feel ? 5 : 0);
        EXPECT_EQ(player->rumble.power, r.feel ? 100 : 0);
        EXPECT_EQ(gamesfx_edbits, 0);
    }
}

// Two requests give one play, the one with a position, and it goes to voice 31, away from the
// voices the one-shot effects take in turn.
TEST_F(Sfx, LoopsPlayOnlyWithAPosition)
{
    kavec_s at = {0, 0, 1};
    GameSfxLoop(LOOP_ROW, nullptr);
    GameSfxLoop(LOOP_ROW, &at);
    std::vector<ss::command_s> p = plays();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].args[1], 31);
}

// The voices go quiet in groups, each sent on its own.
TEST_F(Sfx, PauseQuietsTheVoicesInGroups)
{
    // With 1 the speech voice is held as well: voice 4 gets pitch 0 ahead of the 24 other pitch
    // commands. It is not among the stops, so its sound can go on later.
    PauseGameAudio(1);
    FlushIOPCommand(0);
    ASSERT_EQ(ss::calls.size(), 6u);
    std::vector<ss::command_s> sent = ss::take();
    std::vector<ss::command_s> stops = ss::of(sent, KASOUND_CMD_STOP), pitches = ss::of(sent, KASOUND_CMD_PITCH);
    EXPECT_EQ(stops.size(), 18u);
    EXPECT_EQ(stops.front().args[0], 6);
    EXPECT_EQ(pitches.size(), 1u + 24u);
    EXPECT_EQ(pitches.front().args, (std::vector<uint16_t>{4, 0}));
    EXPECT_EQ(pitches.back().args, (std::vector<uint16_t>{47, 0}));
    // With 0 the speech voice is left alone, so 24 pitch commands go out instead of 25.
    PauseGameAudio(0);
    FlushIOPCommand(0);
    EXPECT_EQ(ss::of(ss::take(), KASOUND_CMD_PITCH).size(), 24u);
    // Resuming needs a single command, which gives voice 4 its normal pitch of 1882 back.
    ResumeGameAudio();
    FlushIOPCommand(0);
    sent = ss::take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<uint16_t>{4, 1882}));
}

// The music fades at the same speed in seconds at both tick rates.
TEST_F(Sfx, TheAudioUpdateFadesTheMusicOutWhilePausedAndBackIn)
{
    struct rate_s {
        int hz;
        int ticks; // to fade fully
    } rates[] = {{50, 50}, {60, 60}};
    int saved = om_hz;
    for (const rate_s &r : rates) {
        SCOPED_TRACE(r.hz);
        om_hz = r.hz;
        game_music = 0;
        musicvol_mul = 1.0f;
        Paused = 1;
        Cursor.menu = -1;
        cutmovie = -1;
        // Each tick takes 1/hz off the multiplier, so at 50 Hz 48 ticks leave about 0.04. Two more
        // would reach zero; the third makes up for rounding and shows that the value stops at
        // exactly 0.
        for (int i = 0; i < r.ticks - 2; i++)
            GameAudioUpdate();
        EXPECT_GT(musicvol_mul, 0.0f);
        for (int i = 0; i < 3; i++)
            GameAudioUpdate();
        EXPECT_EQ(musicvol_mul, 0.0f);
        FlushIOPCommand(0);
        // Drops the volume commands sent during the fade, so the two read below come from the
        // single tick after unpausing.
        ss::take();
        Paused = 0;
        new_level = -1;
        GameMode = 0;
        GameAudioUpdate();
        FlushIOPCommand(0);
        std::vector<ss::command_s> v = ss::of(ss::take(), KASOUND_CMD_VOLUME);
        ASSERT_EQ(v.size(), 2u);
        // Worked out from the multiplier as it stands after the tick, with the same cut to a whole
        // number.
        int expect = (int)((float)(100 * 7167 / 100) * musicvol_mul);
        EXPECT_EQ(v[0].args, (std::vector<uint16_t>{0, (uint16_t)expect, 0}));
        // The words are voice, left and right: the left stream sounds on the left side alone and
        // the right stream on the right.
        EXPECT_EQ(v[1].args, (std::vector<uint16_t>{1, 0, (uint16_t)expect}));
    }
    om_hz = saved;
    game_music = -1;
}

} // namespace

namespace {

// In a bonus transfer the music dips to silence at its middle; on the sound
// page the options' working values stand in for the game record's.
TEST_F(Sfx, TheMusicDipsAtTheMiddleOfTheBonusTransfer)
{
    // The volume follows the distance from the middle, 5 s, and is full from 1 s away: at 4.5 s it
    // is half, 7167 / 2 = 3583, and at 4.0 s it is back to 7167. Bonus values 1 and 3 dip while 2
    // does not.
    struct row_s {
        int bonus;
        float time; // of a 10 s transfer
        int page;   // the menu open
        int volume;
    } rows[] = {
        {1, 5.0f, -1, 0},    {1, 4.5f, -1, 3583}, {3, 5.5f, -1, 3583}, {1, 4.0f, -1, 7167},
        {1, 3.9f, -1, 7167}, {2, 5.0f, -1, 7167}, {0, 5.0f, 5, 7167 * 40 / 100},
    };
    game_music = 0;
    Paused = 0;
    GameMode = 0;
    new_level = -1;
    cutmovie = -1;
    bonus_duration = 10.0f;
    // The game record and the working values are set apart on purpose: surround 1 against 0, music
    // 100 against 40. The results then show which set was read.
    Game.surround = 1;
    temp_surround = 0;
    temp_music_volume = 40;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.time * 10 + r.bonus);
        Bonus = r.bonus;
        bonus_time = r.time;
        Cursor.menu = (int8_t)r.page;
        // At full level with nothing fading, the dip or the page's setting is all that can lower
        // the volume.
        musicvol_mul = 1.0f;
        GameAudioUpdate();
        FlushIOPCommand(0);
        std::vector<ss::command_s> v = ss::of(ss::take(), KASOUND_CMD_VOLUME);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].args[1], r.volume);
        EXPECT_EQ(v[1].args[2], r.volume);
        EXPECT_EQ(kasound_dpl_enabled, r.page == 5 ? 0 : 1);
    }
    Bonus = 0;
    Cursor.menu = -1;
    game_music = -1;
}

} // namespace

// The fade distance reads whether a chase runs: only chase n (-1 none).
static void sfx_chase(int n)
{
    // Every slot is written, so a chase left running by an earlier case ends here.
    for (int i = 0; i < MAIN_CHASES; i++)
        Chase[i].status = i == n ? CHASE_RUNNING : CHASE_NONE;
}

namespace {

// While paused the music fades out, unless the title movie is on or the
// sound page's music row is selected.
TEST_F(Sfx, TheMusicStaysUpForTheTitleMovieAndTheSoundPagesMusicRow)
{
    // Menu 33 fades the music even when the game is not paused, and the title movie, cut 0,
    // prevents that fade too. On menu 5 it is row 2 that keeps the music up; row 1 lets it fade.
    struct row_s {
        int paused, cut, menu, y;
        bool fades;
    } rows[] = {
        {1, -1, -1, 0, true}, {1, 0, -1, 0, false}, {1, -1, 5, 2, false}, {1, -1, 5, 1, true},
        {0, -1, 33, 0, true}, {0, 0, 33, 0, false}, {0, -1, -1, 0, false},
    };
    int saved = om_hz;
    om_hz = 50;
    game_music = -1;
    GameMode = 0;
    new_level = -1;
    player->obj.mask = nullptr;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.paused * 1000 + r.menu * 10 + r.y + (r.cut == 0 ? 5000 : 0));
        Paused = r.paused;
        cutmovie = r.cut;
        Cursor.menu = (int8_t)r.menu;
        Cursor.y = (int8_t)r.y;
        musicvol_mul = 1.0f;
        GameAudioUpdate();
        // One tick at 50 Hz takes off 1/50, which leaves 0.98.
        EXPECT_FLOAT_EQ(musicvol_mul, r.fades ? 0.98f : 1.0f);
    }
    Paused = 0;
    cutmovie = -1;
    Cursor.menu = -1;
    Cursor.y = 0;
    om_hz = saved;
}

// How far 3D sounds carry, by what the camera follows.
TEST_F(Sfx, TheFadeDistanceFollowsTheLevelAndTheVehicle)
{
    // A running chase gives 50 on level 1. On level 5 the distance is 12.5 on foot; with vehicle 1
    // it depends on the character, 25 for 32 and 83, 100 for 54 and 153, and 12.5 for 7. Vehicle 2
    // gives 25 there but 50 on level 9.
    struct row_s {
        int chase, level, vehicle, character;
        float end;
    } rows[] = {
        {0, 1, 0, 0, 50.0f},    {-1, 23, 0, 0, 50.0f},  {-1, 21, 1, 139, 25.0f}, {-1, 25, 0, 0, 25.0f},
        {-1, 3, 0, 0, 50.0f},   {-1, 9, 2, 0, 50.0f},   {-1, 5, 2, 0, 25.0f},    {-1, 5, 1, 32, 25.0f},
        {-1, 5, 1, 83, 25.0f},  {-1, 5, 1, 54, 100.0f}, {-1, 5, 1, 153, 100.0f}, {-1, 5, 1, 7, 12.5f},
        {-1, 5, 3, 139, 12.5f}, {-1, 5, 0, 0, 12.5f},
    };
    int saved = om_hz;
    om_hz = 50;
    game_music = -1;
    int16_t character = player->obj.character;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.level * 1000 + r.vehicle * 100 + r.character);
        sfx_chase(r.chase);
        Level = r.level;
        // The level is kept both as a number and as a bit, and the two must agree. The 64-bit one
        // keeps the shift valid for levels above 31.
        LBIT = 1ull << r.level;
        VEHICLECONTROL = r.vehicle;
        player->obj.character = (int16_t)r.character;
        kasound_fade_end = 30.0f;
        // The distance moves half a unit a tick, so the longest way, from 30 to 100, takes 140
        // ticks. The other 60 check that it stays on its target.
        for (int i = 0; i < 200; i++)
            GameAudioUpdate();
        EXPECT_FLOAT_EQ(kasound_fade_end, r.end);
    }
    // Half a unit a tick at 50 Hz, five twelfths at 60.
    kasound_fade_end = 5.0f;
    GameAudioUpdate();
    EXPECT_FLOAT_EQ(kasound_fade_end, 5.5f);
    om_hz = 60;
    GameAudioUpdate();
    EXPECT_FLOAT_EQ(kasound_fade_end, 5.5f + 0.4166667f);
    om_hz = saved;
    sfx_chase(-1);
    Level = 0;
    LBIT = 0;
    VEHICLECONTROL = 0;
    player->obj.character = character;
}

} // namespace
