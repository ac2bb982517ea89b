// Shared scene, animation and shadow instances.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kalst_s;
struct kascene_s;
struct kaanimdata_s;
struct shaddata_s;

// An entry of the instance pools: the loaded object, the path it was loaded
// from and the loads not yet destroyed.
enum { INST_NAME = 256 };
struct inst_s {
    void *object;          // 0
    char name[INST_NAME];  // 4 (host 8)
    int32_t users;         // 260 (host 264)
};
OM_LAYOUT(struct inst_s, 264, 4, 272, 8);

extern struct kalst_s *sceneinst_pool;
extern struct kalst_s *animdatainst_pool;
extern struct kalst_s *shaddatainst_pool;

// Called by the game's main loop.
void InstInit(void);
void InstClose(void);

// Loads by path, or finds what is loaded under it in any letter case: null
// when the path has 256 characters or more, the pool is full or the load
// fails (and, for shadow data, when the file is empty or missing).
struct kascene_s *InstSceneLoad(const char *path);
void InstSceneDestroy(struct kascene_s *scene);
struct kaanimdata_s *InstAnimDataLoad(const char *path);
void InstAnimDataDestroy(struct kaanimdata_s *data);
struct shaddata_s *InstShadDataLoad(const char *path);
void InstShadDataDestroy(struct shaddata_s *data);
