// gamelib/edbits: see edbits.h.
//
// A sound id names a row of the global table (below its count) or of the
// level's table (from there to the total); an id outside both, or one whose
// table is not registered, plays nothing rather than reading past a table.
#include "gamelib/edbits.h"

#include <string.h>

#include "ka3d/kagscn.h"
#include "kasound/kasound.h"

GameSound *edSfxGlobalTab;
GameSound *edSfxLevelTab;
int32_t edSfxGlobalCount;
int32_t edSfxAllCount;
int32_t edbitsSfxVol = EDBITS_SFX_VOLUME;
uint8_t edbits_what_game;
kagscn_s *edbits_base_scene;
uint8_t object_switches[EDBITS_SWITCHES];
int32_t edqseed = EDBITS_QSEED;

void edbitsRegisterSfx(GameSound *global, GameSound *level, int global_count, int total_count)
{
    edSfxGlobalTab = global;
    edSfxLevelTab = level;
    edSfxGlobalCount = global_count;
    edSfxAllCount = total_count;
}

void edbitsRegisterBaseScene(kagscn_s *scene)
{
    edbits_base_scene = scene;
}

void edbitsSetSoundFxVolume(int percent)
{
    edbitsSfxVol = percent;
}

GameSound *edbitsGetSoundName(int id)
{
    if (id < 0)
        return nullptr;
    if (id < edSfxGlobalCount)
        return edSfxGlobalTab ? &edSfxGlobalTab[id] : nullptr;
    if (id < edSfxAllCount)
        return edSfxLevelTab ? &edSfxLevelTab[id - edSfxGlobalCount] : nullptr;
    return nullptr;
}

int edbitsLookupSoundFX(const char *name)
{
    if (edSfxLevelTab)
        for (int i = 0; i < edSfxAllCount - edSfxGlobalCount; i++)
            if (strncmp(name, (const char *)&edSfxLevelTab[i], EDBITS_SOUND_NAME) == 0)
                return edSfxGlobalCount + i;
    if (edSfxGlobalTab)
        for (int i = 0; i < edSfxGlobalCount; i++)
            if (strncmp(name, (const char *)&edSfxGlobalTab[i], EDBITS_SOUND_NAME) == 0)
                return i;
    return -1;
}

static int edbits_row16(const GameSound *row, int offset)
{
    int16_t v;
    memcpy(&v, (const uint8_t *)row + offset, 2);
    return v;
}

// The game's own sound call (edbits_what_game 2) is chosen only by the
// editors' level registration, which this program never makes.
void edbitsSoundPlay__retail(kavec_s *position, int id)
{
    const GameSound *row = edbitsGetSoundName(id);
    if (!row)
        return;
    int volume = edbits_row16(row, EDBITS_ROW_VOLUME) * edbitsSfxVol / 100;
    KaSoundPlay3d(position, id, volume, volume, edbits_row16(row, EDBITS_ROW_PITCH));
}

int edbits_find_special(const kagscn_s *scene, const char *name)
{
    if (!scene || !scene->specials || !name)
        return -1;
    for (int i = 0; i < scene->numspecials; i++) {
        const char *n = scene->specials[i].name;
        if (n && strncmp(n, name, EDBITS_SPECIAL_NAME) == 0)
            return i;
    }
    return -1;
}

int edbitsLookupInstance(const char *name)
{
    return edbits_find_special(edbits_base_scene, name);
}

int edqrand(void)
{
    edqseed = (int32_t)(((uint32_t)edqseed * 9421u + 1u) & 0xFFFFu);
    return edqseed;
}
