// Sound effects.
#include "game/sfx.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/transp.h"
#include "gamelib/edbits.h"
#include "kamath/kavec.h"
#include "kasound/kasound.h"
#include "port/host/om_decomp.h"
#include "port/host/om_hz.h"
#include "port/host/om_sd.h"

// Turns sound ids into calls on the sound unit, for effects, speech, looped sounds and stereo
// music. Ids 0 to 196 pick a row of SfxTabGLOBAL, and ids from 197 up a row of the current level's
// table. InitGlobalSfx comes first, then InitLocalSfx for each level; both fill SfxInfo, so it
// holds the list sent last. A request is dropped while its row's counter runs, and otherwise plays
// and restarts the counter that UpdateGameSfx counts down. Beside this, GameAudioUpdate eases the
// music volume and the 3D carrying distance toward their targets.
kasound_filename_info_s SfxInfo[SFX_LIST + 1];
GameSound *CurSfxTabLocal;
int32_t sfxcount_local;
int32_t gamesfx_edbits;
int32_t testsfx = -1, testglobalsfx = -1, last_testglobalsfx = -1, soundtestcount;

// The level tables. Their rows are the release's, filled from the data
// image; the tables of levels 1 to 33 go by their level's number here.
GameSound SfxTabPELVAINE[7], SfxTabRINDQUAY[5], SfxTabFRONTEND[80], SfxTabCREDITS[2];
GameSound SfxTabSPACE[29], SfxTabSPACEFre[29], SfxTabSPACEGer[29], SfxTabSPACEIta[29], SfxTabSPACESpa[29],
    SfxTabSPACEDut[29];
GameSound SfxTabGAMEOVER[9], SfxTabGAMEOVERFre[9], SfxTabGAMEOVERGer[9], SfxTabGAMEOVERIta[9], SfxTabGAMEOVERSpa[9],
    SfxTabGAMEOVERDut[9];
GameSound SfxTabLevel01[13], SfxTabLevel02[7], SfxTabLevel03[4], SfxTabLevel04[5], SfxTabLevel05[9],
    SfxTabLevel06[6], SfxTabLevel07[7], SfxTabLevel08[7], SfxTabLevel09[7], SfxTabLevel10[4], SfxTabLevel11[5],
    SfxTabLevel12[9], SfxTabLevel13[8], SfxTabLevel14[16], SfxTabLevel15[10], SfxTabLevel16[3], SfxTabLevel17[11],
    SfxTabLevel18[21], SfxTabLevel19[13], SfxTabLevel20[5], SfxTabLevel21[17], SfxTabLevel22[18],
    SfxTabLevel23[11], SfxTabLevel24[8], SfxTabLevel25[7], SfxTabLevel26[22], SfxTabLevel27[3], SfxTabLevel28[3],
    SfxTabLevel29[6], SfxTabLevel30[2], SfxTabLevel31[6], SfxTabLevel32[3], SfxTabLevel33[3];

namespace {

struct level_table_s {
    GameSound *table;
    int count; // 197 + the table's rows
};

// Takes sizeof of the array itself, so T needs a table's name and not a pointer to it.
// SfxTabLevel01 has 13 rows, which gives a count of 210, one past its last id.
#define T(t) {t, SFX_GLOBAL + (int)(sizeof t / sizeof t[0])}
// The place in this list is the progress level's number, as InitLevelSfxTables copies entry l to
// LData[l]. A table moved here changes which level gets it.
const level_table_s level_tables[SFX_LEVELS] = {
    T(SfxTabPELVAINE), T(SfxTabLevel01), T(SfxTabLevel02), T(SfxTabLevel03), T(SfxTabLevel04), T(SfxTabLevel05),
    T(SfxTabLevel06), T(SfxTabLevel07), T(SfxTabLevel08), T(SfxTabLevel09), T(SfxTabLevel10), T(SfxTabLevel11),
    T(SfxTabLevel12), T(SfxTabLevel13), T(SfxTabLevel14), T(SfxTabLevel15), T(SfxTabLevel16), T(SfxTabLevel17),
    T(SfxTabLevel18), T(SfxTabLevel19), T(SfxTabLevel20), T(SfxTabLevel21), T(SfxTabLevel22), T(SfxTabLevel23),
    T(SfxTabLevel24), T(SfxTabLevel25), T(SfxTabLevel26), T(SfxTabLevel27), T(SfxTabLevel28), T(SfxTabLevel29),
    T(SfxTabLevel30), T(SfxTabLevel31), T(SfxTabLevel32), T(SfxTabLevel33), T(SfxTabRINDQUAY),
};

// The special scenes: the outside of level 3 shares its table.
struct special_table_s {
    int level;
    level_table_s t;
};
const special_table_s special_tables[] = {
    {LID_OUTSIDE, T(SfxTabLevel03)}, {LID_HUB, T(SfxTabFRONTEND)},   {LID_GAMEOVER, T(SfxTabGAMEOVER)},
    {LID_SPACE, T(SfxTabSPACE)},     {LID_CREDITS, T(SfxTabCREDITS)},
};
#undef T

// The tables spoken in the game's language, French to Dutch.
struct spoken_s {
    GameSound *english;
    GameSound *language[5];
};
const spoken_s spoken_tables[] = {
    {SfxTabSPACE, {SfxTabSPACEFre, SfxTabSPACEGer, SfxTabSPACEIta, SfxTabSPACESpa, SfxTabSPACEDut}},
    {SfxTabGAMEOVER, {SfxTabGAMEOVERFre, SfxTabGAMEOVERGer, SfxTabGAMEOVERIta, SfxTabGAMEOVERSpa, SfxTabGAMEOVERDut}},
};

// The two sounds that play again while their delay runs when they come
// more than 2 units nearer the camera.
const int near_again[] = {83, 129};
constexpr float NEAR_AGAIN = 2.0f;

// The sound options page and its row that keeps the music up while paused.
enum { SFX_PAGE_SOUND = 5, SFX_PAGE_MUSIC_ROW = 2, SFX_PAGE_MUSIC_FADE = 33 };

GameSound *row_of(int id)
{
    // SFXCOUNT_ALL moves with the loaded level: with 13 local rows the ids end at 209. Id 197 is
    // local row 0.
    if (id < 0 || id >= SFXCOUNT_ALL)
        return nullptr;
    if (id < SFX_GLOBAL)
        return &SfxTabGLOBAL[id];
    return CurSfxTabLocal ? &CurSfxTabLocal[id - SFX_GLOBAL] : nullptr;
}

kavec_s *camera_pos(void) { return &GameCam.pos; }

void reset_overrides(void)
{
    // The overrides are globals read by one request, -1 (0 for gamesfx_edbits) meaning none.
    // Dropped requests clear them too, or the next sound would play with them.
    gamesfx_volume = -1;
    gamesfx_effect_volume = -1;
    gamesfx_pitch = -1;
    gamesfx_channel = -1;
    gamesfx_edbits = 0;
}

// The row as a sample record: its file below the archive's sound folder.
void sample_of(kasound_filename_info_s *s, const GameSound *row)
{
    snprintf(s->name, sizeof s->name, "SFX\\%s.VAG", row->path ? row->path : "");
    s->rate = (int16_t)row->rate;
    s->loop = row->loop;
    s->id = row->id;
}

void end_list(kasound_filename_info_s *s)
{
    memset(s, 0, sizeof *s);
    s->loop = 1;
    s->id = -1;
}

int effects_volume(const GameSound *row)
{
    // Each override replaces one factor, the player's setting or the row's own volume. The setting
    // is a percentage, so 50 with a row volume of 8000 gives 4000.
    int setting = gamesfx_volume != -1 ? gamesfx_volume : Game.sfx_volume;
    int volume = gamesfx_effect_volume != -1 ? gamesfx_effect_volume : row->volume;
    return setting * volume / 100;
}

bool dropped(const GameSound *row) { return row->counter != 0; }

void pad_feel(const GameSound *row)
{
    // Nothing of player is read when PLAYERCOUNT is 0. A nonzero gamesfx_edbits also keeps the pad
    // still, so this must run before reset_overrides clears it.
    if (PLAYERCOUNT == 0 || gamesfx_edbits != 0)
        return;
    if (row->buzz)
        NewBuzz(&player->rumble, row->buzz);
    if (row->rumble)
        NewRumble(&player->rumble, row->rumble);
}

// Moves v toward target by step without passing it.
float approach(float v, float target, float step)
{
    if (v < target)
        return v + step > target ? target : v + step;
    if (v > target)
        return v - step < target ? target : v - step;
    return v;
}

} // namespace

void InitLevelSfxTables(void)
{
    for (int l = 0; l < LDATA_ROWS; l++) {
        LData[l].pSFX = nullptr;
        LData[l].sfx_count = 0;
    }
    for (int l = 0; l < SFX_LEVELS; l++) {
        LData[l].pSFX = level_tables[l].table;
        LData[l].sfx_count = (uint16_t)level_tables[l].count;
    }
    for (const special_table_s &s : special_tables) {
        LData[s.level].pSFX = s.t.table;
        LData[s.level].sfx_count = (uint16_t)s.t.count;
    }
}

void InitGlobalSfx(void)
{
    for (int i = 0; i < SFX_GLOBAL; i++)
        sample_of(&SfxInfo[i], &SfxTabGLOBAL[i]);
    end_list(&SfxInfo[SFX_GLOBAL]);
    KaSoundSetGlobalDat("SFX.DAT");
    KaSoundInit(SfxInfo);
    // Until InitLocalSfx raises this, ids from 197 up find no row.
    SFXCOUNT_ALL = SFX_GLOBAL;
}

void InitLocalSfx(GameSound *table, int count)
{
    if (!table) {
        om_decomp_printf("No local SFX table available!\n");
        return;
    }
    // Languages 1 to 5 pick columns 0 to 4, and another value keeps the English table. Each
    // translation has as many rows as its English table, so count still holds after the swap.
    int language = Game.language;
    for (const spoken_s &s : spoken_tables)
        if (table == s.english && language >= 1 && language <= 5)
            table = s.language[language - 1];
    if (count < SFX_GLOBAL + 1) {
        om_decomp_printf("No local SFX in table!\n");
        return;
    }
    int rows = count - SFX_GLOBAL;
    // Local rows share the 300 records with the 197 global ones and an end record: 197 + 102 + 1 =
    // 300. A count of 299 fits whole, while 300 is cut from 103 rows to 102.
    if (count >= SFX_LIST) {
        om_decomp_printf("SFX table not large enough for all local SFX...\n");
        rows = SFX_LOCAL_MAX;
    }
    for (int i = 0; i < rows; i++)
        sample_of(&SfxInfo[i], &table[i]);
    end_list(&SfxInfo[rows]);
    KaSoundLocalSet(SfxInfo, rows, SFX_GLOBAL);
    CurSfxTabLocal = table;
    sfxcount_local = rows;
    SFXCOUNT_ALL = SFX_GLOBAL + rows;
    // Counters live in the table and outlast the level, so without this a sound played just before
    // leaving could be dropped on return.
    for (int i = 0; i < rows; i++)
        table[i].counter = 0;
}

void GameSfx(int id, kavec_s *position)
{
    GameSound *row = row_of(id);
    if (!row) {
        reset_overrides();
        return;
    }
    if (dropped(row)) {
        bool again = false;
        for (int n : near_again)
            if (id == n && position) {
                kavec_s d;
                // Both distances are taken from where the camera is now, to the new position and
                // to where the sound last played. From 10 units down to 7 it plays again; from 10
                // to 8.5 it stays dropped.
                float now = KaVecDist(camera_pos(), position, &d), before = KaVecDist(camera_pos(), &row->last, &d);
                again = before - now > NEAR_AGAIN;
            }
        if (!again) {
            reset_overrides();
            return;
        }
    }
    // Music rows follow the music setting and ignore the volume overrides; effects and speech go
    // by the sound setting.
    int volume = row->kind == SFX_KIND_MUSIC ? row->volume * Game.music_volume / 100 : effects_volume(row);
    int pitch = gamesfx_pitch != -1 ? gamesfx_pitch : row->pitch;
    if (position)
        KaSoundPlay3d(position, id, volume, volume, pitch);
    else if (gamesfx_channel != -1)
        KaSoundPlayChan(id, volume, volume, pitch, gamesfx_channel);
    else
        KaSoundPlay(id, volume, volume, pitch);
    pad_feel(row);
    row->counter = row->delay;
    row->last = position ? *position : *camera_pos();
    reset_overrides();
}

void GameSfxLoop(int id, kavec_s *position)
{
    GameSound *row = row_of(id);
    if (!row || dropped(row)) {
        reset_overrides();
        return;
    }
    int volume = effects_volume(row);
    int pitch = gamesfx_pitch != -1 ? gamesfx_pitch : row->pitch;
    if (position)
        KaSoundPlay3dLoopSfx(position, id, volume, volume, pitch);
    pad_feel(row);
    row->counter = row->delay;
    reset_overrides();
}

// The pair is the row and the one after it; the last row has none.
void GameMusic(int track, int alt)
{
    GameSound *row = row_of(track);
    if (!row || track >= SFXCOUNT_ALL - 1)
        return;
    // Music rows start from the fixed level 7167, the base GameAudioUpdate also uses, and not from
    // their own volume. A setting of 50 gives 3583.
    int volume = row->kind == SFX_KIND_MUSIC ? SFX_MUSIC_VOLUME * Game.music_volume / 100
                                             : row->volume * Game.sfx_volume / 100;
    if (alt) {
        KaSoundStopStream(2);
        KaSoundStopStream(3);
        KaSoundPlayStereo2(track, track + 1, volume, volume, row->pitch);
    } else {
        KaSoundStopStream(0);
        KaSoundStopStream(1);
        KaSoundPlayStereo(track, track + 1, volume, volume, row->pitch);
    }
    KaSoundUpdate();
    game_music = track;
}

void UpdateGameSfx(void)
{
    // The zero test matters: the counter is an unsigned byte, and a decrement from 0 would wrap to
    // 255 and block the row again.
    for (int i = 0; i < SFX_GLOBAL; i++)
        if (SfxTabGLOBAL[i].counter)
            SfxTabGLOBAL[i].counter--;
    if (CurSfxTabLocal)
        for (int i = 0; i < SFXCOUNT_ALL - SFX_GLOBAL; i++)
            if (CurSfxTabLocal[i].counter)
                CurSfxTabLocal[i].counter--;
}

void ResetGameSfx(void)
{
    for (int i = 0; i < SFX_GLOBAL; i++)
        SfxTabGLOBAL[i].counter = 0;
    if (CurSfxTabLocal)
        for (int i = 0; i < SFXCOUNT_ALL - SFX_GLOBAL; i++)
            CurSfxTabLocal[i].counter = 0;
}

// The voices go quiet in groups, each sent on its own, so that the packet
// never fills.
void PauseGameAudio(int flag)
{
    // Speech is silenced only when flag is set. ResumeGameAudio restores its pitch to 1882, which
    // at 4096 for 48 kHz is about 22050 Hz.
    if (flag)
        KaSoundSetChannelPitch(SFX_SPEECH_VOICE, 0, 0);
    struct group_s {
        int first, last;
        bool stop; // key off; else pitch 0
    };
    // Voices 6 to 23 are stopped outright, while 24 to 47 are only held at pitch 0. Voices 0 to 5
    // are in no group, so the music channels 0 and 1 are left alone.
    static const group_s groups[] = {{6, 7, true},    {8, 15, true},   {16, 23, true},
                                     {24, 31, false}, {32, 39, false}, {40, 47, false}};
    const int n = (int)(sizeof groups / sizeof groups[0]);
    for (int g = 0; g < n; g++) {
        for (int v = groups[g].first; v <= groups[g].last; v++)
            if (groups[g].stop)
                SOUND_StopSound(v);
            else
                KaSoundSetChannelPitch(v, 0, 0);
        if (g < n - 1)
            KaSoundUpdate();
    }
}

// Looping sounds come back with the game's next refresh.
void ResumeGameAudio(void) { KaSoundSetChannelPitch(SFX_SPEECH_VOICE, SFX_SPEECH_PITCH, 0); }

namespace {

bool music_fades(void)
{
    const MaskInfo *mask = player ? player->obj.mask : nullptr;
    bool quiet = Paused || (mask && mask->count > 2) || GameMode == 1 || new_level != -1 ||
                 Cursor.menu == SFX_PAGE_MUSIC_FADE;
    // This outranks the reasons to go quiet: on the sound page's music row the music stays up
    // while paused, so the level being set can be heard.
    bool kept = cutmovie == 0 || (Paused && Cursor.menu == SFX_PAGE_SOUND && Cursor.y == SFX_PAGE_MUSIC_ROW);
    return quiet && !kept;
}

// How far 3D sounds carry: farther where the camera stands back.
float fade_distance(void)
{
    if (ChaseActive() != -1 || Level == 23)
        return 50.0f;
    // The shift comes before the mask, so 0x3E0, which is bits 5 to 9, tests bits 21 to 25 of
    // LBIT.
    if ((LBIT >> 16 & 0x3E0) != 0)
        return 25.0f;
    if (Level == 3 || Level == 9)
        return 50.0f;
    if (VEHICLECONTROL == 2)
        return 25.0f;
    if (VEHICLECONTROL == 1 && player) {
        switch (player->obj.character) {
        case 32:
        case 83:
            return 25.0f;
        case 54:
        case 129:
        case 139:
        case 153:
            return 100.0f;
        default:
            break;
        }
    }
    return 12.5f;
}

} // namespace

void GameAudioUpdate(void)
{
    bool sixty = om_hz == 60;
    // One step per call gives a full fade in one second at either rate: 60 steps of 1/60 or 50 of
    // 0.02.
    musicvol_mul = approach(musicvol_mul, music_fades() ? 0.0f : 1.0f, sixty ? 1.0f / 60.0f : 0.02f);
    bool sound_page = Cursor.menu == SFX_PAGE_SOUND;
    if (game_music != -1) {
        int setting = sound_page ? temp_music_volume : Game.music_volume;
        int volume = (int)((float)(setting * SFX_MUSIC_VOLUME / 100) * musicvol_mul);
        if (Bonus == 1 || Bonus == 3) {
            // The music dips to silence at the middle of the bonus transfer.
            float x = fabsf(om_sd_to_f32(om_sd_sub((double)bonus_duration / 2.0, (double)bonus_time)));
            // Close to the midpoint x scales the volume: a duration of 4 and a time of 1.5 give x
            // 0.5, half the volume. The other factor falls as Paused rises, to half at 15 of 30
            // ticks.
            if (x < 1.0f) {
                int ticks = sixty ? 30 : 25;
                volume = (int)((float)volume * ((float)(ticks - Paused) / (float)ticks) * x);
            }
        }
        SOUND_SetChannelVolume(0, volume, 0);
        SOUND_SetChannelVolume(1, 0, volume);
    }
    kasound_dpl_enabled = sound_page ? temp_surround : Game.surround;
    // Moves 25 units a second at either rate, so going from 12.5 to 50 takes 1.5 seconds instead
    // of jumping.
    kasound_fade_end = approach(kasound_fade_end, fade_distance(), sixty ? 0.4166667f : 0.5f);
    if (testsfx != -1) {
        GameSfx(testsfx + 199, nullptr);
        testsfx = -1;
    }
    if (testglobalsfx != -1) {
        GameSfx(testglobalsfx, nullptr);
        last_testglobalsfx = testglobalsfx;
        testglobalsfx = -1;
    }
    edbitsSetSoundFxVolume(Game.sfx_volume);
}
