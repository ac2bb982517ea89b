// Game cutscenes and cached scenes.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "game/vehicle.h"

struct csc_s {
    void *obj;  // 0
    char *path; // 4 (host 8)
    char *name; // 8 (host 16)
};
OM_LAYOUT(struct csc_s, 12, 4, 24, 8);

struct csccache_s {
    char *path; // 0
    void *obj;  // 4 (host 8)
};
OM_LAYOUT(struct csccache_s, 8, 4, 16, 8);

struct cutscenedesc_s {
    char *gscname;    // 0: null ends a table
    char *cutname;    // 4 (host 8)
    int32_t audio;    // 8 (host 16): the sound started with the part, -1 none
    int32_t debgroup; // 12 (host 20): the particle render group while it plays, -1 none
};
OM_LAYOUT(struct cutscenedesc_s, 16, 4, 24, 8);

struct scenecache_s {
    char *path;  // 0
    void *scene; // 4 (host 8)
};
OM_LAYOUT(struct scenecache_s, 8, 4, 16, 8);

// A story cut's script row: a character at a place doing an action, with
// the voice line it starts (-1 none). A character of -1 ends a script.
struct gamecutanim_s {
    int16_t character; // 0
    int16_t action;    // 2
    int16_t sfx;       // 4
    int8_t position;   // 6
    int8_t raw7;       // 7
};
OM_LAYOUT(struct gamecutanim_s, 8, 2, 8, 2);

struct gamecuttab_s {
    SPACEANIM *playlist;           // 0: the space level's characters and their animations, or none
    struct gamecutanim_s *script;  // 4 (host 8)
};
OM_LAYOUT(struct gamecuttab_s, 8, 4, 16, 8);

struct kagscn_s;
struct kavec_s;
struct gtimer_s;
struct KAGCUTSCENE_s;
struct instKAGCUTSCENE_s;
struct instKAGCUTCHAR_s;
struct KAGCUTCHAR_s;
struct KAGCUTLOCFNDATA_s;

// Called by the game's main loop.
void InitCutScenes(void);
void PlayCutMovie(int movie);
void UpdateCutMovie(void);
void DrawCutMovie(void);
void CloseCutMovie(int flag);
void NewCut(int cut);
void UpdateGameCut(void);
void DrawGameCut(void);
void GetSpaceCut(int level_left, int target);

// The cut movie to play before the next level starts (-1 none, 0 the
// opening movie), and the movie's hold flag that the game-state trace
// watches.
extern int32_t cutmovie;
extern int32_t cutmovie_hold;

// Called by the level load and the loading screens.
int LoadCutMovie(int id);
int LoadCutComponents(struct cutscenedesc_s *parts, struct csc_s *chars);
void LoadCutSceneCharacters(struct csc_s *chars);
void StartCutMovie__retail(void);
void StartCutMovie(void);
void SetCutMovieRate__retail(void);
void SetCutMovieRate(void);
void InitGameCut(void);
void NewGameCutAnim(void);
void GetSpaceCut__retail(int level_left, int target);
void SetCutSceneLights(void);

// The cutscene system's callbacks: characters found at fix-up and drawn,
// and the end of a part.
void AppCutSceneFindCharacters(struct KAGCUTSCENE_s *def);
void AppCutSceneCharacterRender__retail(struct instKAGCUTSCENE_s *inst, struct KAGCUTSCENE_s *def,
                                        struct instKAGCUTCHAR_s *slot, struct KAGCUTCHAR_s *chardef, float time);
void AppCutSceneCharacterRender(struct instKAGCUTSCENE_s *inst, struct KAGCUTSCENE_s *def,
                                struct instKAGCUTCHAR_s *slot, struct KAGCUTCHAR_s *chardef, float time);
void CutSceneNextFunction(struct instKAGCUTSCENE_s *inst);
void CutSceneNextLogoFunction(struct instKAGCUTSCENE_s *inst);
void CutSceneEndFunction(struct instKAGCUTSCENE_s *inst);
// The functions a cutscene's locators may call by name ("FadeOut").
extern struct KAGCUTLOCFNDATA_s cutscene_locatorfns[];

// The movie's state: the part playing and each part's scene, definition,
// instance, sound and particle group; the movie after this one, whether the
// logos were played, and a rate that overrides the computed one.
enum { CUT_SLOTS = 32 };
extern int32_t cutworldix;
extern struct kagscn_s *world_scene[CUT_SLOTS];
extern struct KAGCUTSCENE_s *CutScene[CUT_SLOTS];
extern struct instKAGCUTSCENE_s *CutInst[CUT_SLOTS];
extern int32_t CutAudio[CUT_SLOTS];
extern int32_t cutdebgroups[CUT_SLOTS];
extern struct csc_s *CutChar;
extern int32_t ghg_inst_count; // models loaded for the movie, one a path
extern int32_t next_cut_movie;
extern int32_t logos_played;
extern float cutratefrig;
extern float TITLESTARTTIME;
extern float TITLEFPS;

// Story cuts: the cut playing (-1 none), its timer, script row and state,
// and the level to load after a space cut.
extern int32_t gamecut;
// The hero's place and heading in the front end's game mode 1.
extern kavec_s cutpos_TARKO;
// The fixed camera points of the space cut and of the front end.
extern kavec_s campos_SPACE, cutcampos_FRONTEND, cutcamlook_FRONTEND;
extern int32_t cutang_TARKO;
extern struct gtimer_s CutTimer;
extern struct gamecutanim_s *pCutAnim;
extern struct gamecuttab_s SpaceGameCutTab[26];
extern int32_t gamecut_hold;
extern int32_t gamecut_sfx;
extern int32_t gamecut_finished;
extern int32_t gamecut_start;
extern int32_t gamecut_newlevel;
extern int32_t gamecut_hack;

// The lights of the movie part playing: ambient, three colours and three
// directions (unit length, or zero for a light of colour zero).
extern struct kavec_s cutambcol;
extern struct kavec_s cutdircol[3];
extern struct kavec_s cutdir[3];
