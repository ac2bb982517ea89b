// Shared asset instances: a scene, animation or shadow file named by several
// characters or users is loaded once per level. A load by name finds the
// object already loaded under that name (letter case aside) and counts one
// more user; a destroy counts one less and frees the object with its last
// user.
#include "game/inst.h"

#include <string.h>

#include "game/bgload.h"
#include "game/listman.h"
#include "game/main.h"
#include "game/shadcom.h"
#include "ka3d/kaanim.h"
#include "ka3d/kascene.h"
#include "kacore/kafile.h"

kalst_s *sceneinst_pool;
kalst_s *animdatainst_pool;
kalst_s *shaddatainst_pool;

namespace {

enum { SCENE_ENTRIES = 16, ANIM_ENTRIES = 192, SHAD_ENTRIES = 128 };

bool same_name(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// A path that does not fit an entry's name is refused: kept cut short, it
// could later match another file's path.
bool fits(const char *path) { return path && strlen(path) < INST_NAME; }

inst_s *find_name(kalst_s *pool, const char *path)
{
    for (inst_s *e = (inst_s *)KaLstGetNext(pool, nullptr); e; e = (inst_s *)KaLstGetNext(pool, e))
        if (same_name(e->name, path))
            return e;
    return nullptr;
}

inst_s *find_object(kalst_s *pool, const void *object)
{
    if (!pool || !object)
        return nullptr;
    for (inst_s *e = (inst_s *)KaLstGetNext(pool, nullptr); e; e = (inst_s *)KaLstGetNext(pool, e))
        if (e->object == object)
            return e;
    return nullptr;
}

// The load shared by the three kinds: an entry of the same name, else a
// free entry filled by the loader; null when the pool is full or the load
// fails (the entry goes back).
void *load(kalst_s *pool, const char *path, void *(*loader)(const char *path))
{
    if (!pool || !fits(path))
        return nullptr;
    if (inst_s *e = find_name(pool, path)) {
        e->users++;
        return e->object;
    }
    inst_s *e = (inst_s *)KaLstAlloc(pool);
    if (!e)
        return nullptr;
    void *object = loader(path);
    if (!object) {
        KaLstFree(e);
        return nullptr;
    }
    e->object = object;
    memcpy(e->name, path, strlen(path) + 1);
    e->users = 1;
    return object;
}

void *load_scene(const char *path) { return KaSceneLoad(path); }
// A character's list may name an animation the disc does not hold: that
// action stays empty. The engine's loader stops the game on a file it cannot
// read, so the file must be there before it is asked.
void *load_anim(const char *path)
{
    if (KaFileSize(path) <= 0)
        return nullptr;
    return KaAnimDataLoadBuff(path, &superbuffer_ptr, superbuffer_end);
}
void *load_shad(const char *path)
{
    return ShadDataLoad(path, &superbuffer_ptr, superbuffer_end);
}

// One user less; true when that was the last (the entry is freed).
bool release(inst_s *e)
{
    if (!e || --e->users > 0)
        return false;
    KaLstFree(e);
    return true;
}

} // namespace

// The game's start runs this once; the level load also runs it after each
// level's InstClose. Over pools that still live it changes nothing, so no
// pool and none of its objects is lost.
void InstInit(void)
{
    if (!sceneinst_pool)
        sceneinst_pool = KaLstCreate(SCENE_ENTRIES, sizeof(inst_s));
    if (!animdatainst_pool)
        animdatainst_pool = KaLstCreate(ANIM_ENTRIES, sizeof(inst_s));
    if (!shaddatainst_pool)
        shaddatainst_pool = KaLstCreate(SHAD_ENTRIES, sizeof(inst_s));
}

kascene_s *InstSceneLoad(const char *path) { return (kascene_s *)load(sceneinst_pool, path, load_scene); }

void InstSceneDestroy(kascene_s *scene)
{
    inst_s *e = find_object(sceneinst_pool, scene);
    if (e && e->users == 1)
        KaSceneDestroy(scene);
    release(e);
}

kaanimdata_s *InstAnimDataLoad(const char *path)
{
    return (kaanimdata_s *)load(animdatainst_pool, path, load_anim);
}

// The data lives in the level's load buffer: only its entry is freed.
void InstAnimDataDestroy(kaanimdata_s *data) { release(find_object(animdatainst_pool, data)); }

shaddata_s *InstShadDataLoad(const char *path)
{
    if (!shaddatainst_pool || !fits(path))
        return nullptr;
    if (inst_s *e = find_name(shaddatainst_pool, path)) {
        e->users++;
        return (shaddata_s *)e->object;
    }
    if (KaFileSize(path) <= 0)
        return nullptr;
    return (shaddata_s *)load(shaddatainst_pool, path, load_shad);
}

void InstShadDataDestroy(shaddata_s *data)
{
    inst_s *e = find_object(shaddatainst_pool, data);
    if (e && e->users == 1)
        ShadDataDestroy(data);
    release(e);
}

void InstClose(void)
{
    if (shaddatainst_pool) {
        for (inst_s *e = (inst_s *)KaLstGetNext(shaddatainst_pool, nullptr); e;
             e = (inst_s *)KaLstGetNext(shaddatainst_pool, e))
            ShadDataDestroy((shaddata_s *)e->object);
        KaLstDestroy(shaddatainst_pool);
        shaddatainst_pool = nullptr;
    }
    if (animdatainst_pool) {
        KaLstDestroy(animdatainst_pool);
        animdatainst_pool = nullptr;
    }
    if (sceneinst_pool) {
        for (inst_s *e = (inst_s *)KaLstGetNext(sceneinst_pool, nullptr); e;
             e = (inst_s *)KaLstGetNext(sceneinst_pool, e))
            KaSceneDestroy((kascene_s *)e->object);
        KaLstDestroy(sceneinst_pool);
        sceneinst_pool = nullptr;
    }
}
