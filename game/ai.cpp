// The AI types, the level's AI instances and their file, and the command
// script interpreter that drives every AI creature. Three scripts and the
// level-25 fight's two are compiled in; the types whose scripts only the
// retail data holds have none until that data is converted, and a creature
// of such a type stands still. The boss fights' callbacks close the file.
#include "game/ai.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "game/camera.h"
#include "game/crate.h"
#include "port/gameplay/game/om_hooks.h"
#include "ka3d/kaanim.h"
#include "game/bgload.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/deb3.h"
#include "game/game_deb.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/move.h"
#include "game/sfx.h"
#include "game/spline.h"
#include "game/transp.h"
#include "ka3d/kalight.h"
#include "game/vehicle.h"
#include "gamelib/debris.h"
#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kacore/kafile.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"

// Float literals, not doubles converted: the unit is built with
// -frounding-math, under which a converted constant is not folded.
#define R(op, i, f) {op, (intptr_t)(i), f}

// Walks once from point 0 to point 1 and dies.
struct creatcmd_s CMD_SEAL[CMD_SEAL_ROWS] = {
    R(AI_INIT, 0, 0.0f), R(AI_POS_POINT, 0, 0.0f), R(AI_FACE_POINT, 1, 0.0f), R(AI_ANIM_START, 116, 0.0f),
    R(AI_HARM_SET, 1, 0.0f), R(AI_HURTBY_SET, 510, 0.0f), R(AI_MOVEFLAGS_SET, 1, 0.0f), R(AI_GROUNDFLAGS_SET, 3, 0.0f),
    R(AI_TARGET_POINT, 1, 0.0f), R(AI_DURATION_DISTANCE, 0, 0.75f), R(AI_RUN, 0, 0.0f), R(AI_DIE, 7, 0.0f),
    R(AI_END, 0, 0.0f),
};

// Circles its point forever, bobbing.
struct creatcmd_s CMD_BAT[CMD_BAT_ROWS] = {
    R(AI_INIT, 0, 0.0f), R(AI_CIRCLE_RANDOM, 0, 0.0f), R(AI_POS_POINT, 0, 0.0f), R(AI_TARGET_POINT, 0, 0.0f),
    R(AI_ANIM_START, 29, 0.0f), R(AI_HARM_SET, 1, 0.0f), R(AI_HURTBY_SET, 510, 0.0f), R(AI_REVERSE_RANDOM, 2, 0.0f),
    R(AI_TURNSPEED_SET, 436, 0.0f), R(AI_RADIUS_SET, 0, 0.5f), R(AI_BOB_SET, 4096, 0.15f),
    R(AI_MOVEFLAGS_SET, 770, 0.0f), R(AI_TURNFLAGS_SET, 0, 0.0f), R(AI_GROUNDFLAGS_SET, 1, 0.0f),
    R(AI_DURATION_FOREVER, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_END, 0, 0.0f),
};

// Idles; when the player moves sideways along its line it follows him
// sideways until level again.
struct creatcmd_s CMD_CRAB[CMD_CRAB_ROWS] = {
    R(AI_INIT, 0, 0.0f), R(AI_BODYFLAGS_SET, 32768, 0.0f), R(AI_POS_POINT, 0, 0.0f), R(AI_FACE_POINT, 1, 0.0f),
    R(AI_YAW_ADD, 16384, 0.0f), R(AI_POINT_SET, 0, 0.0f), R(AI_POINT2_SET, 1, 0.0f), R(AI_POS_LINE_RATIO, 0, 0.5f),
    R(AI_GROUND_PROBE, 0, 0.0f), R(AI_TILT_GROUND, 0, 0.0f), R(AI_POS_GROUND, 0, 0.0f), R(AI_ANIM_START, 0, 0.0f),
    R(AI_SPEED_SET, 0, 1.0f), R(AI_HARM_SET, 1, 0.0f), R(AI_HURTBY_SET, 510, 0.0f), R(AI_TURNFLAGS_SET, 0, 0.0f),
    R(AI_LABEL, 97, 0.0f), R(AI_ANIM_SET, 0, 0.0f), R(AI_DURATION_ANIM, 0, 0.0f), R(AI_MOVEFLAGS_SET, 0, 0.0f),
    R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_IF, 5, 0.25f), R(AI_THEN_GOTO, 109, 0.25f),
    R(AI_ANIM_SET, 34, 0.0f), R(AI_DURATION_RANDOM, 0, 2.0f), R(AI_DURATION_ADD, 0, 1.0f), R(AI_WATCH0, 3, 0.25f),
    R(AI_WATCH0_JUMP, 109, 0.0f), R(AI_MOVEFLAGS_SET, 0, 0.0f), R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_RUN, 0, 0.0f),
    R(AI_GOTO, 97, 0.0f), R(AI_LABEL, 109, 0.0f), R(AI_ANIM_SET, 34, 0.0f), R(AI_DURATION_FOREVER, 0, 0.0f),
    R(AI_MOVEFLAGS_SET, 4, 0.0f), R(AI_GROUNDFLAGS_SET, 3, 0.0f), R(AI_WATCH0, 2, 0.05f), R(AI_WATCH0_JUMP, 97, 0.0f),
    R(AI_RUN, 0, 0.0f), R(AI_END, 0, 0.0f),
};
#undef R

// These tables start as all zeros and are filled from converted data. Each length has to equal the
// count given for the same table in AIScripts, because MoveCreature__retail reads row count - 1
// and looks for AI_END there. A table that is still zero fails that test and its creature stands
// still.
struct creatcmd_s CMD_PENGUINP[51];
struct creatcmd_s CMD_PARROT[51];
struct creatcmd_s CMD_NARWHAL[21];
struct creatcmd_s CMD_MONKEYBANANA[43];
struct creatcmd_s CMD_KNIGHT[74];
struct creatcmd_s CMD_WIZARD[55];
struct creatcmd_s CMD_KOICARP[24];
struct creatcmd_s CMD_TURTLE[34];
struct creatcmd_s CMD_NINJASTALK[36];
struct creatcmd_s CMD_NINJASWORD[78];
struct creatcmd_s CMD_GONGBONGER[29];
struct creatcmd_s CMD_FLAMINGO[26];
struct creatcmd_s CMD_ZARN[28];
struct creatcmd_s CMD_YASHIR[19];
struct creatcmd_s CMD_SKORVANTAFLAME[21];
struct creatcmd_s CMD_SKORVANTAFIRE[21];
struct creatcmd_s CMD_GORILLA[21];
struct creatcmd_s CMD_MAMMOTH[19];
struct creatcmd_s CMD_VURG[40];
struct creatcmd_s CMD_LIZARD[63];
struct creatcmd_s CMD_LIZARDAB[72];
struct creatcmd_s CMD_RICKSHAW[24];
struct creatcmd_s CMD_TUNA[15];
struct creatcmd_s CMD_WHEELA[28];
struct creatcmd_s CMD_CACTUS[26];
struct creatcmd_s CMD_SCORPION[27];
struct creatcmd_s CMD_ROOFSCORPION[26];
struct creatcmd_s CMD_SHARK[22];
struct creatcmd_s CMD_DEEPSEASHARK[15];
struct creatcmd_s CMD_DROID1[21];
struct creatcmd_s CMD_DROID2[23];
struct creatcmd_s CMD_DROID3[32];
struct creatcmd_s CMD_DROID4[24];
struct creatcmd_s CMD_DONKEY[27];
struct creatcmd_s CMD_DIVER[18];
struct creatcmd_s CMD_DYNO[20];
struct creatcmd_s CMD_EEL[15];
struct creatcmd_s CMD_FISHSWIM[23];
struct creatcmd_s CMD_VULTURE[30];
struct creatcmd_s CMD_JELLYFISH[22];
struct creatcmd_s CMD_WETJELLYFISH[16];
struct creatcmd_s CMD_PYGMY[19];
struct creatcmd_s CMD_OCTOPUS[19];
struct creatcmd_s CMD_TENTACLE[19];
struct creatcmd_s CMD_POLARGUARD[11];
struct creatcmd_s CMD_SKIER[42];
struct creatcmd_s CMD_MINE[11];
struct creatcmd_s CMD_FALLINGMINE[22];
struct creatcmd_s CMD_HARPOONIST[26];
struct creatcmd_s CMD_BIGPENGUINP[50];
struct creatcmd_s CMD_LABGUYSHIELD[71];
struct creatcmd_s CMD_LABGUYPOTION[13];
struct creatcmd_s CMD_IDLELABGUY[13];
struct creatcmd_s CMD_STAMPEDER[11];
struct creatcmd_s CMD_FISHY[8];
struct creatcmd_s CMD_MOUSE[32];
struct creatcmd_s CMD_ROBIN[10];
struct creatcmd_s CMD_STARFISH[11];
struct creatcmd_s CMD_DRAGONFLY[15];
struct creatcmd_s CMD_SNOWHOG[11];
struct creatcmd_s CMD_BIRD[33];
struct creatcmd_s CMD_BUTTERFLY[30];
struct creatcmd_s CMD_BEE[10];
struct creatcmd_s CMD_CLAM[11];
struct creatcmd_s CMD_CRYSTAL[16];
struct creatcmd_s CMD_FLYINGCRYSTAL[14];
struct creatcmd_s CMD_CLOCK[16];
struct creatcmd_s CMD_FLYINGCLOCK[14];
struct creatcmd_s CMD_CRATEGEM[27];
struct creatcmd_s CMD_FLYINGCRATEGEM[25];
struct creatcmd_s CMD_GEM[16];
struct creatcmd_s CMD_FLYINGGEM[14];
struct creatcmd_s CMD_ICON[16];
struct creatcmd_s CMD_PEMI[13];
struct creatcmd_s CMD_PROBE[16];
struct creatcmd_s CMD_FLYINGPROBE[14];
struct creatcmd_s CMD_EARTHVOSTIG[27];
struct creatcmd_s CMD_KWYLLVOSTIG[21];
struct creatcmd_s CMD_WATERVOSTIG[214];
struct creatcmd_s CMD_SPACEXOLMO[10];
struct creatcmd_s CMD_SPACELUBB[10];
struct creatcmd_s CMD_SPACEFESK[10];
struct creatcmd_s CMD_SPACEQUOV[10];

// Ties each script's rows to its length and a printable name. The interpreter uses it to tell
// whether a script has been filled and to name the script in its fatal message. Several AI types
// may share one script, so a script needs one entry here however many rows of AIType point at it.
const aiscript_s AIScripts[AI_SCRIPTS] = {
    {CMD_PENGUINP, 51, "CMD_PENGUINP"},
    {CMD_CRAB, 42, "CMD_CRAB"},
    {CMD_SEAL, 13, "CMD_SEAL"},
    {CMD_PARROT, 51, "CMD_PARROT"},
    {CMD_NARWHAL, 21, "CMD_NARWHAL"},
    {CMD_MONKEYBANANA, 43, "CMD_MONKEYBANANA"},
    {CMD_KNIGHT, 74, "CMD_KNIGHT"},
    {CMD_WIZARD, 55, "CMD_WIZARD"},
    {CMD_KOICARP, 24, "CMD_KOICARP"},
    {CMD_TURTLE, 34, "CMD_TURTLE"},
    {CMD_NINJASTALK, 36, "CMD_NINJASTALK"},
    {CMD_NINJASWORD, 78, "CMD_NINJASWORD"},
    {CMD_BAT, 17, "CMD_BAT"},
    {CMD_GONGBONGER, 29, "CMD_GONGBONGER"},
    {CMD_FLAMINGO, 26, "CMD_FLAMINGO"},
    {CMD_ZARN, 28, "CMD_ZARN"},
    {CMD_YASHIR, 19, "CMD_YASHIR"},
    {CMD_SKORVANTAFLAME, 21, "CMD_SKORVANTAFLAME"},
    {CMD_SKORVANTAFIRE, 21, "CMD_SKORVANTAFIRE"},
    {CMD_GORILLA, 21, "CMD_GORILLA"},
    {CMD_MAMMOTH, 19, "CMD_MAMMOTH"},
    {CMD_VURG, 40, "CMD_VURG"},
    {CMD_LIZARD, 63, "CMD_LIZARD"},
    {CMD_LIZARDAB, 72, "CMD_LIZARDAB"},
    {CMD_RICKSHAW, 24, "CMD_RICKSHAW"},
    {CMD_TUNA, 15, "CMD_TUNA"},
    {CMD_WHEELA, 28, "CMD_WHEELA"},
    {CMD_CACTUS, 26, "CMD_CACTUS"},
    {CMD_SCORPION, 27, "CMD_SCORPION"},
    {CMD_ROOFSCORPION, 26, "CMD_ROOFSCORPION"},
    {CMD_SHARK, 22, "CMD_SHARK"},
    {CMD_DEEPSEASHARK, 15, "CMD_DEEPSEASHARK"},
    {CMD_DROID1, 21, "CMD_DROID1"},
    {CMD_DROID2, 23, "CMD_DROID2"},
    {CMD_DROID3, 32, "CMD_DROID3"},
    {CMD_DROID4, 24, "CMD_DROID4"},
    {CMD_DONKEY, 27, "CMD_DONKEY"},
    {CMD_DIVER, 18, "CMD_DIVER"},
    {CMD_DYNO, 20, "CMD_DYNO"},
    {CMD_EEL, 15, "CMD_EEL"},
    {CMD_FISHSWIM, 23, "CMD_FISHSWIM"},
    {CMD_VULTURE, 30, "CMD_VULTURE"},
    {CMD_JELLYFISH, 22, "CMD_JELLYFISH"},
    {CMD_WETJELLYFISH, 16, "CMD_WETJELLYFISH"},
    {CMD_PYGMY, 19, "CMD_PYGMY"},
    {CMD_OCTOPUS, 19, "CMD_OCTOPUS"},
    {CMD_TENTACLE, 19, "CMD_TENTACLE"},
    {CMD_POLARGUARD, 11, "CMD_POLARGUARD"},
    {CMD_SKIER, 42, "CMD_SKIER"},
    {CMD_MINE, 11, "CMD_MINE"},
    {CMD_FALLINGMINE, 22, "CMD_FALLINGMINE"},
    {CMD_HARPOONIST, 26, "CMD_HARPOONIST"},
    {CMD_BIGPENGUINP, 50, "CMD_BIGPENGUINP"},
    {CMD_LABGUYSHIELD, 71, "CMD_LABGUYSHIELD"},
    {CMD_LABGUYPOTION, 13, "CMD_LABGUYPOTION"},
    {CMD_IDLELABGUY, 13, "CMD_IDLELABGUY"},
    {CMD_STAMPEDER, 11, "CMD_STAMPEDER"},
    {CMD_FISHY, 8, "CMD_FISHY"},
    {CMD_MOUSE, 32, "CMD_MOUSE"},
    {CMD_ROBIN, 10, "CMD_ROBIN"},
    {CMD_STARFISH, 11, "CMD_STARFISH"},
    {CMD_DRAGONFLY, 15, "CMD_DRAGONFLY"},
    {CMD_SNOWHOG, 11, "CMD_SNOWHOG"},
    {CMD_BIRD, 33, "CMD_BIRD"},
    {CMD_BUTTERFLY, 30, "CMD_BUTTERFLY"},
    {CMD_BEE, 10, "CMD_BEE"},
    {CMD_CLAM, 11, "CMD_CLAM"},
    {CMD_CRYSTAL, 16, "CMD_CRYSTAL"},
    {CMD_FLYINGCRYSTAL, 14, "CMD_FLYINGCRYSTAL"},
    {CMD_CLOCK, 16, "CMD_CLOCK"},
    {CMD_FLYINGCLOCK, 14, "CMD_FLYINGCLOCK"},
    {CMD_CRATEGEM, 27, "CMD_CRATEGEM"},
    {CMD_FLYINGCRATEGEM, 25, "CMD_FLYINGCRATEGEM"},
    {CMD_GEM, 16, "CMD_GEM"},
    {CMD_FLYINGGEM, 14, "CMD_FLYINGGEM"},
    {CMD_ICON, 16, "CMD_ICON"},
    {CMD_PEMI, 13, "CMD_PEMI"},
    {CMD_PROBE, 16, "CMD_PROBE"},
    {CMD_FLYINGPROBE, 14, "CMD_FLYINGPROBE"},
    {CMD_EARTHVOSTIG, 27, "CMD_EARTHVOSTIG"},
    {CMD_KWYLLVOSTIG, 21, "CMD_KWYLLVOSTIG"},
    {CMD_WATERVOSTIG, 214, "CMD_WATERVOSTIG"},
    {CMD_SPACEVOSTIG, 112, "CMD_SPACEVOSTIG"},
    {CMD_SPACEZELTOR, 79, "CMD_SPACEZELTOR"},
    {CMD_SPACEXOLMO, 10, "CMD_SPACEXOLMO"},
    {CMD_SPACELUBB, 10, "CMD_SPACELUBB"},
    {CMD_SPACEFESK, 10, "CMD_SPACEFESK"},
    {CMD_SPACEQUOV, 10, "CMD_SPACEQUOV"},
};

// Matches by the address of the table, not by its content, so it has to be given the first row of
// a script and not a row inside it.
const aiscript_s *FindAIScript(const creatcmd_s *rows)
{
    for (const aiscript_s &s : AIScripts)
        if (s.rows == rows)
            return &s;
    // Null means a script outside the table. The interpreter takes such a script as ready to run
    // and calls it "a script of its own" in messages.
    return nullptr;
}

// Row order matters: the creature table treats rows 76 to 94 as the pickup
// carriers, and the interpreter rows 0 to 61 as ordinary enemies.
struct aitype_s AIType[AI_TYPES] = {
    {12, 2, CMD_PENGUINP, "penguin pooof", 0.0f}, // 0 CMD_PENGUINP
    {24, 2, CMD_CRAB, "crab", 0.0f}, // 1 CMD_CRAB
    {55, 2, CMD_SEAL, "seal", 3.0f}, // 2 CMD_SEAL
    {15, 1, CMD_PARROT, "parrot", 0.0f}, // 3 CMD_PARROT
    {56, 1, CMD_NARWHAL, "narwhal", 0.0f}, // 4 CMD_NARWHAL
    {17, 2, CMD_MONKEYBANANA, "monkey banana", 0.0f}, // 5 CMD_MONKEYBANANA
    {57, 2, CMD_KNIGHT, "knight", 0.0f}, // 6 CMD_KNIGHT
    {58, 1, CMD_WIZARD, "wizard", 0.0f}, // 7 CMD_WIZARD
    {60, 1, CMD_KOICARP, "koi carp", 0.0f}, // 8 CMD_KOICARP
    {22, 2, CMD_TURTLE, "turtle", 0.0f}, // 9 CMD_TURTLE
    {61, 2, CMD_NINJASTALK, "ninja stalk", 0.0f}, // 10 CMD_NINJASTALK
    {61, 2, CMD_NINJASWORD, "ninja sword", 0.0f}, // 11 CMD_NINJASWORD
    {62, 1, CMD_BAT, "bat", 0.0f}, // 12 CMD_BAT
    {63, 2, CMD_GONGBONGER, "gong bonger", 0.0f}, // 13 CMD_GONGBONGER
    {64, 2, CMD_FLAMINGO, "flamingo", 0.0f}, // 14 CMD_FLAMINGO
    {5, 2, CMD_ZARN, "zarn", 0.0f}, // 15 CMD_ZARN
    {6, 2, CMD_YASHIR, "yashir", 0.0f}, // 16 CMD_YASHIR
    {80, 2, CMD_SKORVANTAFLAME, "skorvanta flame", 0.0f}, // 17 CMD_SKORVANTAFLAME
    {80, 4, CMD_SKORVANTAFIRE, "skorvanta fire", 0.0f}, // 18 CMD_SKORVANTAFIRE
    {21, 2, CMD_GORILLA, "gorilla", 0.0f}, // 19 CMD_GORILLA
    {70, 2, CMD_MAMMOTH, "mammoth", 0.0f}, // 20 CMD_MAMMOTH
    {82, 2, CMD_VURG, "vurg", 0.0f}, // 21 CMD_VURG
    {97, 2, CMD_LIZARD, "lizard", 0.0f}, // 22 CMD_LIZARD
    {97, 5, CMD_LIZARDAB, "lizard a-b", 30.0f}, // 23 CMD_LIZARDAB
    {106, 2, CMD_RICKSHAW, "rick shaw", 0.0f}, // 24 CMD_RICKSHAW
    {108, 1, CMD_TUNA, "tuna", 0.0f}, // 25 CMD_TUNA
    {109, 4, CMD_WHEELA, "wheela", 0.0f}, // 26 CMD_WHEELA
    {110, 1, CMD_CACTUS, "cactus", 0.0f}, // 27 CMD_CACTUS
    {35, 2, CMD_SCORPION, "scorpion", 0.0f}, // 28 CMD_SCORPION
    {35, 2, CMD_ROOFSCORPION, "roof scorpion 2", 0.0f}, // 29 CMD_ROOFSCORPION
    {35, 4, CMD_ROOFSCORPION, "roof scorpion 4", 0.0f}, // 30 CMD_ROOFSCORPION
    {19, 2, CMD_SHARK, "shark", 0.0f}, // 31 CMD_SHARK
    {19, 2, CMD_DEEPSEASHARK, "deep sea shark", 0.0f}, // 32 CMD_DEEPSEASHARK
    {111, 1, CMD_DROID1, "droid1", 0.0f}, // 33 CMD_DROID1
    {112, 1, CMD_DROID2, "droid2", 0.0f}, // 34 CMD_DROID2
    {113, 2, CMD_DROID3, "droid3", 0.0f}, // 35 CMD_DROID3
    {114, 2, CMD_DROID4, "droid4 2", 0.0f}, // 36 CMD_DROID4
    {114, 4, CMD_DROID4, "droid4 4", 0.0f}, // 37 CMD_DROID4
    {26, 2, CMD_DONKEY, "donkey", 0.0f}, // 38 CMD_DONKEY
    {126, 2, CMD_DIVER, "diver", 0.0f}, // 39 CMD_DIVER
    {128, 2, CMD_DYNO, "dyno", 0.0f}, // 40 CMD_DYNO
    {27, 2, CMD_EEL, "eel", 0.0f}, // 41 CMD_EEL
    {30, 2, CMD_FISHSWIM, "lionfish", 0.0f}, // 42 CMD_FISHSWIM
    {34, 2, CMD_FISHSWIM, "anglerfish", 0.0f}, // 43 CMD_FISHSWIM
    {33, 3, CMD_VULTURE, "vulture", 0.0f}, // 44 CMD_VULTURE
    {136, 1, CMD_JELLYFISH, "jellyfish", 0.0f}, // 45 CMD_JELLYFISH
    {150, 2, CMD_WETJELLYFISH, "wet jellyfish", 3.0f}, // 46 CMD_WETJELLYFISH
    {138, 2, CMD_PYGMY, "pygmy", 0.0f}, // 47 CMD_PYGMY
    {146, 2, CMD_OCTOPUS, "octopus", 0.0f}, // 48 CMD_OCTOPUS
    {147, 1, CMD_TENTACLE, "tentacle", 0.0f}, // 49 CMD_TENTACLE
    {14, 1, CMD_POLARGUARD, "polarguard", 0.0f}, // 50 CMD_POLARGUARD
    {152, 2, CMD_SKIER, "skier", 0.0f}, // 51 CMD_SKIER
    {154, 1, CMD_MINE, "mine", 0.0f}, // 52 CMD_MINE
    {154, 2, CMD_FALLINGMINE, "falling mine", 0.0f}, // 53 CMD_FALLINGMINE
    {155, 3, CMD_HARPOONIST, "harpoonist", 0.0f}, // 54 CMD_HARPOONIST
    {12, 2, CMD_BIGPENGUINP, "big penguin", 0.0f}, // 55 CMD_BIGPENGUINP
    {169, 3, CMD_LABGUYSHIELD, "labguy W shield", 0.0f}, // 56 CMD_LABGUYSHIELD
    {169, 2, CMD_LABGUYPOTION, "labguy W potion", 0.0f}, // 57 CMD_LABGUYPOTION
    {170, 3, CMD_LABGUYSHIELD, "labguy B shield", 0.0f}, // 58 CMD_LABGUYSHIELD
    {170, 2, CMD_LABGUYPOTION, "labguy B potion", 0.0f}, // 59 CMD_LABGUYPOTION
    {171, 2, CMD_IDLELABGUY, "nuclear lab guy", 0.0f}, // 60 CMD_IDLELABGUY
    {172, 2, CMD_IDLELABGUY, "droxe lab guy", 0.0f}, // 61 CMD_IDLELABGUY
    {45, 1, CMD_STAMPEDER, "elephant", 0.0f}, // 62 CMD_STAMPEDER
    {44, 1, CMD_STAMPEDER, "giraffe", 0.0f}, // 63 CMD_STAMPEDER
    {43, 1, CMD_STAMPEDER, "baby rhino", 0.0f}, // 64 CMD_STAMPEDER
    {53, 1, CMD_STAMPEDER, "daddy rhino", 0.0f}, // 65 CMD_STAMPEDER
    {28, 1, CMD_FISHY, "fishy", 0.0f}, // 66 CMD_FISHY
    {148, 5, CMD_MOUSE, "mouse", 0.0f}, // 67 CMD_MOUSE
    {149, 1, CMD_ROBIN, "robin", 0.0f}, // 68 CMD_ROBIN
    {20, 1, CMD_STARFISH, "starfish", 0.0f}, // 69 CMD_STARFISH
    {23, 6, CMD_DRAGONFLY, "dragonfly", 0.0f}, // 70 CMD_DRAGONFLY
    {13, 1, CMD_SNOWHOG, "snowhog", 0.0f}, // 71 CMD_SNOWHOG
    {48, 5, CMD_BIRD, "bird", 0.0f}, // 72 CMD_BIRD
    {50, 2, CMD_BUTTERFLY, "butterfly", 0.0f}, // 73 CMD_BUTTERFLY
    {51, 1, CMD_BEE, "bee", 0.0f}, // 74 CMD_BEE
    {25, 1, CMD_CLAM, "clam", 0.0f}, // 75 CMD_CLAM
    {117, 1, CMD_CRYSTAL, "crystal", 0.0f}, // 76 CMD_CRYSTAL
    {117, 1, CMD_FLYINGCRYSTAL, "flying crystal", 0.0f}, // 77 CMD_FLYINGCRYSTAL
    {118, 1, CMD_CLOCK, "clock", 0.0f}, // 78 CMD_CLOCK
    {118, 1, CMD_FLYINGCLOCK, "flying clock", 0.0f}, // 79 CMD_FLYINGCLOCK
    {119, 1, CMD_CRATEGEM, "crate gem", 0.0f}, // 80 CMD_CRATEGEM
    {119, 1, CMD_FLYINGCRATEGEM, "flying crategem", 0.0f}, // 81 CMD_FLYINGCRATEGEM
    {120, 1, CMD_GEM, "bonus gem", 0.0f}, // 82 CMD_GEM
    {120, 1, CMD_FLYINGGEM, "flying bonusgem", 0.0f}, // 83 CMD_FLYINGGEM
    {121, 1, CMD_GEM, "red gem", 0.0f}, // 84 CMD_GEM
    {122, 1, CMD_GEM, "green gem", 0.0f}, // 85 CMD_GEM
    {123, 1, CMD_GEM, "blue gem", 0.0f}, // 86 CMD_GEM
    {124, 1, CMD_GEM, "yellow gem", 0.0f}, // 87 CMD_GEM
    {125, 1, CMD_GEM, "purple gem", 0.0f}, // 88 CMD_GEM
    {162, 1, CMD_ICON, "bazooka", 0.0f}, // 89 CMD_ICON
    {163, 1, CMD_ICON, "super slam", 0.0f}, // 90 CMD_ICON
    {164, 1, CMD_ICON, "sprint", 0.0f}, // 91 CMD_ICON
    {165, 1, CMD_ICON, "double jump", 0.0f}, // 92 CMD_ICON
    {166, 1, CMD_ICON, "super spin", 0.0f}, // 93 CMD_ICON
    {167, 1, CMD_ICON, "tiptoe", 0.0f}, // 94 CMD_ICON
    {1, 3, CMD_PEMI, "pemi", 0.0f}, // 95 CMD_PEMI
    {177, 1, CMD_PROBE, "probe", 0.0f}, // 96 CMD_PROBE
    {177, 1, CMD_FLYINGPROBE, "flying probe", 0.0f}, // 97 CMD_FLYINGPROBE
    {127, 1, CMD_EARTHVOSTIG, "earth vostig", 0.0f}, // 98 CMD_EARTHVOSTIG
    {173, 1, CMD_KWYLLVOSTIG, "kwyll vostig", 0.0f}, // 99 CMD_KWYLLVOSTIG
    {127, 7, CMD_WATERVOSTIG, "water vostig", 0.0f}, // 100 CMD_WATERVOSTIG
    {127, 6, CMD_SPACEVOSTIG, "space vostig", 0.0f}, // 101 CMD_SPACEVOSTIG
    {2, 2, CMD_SPACEZELTOR, "space zeltor", 0.0f}, // 102 CMD_SPACEZELTOR
    {85, 1, CMD_SPACEXOLMO, "space xolmo", 0.0f}, // 103 CMD_SPACEXOLMO
    {87, 1, CMD_SPACELUBB, "space lubb", 0.0f}, // 104 CMD_SPACELUBB
    {86, 1, CMD_SPACEFESK, "space fesk", 0.0f}, // 105 CMD_SPACEFESK
    {88, 1, CMD_SPACEQUOV, "space quov", 0.0f}, // 106 CMD_SPACEQUOV
};

// The level's instances, the first LEVELAICOUNT of which are in use. A creature refers to its
// instance by index (aiindex), so the order of the entries has to stay as it is while creatures
// are alive.
struct aitab_s AITab[AI_INSTANCES];
int32_t LEVELAICOUNT;
// Second result of FindNearestCreature: the index in Character of the creature it found, or -1.
// Each call overwrites it, so read it before anything else searches.
int32_t temp_creature_i;
// Rows of AIType whose character has a model slot in this level, packed into the first
// LEVELAITYPES entries by InitAI.
uint8_t LevelAIType[AI_TYPES];
int32_t LEVELAITYPES;
// One look-at point shared by all scripts: AI_FACE_LOOKPOS turns to it at once, and
// AI_TURN_LOOKPOS turns toward it over a timed action.
kavec_s ai_lookpos;

// ------------------------------------------------------------ the AI file

namespace {

// The console read the file into the chase table's storage, which the chase
// set-up fills after it; the reader keeps a buffer of that size of its own.
enum { AI_FILE_ROOM = 3 * 30024, AI_NAME = 16, AI_POINTS = 8 };
// 3 * 30024 = 90072 bytes. The content matters only during LoadAI, which copies what it keeps into
// AITab.
uint8_t ai_file[AI_FILE_ROOM];

// A cursor over the loaded file. p and left have to move together, so that p + left stays at the
// end of the loaded bytes; the checks against left are what keep the reads inside the buffer.
struct ai_reader {
    const uint8_t *p;
    long left;
    const char *file;
};

// Does not return, and the callers depend on it: they go straight on to read the bytes they have
// just checked.
[[noreturn]] void ai_file_fatal(const char *file, const char *what, long offset)
{
    char text[256];
    snprintf(text, sizeof text, "LoadAI - %s: %s at byte %ld; the level's AI file is damaged", file, what, offset);
    om_game_fatal(text);
}

// Takes a 32-bit count and steps past it. start is the size of the whole file, so start - left is
// the offset of the count: with 30 bytes in the file and 2 left, the message names byte 28.
int32_t take_int(ai_reader *r, long start)
{
    if (r->left < 4)
        ai_file_fatal(r->file, "the file ends inside a count", start - r->left);
    int32_t v;
    // Copied rather than read through an int pointer, because the byte buffer promises no
    // alignment for an int.
    memcpy(&v, r->p, 4);
    r->p += 4;
    r->left -= 4;
    return v;
}

// A name that fills all 16 bytes without a NUL still compares correctly, since the comparison
// stops at 16.
bool same_name(const char *a, const char *b)
{
    // A name is its 16 bytes up to the first NUL; bytes after it do not count.
    return strncmp(a, b, AI_NAME) == 0;
}

} // namespace

// The row must match in both name and point count: "droid4 2" with two points gives row 36, while
// the same name with four points gives -1. When rows agree in both, the first one wins.
int FindAIType(const char *name, int points)
{
    // An instance has room for 8 points. Refusing more here is what lets LoadAI write pos[k] for
    // every point of an entry it keeps.
    if (points > AI_POINTS)
        return -1;
    for (int i = 0; i < AI_TYPES; i++)
        if (AIType[i].numpoints == points && same_name(AIType[i].name, name))
            return i;
    return -1;
}

// The file's counts are checked against the bytes it has, so that a damaged
// file stops with its name rather than reading past the buffer: a negative
// entry count, a negative point count, points running past the end and a
// file larger than the buffer are refused.
void LoadAI(void)
{
    // tbuf is shared scratch. The name has to stay in it until the parsing is over, because the
    // reader and every fatal message below use it.
    snprintf(tbuf, MAIN_TBUF, "%s.ai", LevelFileName);
    // The size is asked first, so that a file too large for the buffer is reported with its real
    // size and is not loaded at all. Otherwise size becomes what the load returned, and that is
    // the number the parsing trusts.
    int size = KaFileSize(tbuf);
    if (size <= AI_FILE_ROOM)
        size = KaFileLoadBuffer(tbuf, ai_file, AI_FILE_ROOM);
    if (size > AI_FILE_ROOM) {
        char what[96];
        snprintf(what, sizeof what, "%d bytes, more than the %d the reader holds", size, (int)AI_FILE_ROOM);
        ai_file_fatal(tbuf, what, 0);
    }
    // A missing or empty file is no error: the level simply has no instances, as InitAI has
    // already set the count to 0.
    if (size <= 0)
        return;
    ai_reader r = {ai_file, size, tbuf};
    // The file is a count, then for each entry a 16-byte name, a point count and 12 bytes per
    // point.
    int32_t count = take_int(&r, size);
    if (count < 0)
        ai_file_fatal(tbuf, "a negative entry count", 0);
    for (int32_t e = 0; e < count; e++) {
        // Offset of this entry's first byte, kept for the messages; its point count lies 16 bytes
        // further on.
        long at = size - r.left;
        if (r.left < AI_NAME)
            ai_file_fatal(tbuf, "the file ends inside an entry's name", at);
        char name[AI_NAME];
        memcpy(name, r.p, AI_NAME);
        r.p += AI_NAME;
        r.left -= AI_NAME;
        int32_t points = take_int(&r, size);
        if (points < 0)
            ai_file_fatal(tbuf, "a negative point count", at + AI_NAME);
        // Divides what is left instead of multiplying the count, so that a huge count cannot
        // overflow and slip through. With 30 bytes left, 30 / 12 = 2 points are the most allowed.
        if ((long)points > r.left / 12)
            ai_file_fatal(tbuf, "an entry's points run past the end of the file", at + AI_NAME);
        int type = FindAIType(name, points);
        // An entry of unknown type, or one beyond the room in AITab, is dropped, but its points
        // still have to be stepped over below to reach the next entry.
        bool keep = type >= 0 && LEVELAICOUNT < AI_INSTANCES;
        for (int32_t k = 0; k < points; k++) {
            if (keep) {
                // In range for every k, because keep implies that FindAIType accepted at most 8
                // points.
                kavec_s *v = &AITab[LEVELAICOUNT].pos[k];
                memcpy(&v->x, r.p, 4);
                memcpy(&v->y, r.p + 4, 4);
                memcpy(&v->z, r.p + 8, 4);
            }
            r.p += 12;
            r.left -= 12;
        }
        if (keep) {
            AITab[LEVELAICOUNT].type = (uint8_t)type;
            // Raised only once the entry is complete; until then the slot is not counted as in
            // use.
            LEVELAICOUNT++;
        }
    }
}

// Writes the layout that LoadAI reads: the count, then name, point count and points for each
// instance. A type out of range is written as row 0, and nothing is written when the file cannot
// be opened.
void SaveAI(void)
{
    snprintf(tbuf, MAIN_TBUF, "%s.ai", LevelFileName);
    int h = KaFileOpen(tbuf, 1);
    if (!h)
        return;
    KaFileWriteInt(h, LEVELAICOUNT);
    for (int i = 0; i < LEVELAICOUNT && i < AI_INSTANCES; i++) {
        const aitype_s *t = &AIType[AITab[i].type < AI_TYPES ? AITab[i].type : 0];
        KaFileWrite(h, t->name, AI_NAME);
        KaFileWriteInt(h, t->numpoints);
        for (int k = 0; k < t->numpoints && k < AI_POINTS; k++) {
            KaFileWriteFloat(h, AITab[i].pos[k].x);
            KaFileWriteFloat(h, AITab[i].pos[k].y);
            KaFileWriteFloat(h, AITab[i].pos[k].z);
        }
    }
    KaFileClose(h);
}

// Prepares the AI for a new level: lists the types whose characters are loaded, reads the
// instances, then lets ResetAI work out what the file does not hold, such as rail positions and
// centres.
void InitAI(void)
{
    LEVELAITYPES = 0;
    for (int i = 0; i < AI_TYPES; i++) {
        int id = AIType[i].character;
        // The id is checked against CHARACTER_IDS before it indexes CRemap; -1 there means the
        // character has no model in this level.
        if (id >= 0 && id < CHARACTER_IDS && CRemap[id] != -1)
            LevelAIType[LEVELAITYPES++] = (uint8_t)i;
    }
    // LoadAI appends to the table, so the count has to be zero first or the last level's instances
    // would stay in front.
    LEVELAICOUNT = 0;
    LoadScreen("LoadAI...");
    // The space level places its creatures itself.
    if (Level != 40)
        LoadAI();
    // Also needed when nothing was loaded, since it removes the creatures left in the Character
    // slots.
    ResetAI();
}

// Puts the instances back for a start or a restart: finds each one's place on the rails, arms
// those ahead of the checkpoint, sets the respawn time and centre, then removes the creatures in
// play. It only ever raises armed, so an instance behind the checkpoint keeps the value it had.
void ResetAI(void)
{
    // Worked out once from the start of the gem path, because all instances on a type 3 rail share
    // this answer instead of being compared one by one.
    int gem_ahead = 0;
    if (Rail[7].type == 3)
        gem_ahead = AheadOfCheckpoint(gempath_RPos.iRAIL, gempath_RPos.iALONG, gempath_RPos.fALONG);
    for (int i = 0; i < LEVELAICOUNT && i < AI_INSTANCES; i++) {
        aitab_s *a = &AITab[i];
        const aitype_s *t = &AIType[a->type < AI_TYPES ? a->type : 0];
        // With no result pointer given, the place is taken from the temp_ globals. They are copied
        // right away, since another rail search may overwrite them.
        GetALONG(&a->pos[0], nullptr, -1, -1);
        a->iRAIL = (int8_t)temp_iRAIL;
        a->iALONG = (int16_t)temp_iALONG;
        a->fALONG = temp_fALONG;
        // The rail number may be -1, so its range is tested before it indexes Rail.
        bool gem_rail = a->iRAIL >= 0 && a->iRAIL < CAMERA_RAILS && Rail[(int)a->iRAIL].type == 3;
        if (gem_rail) {
            if (gem_ahead)
                a->armed = 1;
        } else if (!bonus_restart && AheadOfCheckpoint(a->iRAIL, a->iALONG, a->fALONG)) {
            a->armed = 1;
        }
        a->respawntime = 0.0f;
        // Comes from the type and not from the file: 3.0 for the seal, 30.0 for "lizard a-b" and 0
        // for most rows.
        a->respawndelay = t->respawndelay;
        // The mean of the points. An instance with one point keeps that point; with x values 0 and
        // 4 the sum is 4, times 1/2 gives 2. FindAIType made the type's count equal the file's, so
        // every point summed here was loaded.
        a->centre = a->pos[0];
        int n = t->numpoints < (int)AI_POINTS ? t->numpoints : (int)AI_POINTS;
        if (n >= 2) {
            for (int k = 1; k < n; k++) {
                a->centre.x += a->pos[k].x;
                a->centre.y += a->pos[k].y;
                a->centre.z += a->pos[k].z;
            }
            float inv = 1.0f / (float)n;
            a->centre.x *= inv;
            a->centre.y *= inv;
            a->centre.z *= inv;
        }
    }
    // The record's "in use" and "taking part" bytes are used and on.
    for (int s = 1; s < MAIN_CHARACTERS; s++) {
        creature_s *c = &Character[s];
        if (!c->used)
            continue;
        RemoveGameObject(&c->obj);
        c->used = 0;
        c->on = 0;
    }
}

// Returns the index of the first label row with this id, or 0 when there is none, which sends a
// jump back to the start of the script. In CMD_CRAB label 97 is row 16 and label 109 is row 33.
// The script needs its AI_END row, as nothing else stops the search.
int FindAILabel(creatcmd_s *script, int id)
{
    for (int i = 0; script[i].op != AI_END; i++)
        if (script[i].op == AI_LABEL && (int32_t)script[i].i == id)
            return i;
    return 0;
}

float RatioDifferenceAlongLine(kavec_s *a, kavec_s *b, float r1, float r2)
{
    return (r2 - r1) * KaVecXZDist(a, b, nullptr);
}

// Tells whether the player's place along the line is less than range away from ratio. How far he
// stands off to the side of the line does not count.
int PlayerLateralInRange(float ratio, kavec_s *pos, kavec_s *a, kavec_s *b, float range)
{
    return range > fabsf(RatioDifferenceAlongLine(a, b, ratio, RatioAlongLine(pos, a, b))) ? 1 : 0;
}

// Not the exact opposite of PlayerLateralInRange: both comparisons are strict, so at exactly range
// both return 0.
int PlayerLateralOutOfRange(float ratio, kavec_s *pos, kavec_s *a, kavec_s *b, float range)
{
    return range < fabsf(RatioDifferenceAlongLine(a, b, ratio, RatioAlongLine(pos, a, b))) ? 1 : 0;
}

// Finds the nearest creature of a character. It returns the squared distance, with 1000000 meaning
// none, so creatures 1000 units away or more are not found. The index is left in temp_creature_i;
// out may be null and is not written when nothing is found.
float FindNearestCreature(kavec_s *pos, int character, kavec_s *out)
{
    float best = 1000000.0f;
    temp_creature_i = -1;
    for (int s = 0; s < MAIN_CHARACTERS; s++) {
        creature_s *c = &Character[s];
        if (!c->used || !c->on || c->obj.character != character)
            continue;
        kavec_s *p = &c->obj.pos;
        // Leaves out the creature that is asking, whether pos points at its own position or at a
        // copy of it. Another creature at exactly the same coordinates is passed over too.
        if (p == pos || (p->x == pos->x && p->y == pos->y && p->z == pos->z))
            continue;
        float d = KaVecDistSqr(pos, p, nullptr);
        if (d < best) {
            best = d;
            temp_creature_i = s;
        }
    }
    if (temp_creature_i >= 0 && out)
        *out = Character[temp_creature_i].obj.pos;
    return best;
}

// Looks for the scene object that belongs to a creature at points[0], trying the three names in
// the order listed. The first one less than 5 units away horizontally (25 squared) is taken. If
// none is, special keeps its old content, which is all zeros when called from AI_INIT.
void FindGongBongerAnim(kavec_s *points, kahspecial_s *special)
{
    static const char *const names[] = {"gongbong3", "gongbong2", "gongbong1"};
    if (!world_scene[0])
        return;
    for (const char *name : names) {
        kahspecial_s h = {};
        if (!KaSpecialFind(world_scene[0], &h, name))
            continue;
        kavec_s at;
        KaSpecialGetPos(&h, &at);
        if (KaVecXZDistSqr(&at, &points[0], nullptr) < 25.0f) {
            *special = h;
            return;
        }
    }
}

// ------------------------------------------------------------ the interpreter

namespace {

// The game ticks at 60 or at 50 a second. Constants that act per tick come in pairs throughout,
// chosen so that the effect per second is the same.
bool at60(void) { return om_hz == 60; }
// Seconds per tick: 1/60 or 1/50. The times of the timed actions are in seconds.
float tick_len(void) { return at60() ? 0.016666668f : 0.02f; }
// Animation frames per tick: 0.5 * 60 and 0.6 * 50 are both 30 frames a second, which is the 30 in
// the AI_DURATION_ANIM rows.
float anim_speed(void) { return at60() ? 0.5f : 0.59999996f; }
float rnd_frac(void) { return (float)qrand() / 65535.0f; }

// More rows than this in one tick means a loop that never reaches a timed
// row, which on the console hung the game: stop with the script's name.
enum { AI_ROW_BUDGET = 4096 };

// What the helpers share during one creature's tick. It is built anew on each call, so the shot
// type, the shot target and the hit mask last only until the tick ends: the rows that set them
// have to run in the same tick as the row that uses them.
struct ai_tick {
    creature_s *c;
    obj_s *b;
    AI_s *ai;
    kavec_s *pts;
    int npts;
    const char *type_name;
    const char *script_name;
    // The creature's middle as it was when the tick began, before any row moved it.
    kavec_s centre; // for AI_DEBRIS_CENTRE
    int shot_kind;
    kavec_s *shot_target;
    int hitmask;
};

// The mask keeps the index inside the eight stored points whatever the script says: 9 gives point
// 1 and -1 gives point 7. It does not hold the index to the type's own number of points.
kavec_s *pt(ai_tick *t, int n) { return &t->pts[n & 7]; }
int last_point(ai_tick *t) { return t->npts > 0 ? t->npts - 1 : 0; }

// Heading from one position to another in the horizontal plane, with 65536 to a full turn: 0 looks
// along +z and 0x4000 along +x. The mask brings negative angles into 0 to 65535.
int heading_to(const kavec_s *from, const kavec_s *to)
{
    return KaAtan2D(to->x - from->x, to->z - from->z) & 0xFFFF;
}

// r = 0 gives a and r = 1 gives b; values outside that range go past the ends, as nothing is
// clamped.
void lerp(kavec_s *out, const kavec_s *a, const kavec_s *b, float r)
{
    out->x = a->x + (b->x - a->x) * r;
    out->y = a->y + (b->y - a->y) * r;
    out->z = a->z + (b->z - a->z) * r;
}

// The height is the middle between the player's bottom and top, which MoveCreature__retail brings
// up to date before the rows run.
kavec_s player_centre(void)
{
    obj_s *p = &player->obj;
    return kavec_s{p->pos.x, (p->bot + p->top) * 0.5f, p->pos.z};
}

bool player_dying(void) { return player->obj.dead != 0; }

// The player's side offset along point -> point2 from the creature's ratio.
float line_offset(ai_tick *t)
{
    kavec_s *a = pt(t, t->ai->point), *b = pt(t, t->ai->point2);
    return RatioDifferenceAlongLine(a, b, t->ai->ratio, RatioAlongLine(&player->obj.pos, a, b));
}

// A label that is not there gives the first row, as FindAILabel returns 0.
creatcmd_s *label_row(creature_s *c, int id) { return &c->cmdtable[FindAILabel(c->cmdtable, id)]; }

// The requested animation's data and speed; a model without it, or one whose
// speed is 0 (a division by zero on the console), counts as missing.
bool anim_of(ai_tick *t, float *frames, float *speed)
{
    // Reads newaction, the animation asked for and not the one playing, so a duration row has to
    // come after the row that sets the animation. The two results may be used only when this
    // returns true.
    CharacterModel *m = t->b->model;
    int a = t->b->anim.newaction;
    if (!m || a < 0 || a >= ANIM_ACTIONS || !m->anmdata[a] || !m->animlist[a])
        return false;
    *frames = m->anmdata[a]->length;
    *speed = m->animlist[a]->speed;
    return *speed != 0.0f;
}

void kill_or_die(ai_tick *t, int type)
{
    // A refused kill (the player protected, masked or already dying) costs
    // the creature its life.
    if (!KillPlayer(&player->obj, type))
        KillGameObject(t->b, 4);
}

// Finds the ground below the creature and leaves it in shadow, where 2000000 stands for none. For
// one hanging upside down the search starts one unit lower. Only the copy is moved, not the
// creature.
void probe_ground(ai_tick *t)
{
    kavec_s at = t->b->pos;
    if (t->b->flags & OBJ_UPSIDEDOWN)
        at.y -= 1.0f;
    t->b->shadow = NewShadowMaskPlat(&at, 0.0f, -1);
    GetSurfaceInfo(t->b, 1, t->b->shadow);
}

// The signed turn of the whole action, from the heading at its start to the target. It is measured
// from startpos and not from the present position, so the goal does not shift while the creature
// moves.
int turn_delta(ai_tick *t)
{
    int a = (heading_to(&t->ai->startpos, &t->ai->targetpos) + t->ai->yawoffset) & 0xFFFF;
    // The difference is signed, and a direction flag can force the long way round: -16384 with
    // AI_TURN_POSITIVE becomes 49152. That does not fit in 16 signed bits, so it stays an int.
    int d = RotDiff(t->ai->startyaw, a);
    if ((t->ai->turnflags & AI_TURN_POSITIVE) && d < 0)
        d += 65536;
    else if ((t->ai->turnflags & AI_TURN_NEGATIVE) && d > 0)
        d -= 65536;
    return d;
}

// Tests a condition row and changes nothing. The interpreter uses the answer to decide on the row
// that follows.
bool condition(ai_tick *t, const creatcmd_s *r)
{
    AI_s *ai = t->ai;
    obj_s *p = &player->obj;
    switch (r->op) {
    // Kinds 0 and 1 measure in three dimensions, 2 and 3 horizontally, 4 and 5 along the line
    // between the creature's two points. In kinds 8 and 9 the float holds a point number.
    case AI_IF:
        switch ((int32_t)r->i) {
        case 0: return KaVecDist(&p->pos, &t->b->pos, nullptr) < r->f;
        case 1: return KaVecDist(&p->pos, &t->b->pos, nullptr) > r->f;
        case 2: return KaVecXZDist(&p->pos, &t->b->pos, nullptr) < r->f;
        case 3: return KaVecXZDist(&p->pos, &t->b->pos, nullptr) > r->f;
        case 4: return r->f > fabsf(line_offset(t));
        case 5: return fabsf(line_offset(t)) > r->f;
        case 6: return player_dying();
        case 7: return plr_crates.value >= DESTRUCTIBLECRATECOUNT;
        case 8: return (int)r->f == ai->point;
        case 9: return (int)r->f == ai->point2;
        case 10: return ai->point == last_point(t);
        case 11: return ai->point2 == last_point(t);
        case 12:
        case 13: return ai->point == 0;
        case 14: return (t->b->hitside & t->hitmask) != 0;
        default: return false;
        }
    case AI_IF_ANIM: return t->b->anim.newaction == (int32_t)r->i;
    case AI_IF_POINT: return ai->point == (int32_t)r->i;
    case AI_IF_COUNT1: return ai->count1 == (int32_t)r->i;
    case AI_IF_COUNT2: return ai->count2 == (int32_t)r->i;
    // Here the argument is the address of a game flag, such as SpaceZeltor_Defeated, and the float
    // is the value it should have. A null address counts as false.
    case AI_IF_INT: return r->i && *(int32_t *)r->i == (int)r->f;
    case AI_IF_PLAYER_CHARACTER: return player->obj.character == (int32_t)r->i;
    }
    return false;
}

// Sets up one of the two watches that can end a timed action early. It also clears the slot's
// jump, defer and fired marks, so a script has to give AI_WATCH0 before AI_WATCH0_JUMP or
// AI_WATCH0_DEFER, not after.
void set_watch(ai_tick *t, int slot, int kind, float dist, ai_event_fn fn)
{
    AI_s *ai = t->ai;
    // With the creature or the player dead, both slots are switched off, not just this one; 0xFF
    // stands for no watch.
    if (t->b->dead || player_dying()) {
        ai->attack[0] = ai->attack[1] = 0xFF;
    } else {
        ai->attack[slot] = (uint8_t)kind;
        // Only these kinds compare a distance; for the others the old value is left in place.
        if ((kind >= 0 && kind <= 7) || (kind >= 10 && kind <= 13))
            ai->attackdist[slot] = dist;
        if (fn)
            ai->event_function[slot] = (void *)fn;
    }
    // -1 means no jump: when the watch fires, the script goes on with the row after the action.
    ai->attackjump[slot] = -1;
    ai->attackdefer[slot] = 0;
    ai->attackfired[slot] = 0;
}

uint8_t count_random(int32_t arg)
{
    int m = arg < 0 ? -arg : arg;
    // Gives 0 to m with m included. For 3 the divisor is 65535 / 4 + 1 = 16384, so the highest
    // draw gives 65535 / 16384 = 3; without the + 1 it would give 4. Zero is answered without a
    // draw.
    return m ? (uint8_t)(qrand() / (65535 / (m + 1) + 1)) : 0;
}

uint8_t count_add(int v, int32_t arg)
{
    // The sum stops at 0 from below but wraps at 8 bits from above: 250 + 10 is stored as 4.
    int n = v + arg;
    return (uint8_t)(n < 0 ? 0 : n);
}

// Puts the target at distance len from homepos in a random direction. Home has to be set before,
// by AI_HOME_HERE or AI_MOVE_HOME; after AI_INIT alone it is the origin.
void random_offset(ai_tick *t, float len)
{
    kavec_s v = {0.0f, 0.0f, len};
    KaVecRotateX(&v, &v, qrand());
    KaVecRotateY(&v, &v, qrand());
    t->ai->targetpos = kavec_s{t->ai->homepos.x + v.x, t->ai->homepos.y + v.y, t->ai->homepos.z + v.z};
}

// One immediate row.
void immediate(ai_tick *t, const creatcmd_s *r)
{
    creature_s *c = t->c;
    obj_s *b = t->b;
    AI_s *ai = t->ai;
    obj_s *p = &player->obj;
    // The argument in the widths that the fields take. Rows whose argument is an address use r->i
    // itself, because the cast to 32 bits would cut off half of a 64-bit pointer.
    int32_t arg = (int32_t)r->i;
    int16_t a16 = (int16_t)arg;
    uint8_t a8 = (uint8_t)arg;
    float f = r->f;
    switch (r->op) {
    case AI_INIT:
        // Clears the whole AI state, so this row has to come before any other that stores
        // something in it. The fields for which zero is a real value get their "none" mark, 0xFF
        // or -1, right after.
        memset(ai, 0, sizeof *ai);
        ai->scale = 1.0f;
        ai->attack[0] = ai->attack[1] = 0xFF;
        // Has to follow the memset, which would wipe the object found.
        if (b->character == 63)
            FindGongBongerAnim(t->pts, &ai->special);
        ai->touchkill = ai->contactkill = -1;
        ai->forcedanim = ai->nearestkind = -1;
        break;
    case AI_POS_POINT: ai->point = (int8_t)a8; b->pos = *pt(t, ai->point); break;
    case AI_PLAYER_TO_POINT:
        // The old position is set along with the new one, so the jump does not look like a move
        // made during the tick.
        p->pos = p->oldpos = *pt(t, arg);
        p->mom = kavec_s{};
        b->contact = nullptr;
        b->hit = 0;
        b->hitside = 0;
        break;
    case AI_POS_GROUND:
        if (b->flags & OBJ_UPSIDEDOWN) {
            // 2000000 means that no roof was found; the creature then keeps its height.
            if (b->roofheight != 2000000.0f)
                b->pos.y = b->roofheight - b->objtop * b->scale;
        } else if (b->shadow != 2000000.0f) {
            // Puts the creature's lowest point on the ground. With ground at 1.0, objbot -0.5 and
            // scale 2 the position becomes 2.0.
            b->pos.y = b->shadow - b->objbot * b->scale;
        }
        break;
    case AI_POS_ADDY: b->pos.y += f; break;
    // The fraction is also kept in ratio, from which AI_MOVE_LINE goes on and against which the
    // side tests compare the player.
    case AI_POS_LINE_RATIO: ai->ratio = f; lerp(&b->pos, pt(t, ai->point), pt(t, ai->point2), ai->ratio); break;
    case AI_POS_LINE_PLAYER:
        ai->ratio = RatioAlongLine(&p->pos, pt(t, ai->point), pt(t, ai->point2));
        lerp(&b->pos, pt(t, ai->point), pt(t, ai->point2), ai->ratio);
        break;
    // Two point numbers in one argument, the first in the bits above the low byte: 0x0102 goes
    // from point 1 toward point 2.
    case AI_POS_LERP_POINTS: lerp(&b->pos, pt(t, arg >> 8), pt(t, arg & 0xFF), f); break;
    case AI_POS_LAST_POINT: ai->point = (int8_t)last_point(t); b->pos = *pt(t, ai->point); break;
    case AI_TARGET_POINT: ai->targetpos = *pt(t, arg); break;
    case AI_TARGET_HERE: ai->targetpos = b->pos; break;
    case AI_TARGET_GROUND:
        if (b->shadow != 2000000.0f)
            ai->targetpos.y = b->shadow;
        break;
    case AI_TARGET_ADDY: ai->targetpos.y += f; break;
    case AI_TARGET_LINE_RATIO:
        ai->ratio = f;
        lerp(&ai->targetpos, pt(t, ai->point), pt(t, ai->point2), ai->ratio);
        break;
    case AI_TARGET_LINE_PLAYER:
        ai->ratio = RatioAlongLine(&p->pos, pt(t, ai->point), pt(t, ai->point2));
        lerp(&ai->targetpos, pt(t, ai->point), pt(t, ai->point2), ai->ratio);
        break;
    case AI_TARGET_LERP_POINTS: lerp(&ai->targetpos, pt(t, arg >> 8), pt(t, arg & 0xFF), f); break;
    case AI_TARGET_NEXT_POINT:
        // Past the last point it starts again at 0: with three points 0, 1, 2, 0.
        ai->point = (int8_t)(ai->point + 1 > last_point(t) ? 0 : ai->point + 1);
        ai->targetpos = *pt(t, ai->point);
        break;
    case AI_TARGET_PREV_POINT:
        ai->point = (int8_t)(ai->point - 1 < 0 ? last_point(t) : ai->point - 1);
        ai->targetpos = *pt(t, ai->point);
        break;
    case AI_TARGET_LAST_POINT: ai->point = (int8_t)last_point(t); ai->targetpos = *pt(t, ai->point); break;
    // The distance itself is drawn evenly, so the targets lie denser near home than near the edge.
    // The shell row below keeps the full distance.
    case AI_TARGET_RANDOM_BALL: random_offset(t, f * rnd_frac()); break;
    case AI_TARGET_RANDOM_SHELL: random_offset(t, f); break;
    // The test keeps a type without points from dividing by zero.
    case AI_TARGET_RANDOM_POINT: ai->targetpos = *pt(t, t->npts > 0 ? qrand() % t->npts : 0); break;
    case AI_COUNT1_SET: ai->count1 = a8; break;
    case AI_COUNT1_RANDOM: ai->count1 = count_random(arg); break;
    case AI_COUNT1_ADD: ai->count1 = count_add(ai->count1, arg); break;
    case AI_COUNT1_INC: ai->count1++; break;
    // Stops at 0, where the plain decrement would wrap to 255 and a loop on the count would run
    // on.
    case AI_COUNT1_DEC: if (ai->count1) ai->count1--; break;
    case AI_COUNT2_SET: ai->count2 = a8; break;
    case AI_COUNT2_RANDOM: ai->count2 = count_random(arg); break;
    case AI_COUNT2_ADD: ai->count2 = count_add(ai->count2, arg); break;
    case AI_COUNT2_INC: ai->count2++; break;
    case AI_COUNT2_DEC: if (ai->count2) ai->count2--; break;
    case AI_YAW_SET: b->yrot = (uint16_t)a16; break;
    case AI_FACE_POINT: b->yrot = (uint16_t)heading_to(&b->pos, pt(t, arg)); break;
    case AI_FACE_PLAYER: b->yrot = (uint16_t)heading_to(&b->pos, &p->pos); break;
    case AI_FACE_CAMERA: b->yrot = (uint16_t)heading_to(&b->pos, &GameCam.pos); break;
    case AI_FACE_TARGET: b->yrot = (uint16_t)heading_to(&b->pos, &ai->targetpos); break;
    // Turns to the middle of the points. The height is summed but not divided, because a heading
    // needs only x and z.
    case AI_FACE_CENTRE: {
        kavec_s m = {};
        int n = t->npts > 0 ? t->npts : 1;
        for (int k = 0; k < n; k++) {
            m.x += pt(t, k)->x;
            m.y += pt(t, k)->y;
            m.z += pt(t, k)->z;
        }
        m.x /= (float)n;
        m.z /= (float)n;
        b->yrot = (uint16_t)heading_to(&b->pos, &m);
        break;
    }
    case AI_FACE_NEAREST: {
        kavec_s at;
        // The limit value means that nothing was found and at was not written, so the heading
        // stays.
        if (FindNearestCreature(&b->pos, ai->nearestkind, &at) < 1000000.0f)
            b->yrot = (uint16_t)heading_to(&b->pos, &at);
        break;
    }
    case AI_FACE_LOOKPOS: b->yrot = (uint16_t)heading_to(&b->pos, &ai_lookpos); break;
    case AI_YAW_RANDOM: b->yrot = (uint16_t)qrand(); break;
    case AI_YAW_ADD: b->yrot = (uint16_t)(b->yrot + a16); break;
    case AI_RAIL_UPDATE:
        GetALONG(&b->pos, &b->RPos, b->RPos.iRAIL, b->RPos.iALONG);
        break;
    case AI_YAW_RAIL:
        // The rail position must hold a rail; AI_RAIL_UPDATE is the row that refreshes it.
        if (b->RPos.iRAIL != -1)
            b->yrot = (uint16_t)(b->RPos.railangle + a16);
        break;
    case AI_TURNSPEED_SET: ai->turnspeed = a16; break;
    // From 0 up to just short of the argument. The product fits in 32 bits even at its largest,
    // 32767 * 65535 = 2147385345.
    case AI_TURNSPEED_RANDOM: ai->turnspeed = (int16_t)((a16 * qrand()) / 65536); break;
    case AI_HOME_HERE: ai->homepos = b->pos; break;
    // Each creature starts at a random place in the bob, so those with the same script do not move
    // in step. The speed is added on every tick of a timed action: 4096 makes one bob in 65536 /
    // 4096 = 16 ticks.
    case AI_BOB_SET: ai->bobang = (uint16_t)qrand(); ai->bobspeed = (uint16_t)a16; ai->bobheight = f; break;
    case AI_NEAREST_KIND: ai->nearestkind = a16; break;
    case AI_TURNSPEED_FLIP_RANDOM:
        // The argument is a chance out of 65536: 32768 flips the direction half of the time.
        if (qrand() < (uint16_t)a16)
            ai->turnspeed = (int16_t)-ai->turnspeed;
        break;
    case AI_YAWOFFSET_SET: ai->yawoffset = a16; break;
    case AI_GROUND_CLEAR: b->shadow = 2000000.0f; break;
    case AI_GROUND_PROBE:
        // Probes first, then lets ObjectRotation work out the tilt from the surface found. The
        // tilt arrives in the temp_ globals and is copied before anything else changes them.
        // AI_TILT_GROUND applies it in a row of its own.
        probe_ground(t);
        ObjectRotation(b, 0, 0);
        b->surface_xrot = (uint16_t)temp_xrot;
        b->surface_zrot = (uint16_t)temp_zrot;
        break;
    case AI_TILT_GROUND:
        if (b->flags & OBJ_UPSIDEDOWN) {
            b->xrot = b->roof_xrot;
            b->zrot = b->roof_zrot;
        } else {
            b->xrot = b->surface_xrot;
            b->zrot = b->surface_zrot;
        }
        break;
    case AI_HARM_SET: b->attack = (uint16_t)a16; break;
    case AI_HURTBY_SET:
        b->vulnerable = (uint16_t)a16;
        // Ordinary enemies, rows 0 to 61, get two more bits when flag 4 is set on the body. The
        // flag is read as it stands now, so a row that changes it has to come before this one.
        if (c->aiindex >= 0 && AITab[(int)c->aiindex].type <= 61 && (b->flags & 4) && b->character != 22)
            b->vulnerable |= 0x180;
        break;
    case AI_TOUCHKILL_SET: ai->touchkill = (int8_t)a8; break;
    case AI_CONTACTKILL_SET: ai->contactkill = (int8_t)a8; break;
    case AI_CONTACT_SET: ai->contactmask = (uint16_t)a16; ai->contactradius = f; break;
    case AI_DURATION_SET: ai->duration = f; break;
    case AI_DURATION_DISTANCE:
        // Time is distance over speed: 3 units at 0.75 take 4 seconds. startpos is the creature's
        // present position here, because the interpreter renews it after each immediate row. The
        // target has to be set first.
        ai->duration = om_ee_fdiv(KaVecDist(&ai->targetpos, &ai->startpos, nullptr), f);
        // Less than one tick is raised to 0.02. A creature already at its target would otherwise
        // get 0, and a duration of 0 means forever.
        if (ai->duration < tick_len())
            ai->duration = 0.02f;
        break;
    // One run of the animation from frame 1 to the last: 31 frames at speed 1 are 30 / 30 = 1
    // second. A float above 1 multiplies it, so 3.0 gives three runs. A missing animation counts
    // as 1 second, so that the script still moves on.
    case AI_DURATION_ANIM: {
        float frames, speed;
        if (anim_of(t, &frames, &speed))
            ai->duration = om_ee_fdiv(frames - 1.0f, 30.0f * speed);
        else
            ai->duration = 1.0f;
        if (f > 1.0f)
            ai->duration *= f;
        break;
    }
    case AI_DURATION_ANIM_TO_FRAME: {
        float frames, speed;
        // Time from frame 1 to frame f: to frame 11 at speed 1 it is 10 / 30 = 0.333 seconds.
        // Where the animation stands now is not considered, so the row suits an animation that is
        // just starting.
        ai->duration = anim_of(t, &frames, &speed) ? om_ee_fdiv(f - 1.0f, 30.0f * speed) : 1.0f;
        break;
    }
    case AI_DURATION_ANIM_REST: {
        float frames, speed;
        if (anim_of(t, &frames, &speed)) {
            // From the frame now playing up to frame f, provided f lies ahead and before the last
            // frame; in any other case, 0 included, up to the end. Scripts use this row to cut one
            // animation into several timed parts.
            float end = (f > 1.0f && f < frames && f > b->anim.time) ? f : frames;
            ai->duration = om_ee_fdiv(end - b->anim.time, 30.0f * speed);
        } else {
            ai->duration = 1.0f;
        }
        break;
    }
    // 0 is the mark for an action without a time limit: only a watch ends it and lets the script
    // go on.
    case AI_DURATION_FOREVER: ai->duration = 0.0f; break;
    case AI_DURATION_RANDOM: ai->duration = rnd_frac() * f; break;
    // Adds to what an earlier row set. In CMD_CRAB a random 0 to 2 plus 1 gives 1 to 3 seconds.
    case AI_DURATION_ADD: ai->duration += f; break;
    case AI_DURATION_TURN:
        // The turn divided by the turn speed per second: 16384 at 436 a tick and 60 ticks is 16384
        // / 26160, about 0.63 seconds. A speed of 0 would divide by zero and gets 1 second.
        if (ai->turnspeed == 0)
            ai->duration = 1.0f;
        else
            ai->duration = om_ee_fdiv((float)abs(turn_delta(t)), (float)(ai->turnspeed * (at60() ? 60 : 50)));
        break;
    case AI_RUMBLE: NewRumble(&player->rumble, arg); break;
    case AI_BUZZ: NewBuzz(&player->rumble, arg); break;
    case AI_ANIM_START: ResetAnimPacket(&b->anim, arg); break;
    // Only asks for the animation; AI_ANIM_START above resets the packet to it instead.
    case AI_ANIM_SET: b->anim.newaction = a16; break;
    // Overrides what the rows and the motion ask for, at the end of every tick, until a row sets
    // it to -1.
    case AI_ANIM_FORCE: ai->forcedanim = a16; break;
    case AI_IDLE_SET: ai->idle = a8; break;
    case AI_CIRCLE_SET: ai->startcircle = ai->circle = (uint16_t)a16; break;
    case AI_CIRCLE_RANDOM: ai->startcircle = ai->circle = (uint16_t)qrand(); break;
    case AI_SPEED_SET: ai->speed = f; break;
    case AI_SPEED_RANDOM: ai->speed = rnd_frac() * f; break;
    case AI_SPEED_ADD: ai->speed += f; break;
    case AI_REVERSE_SET: ai->reverse = a8; break;
    // Gives 0 to arg - 1, unlike count_random, which includes its argument. For 2 the divisor is
    // 65535 / 2 + 1 = 32768, so 0 and 1 are equally likely.
    case AI_REVERSE_RANDOM: ai->reverse = arg > 0 ? (uint8_t)(qrand() / (65535 / arg + 1)) : 0; break;
    case AI_SPARE_SET: ai->spare = f; break;
    case AI_RADIUS_SET: ai->radius = f; break;
    case AI_HEIGHT_SET: ai->height = f; break;
    case AI_MOVEFLAGS_SET:
        ai->moveflags = (uint16_t)a16;
        // The float is the height of the hop. Without the hop flag it is ignored and the height
        // set earlier stays.
        if (arg & AI_MOVE_HOP)
            ai->height = f;
        break;
    case AI_TURNFLAGS_SET:
        ai->turnflags = (uint16_t)a16;
        // The float is the size of the turn, with 1.0 a full circle and 0.25 a quarter. Its sign
        // is dropped: AI_TURN_NEGATIVE gives the direction.
        if (arg & AI_TURN_FIXED)
            ai->turn = fabsf(f);
        break;
    case AI_GROUNDFLAGS_SET: ai->groundflags = (uint16_t)a16; break;
    // Frames count from 1, so anything lower becomes 1.
    case AI_ANIM_FRAME_SET: b->anim.time = f < 1.0f ? 1.0f : f; break;
    case AI_ANIM_FRAME_RANDOM: {
        float frames, speed;
        CharacterModel *m = b->model;
        int a = b->anim.newaction;
        if (m && a >= 0 && a < ANIM_ACTIONS && m->anmdata[a]) {
            frames = m->anmdata[a]->length;
            (void)speed;
            // A random frame from 1 to the last, which keeps creatures with the same animation out
            // of step.
            b->anim.time = 1.0f + rnd_frac() * (frames - 1.0f);
        }
        break;
    }
    case AI_HIDE: b->hidden = 1; break;
    case AI_SHOW: b->hidden = 0; break;
    case AI_POKE_INT:
        // The argument is the address of an int of the game, which is how a script sets flags such
        // as Kobbelin_Intro for other code to read.
        if (r->i)
            *(int32_t *)r->i = (int)f;
        break;
    case AI_POINT_SET: ai->point = (int8_t)a8; break;
    case AI_POINT2_SET: ai->point2 = (int8_t)a8; break;
    case AI_BODYFLAGS_SET:
        b->flags |= (uint32_t)arg;
        // The top and bottom depend on which way up the body is, so they are taken again when that
        // flag is touched.
        if (arg & OBJ_UPSIDEDOWN)
            GetTopBot(c);
        break;
    case AI_BODYFLAGS_CLEAR:
        b->flags &= ~(uint32_t)arg;
        if (arg & OBJ_UPSIDEDOWN)
            GetTopBot(c);
        break;
    // Also clears the target, so AI_SHOT_TARGET has to come after this row.
    case AI_SHOT_TYPE: t->shot_kind = arg; t->shot_target = nullptr; break;
    case AI_SHOT_TARGET: t->shot_target = pt(t, arg); break;
    // Volume and pitch are left in globals for the sound that is started next, so their rows stand
    // before the sound row.
    case AI_SFX_VOLUME: gamesfx_effect_volume = arg; break;
    case AI_SFX_PITCH: gamesfx_pitch = arg; break;
    case AI_SFX: GameSfx(arg, nullptr); break;
    case AI_SFX_AT: GameSfx(arg, &b->pos); break;
    case AI_SFX_AT_VOLUME: gamesfx_effect_volume = (int)f; GameSfx(arg, &b->pos); break;
    case AI_KABOOM: {
        // -1 means the creature's own place, any other value one of its points.
        kavec_s at = arg == -1 ? b->pos : *pt(t, arg);
        AddKaboom(16, &at, f);
        if (b->character == 128) {
            AddGameDebris(13, &at);
            AddGameDebris(14, &at);
        }
        break;
    }
    case AI_SHOOT: {
        // The argument has one bit for each of the 16 locators, and the shot starts from the mean
        // of those chosen: 3 means halfway between locators 0 and 1. Elements 12 to 14 of a
        // locator's matrix are its position. Without any bit there is no shot, which also avoids
        // dividing by zero.
        kavec_s at = {};
        int n = 0;
        for (int k = 0; k < 16; k++)
            if (arg & (1 << k)) {
                at.x += c->mtxLOCATOR[k].m[12];
                at.y += c->mtxLOCATOR[k].m[13];
                at.z += c->mtxLOCATOR[k].m[14];
                n++;
            }
        if (!n)
            break;
        at.x /= (float)n;
        at.y /= (float)n;
        at.z /= (float)n;
        AddProjectile(&at, t->shot_target, &b->mom, t->shot_kind, b->yrot, b);
        break;
    }
    case AI_CAMERA_JUDDER: JudderGameCamera(&GameCam, 0.3f, nullptr); break;
    case AI_DEBRIS_AT: AddGameDebris(arg, &b->pos); break;
    case AI_DEBRIS_CENTRE: AddGameDebris(arg, &t->centre); break;
    case AI_SPECIAL_RESET: ResetHGobjAnim(&ai->special); break;
    case AI_SPECIAL_START: StartHGobjAnim(&ai->special); break;
    case AI_KILL_PLAYER: kill_or_die(t, GetDieAnim(p, arg)); break;
    // Replaces the player's horizontal movement with one along the creature's heading; his
    // vertical movement stays.
    case AI_PUSH_PLAYER:
        p->mom.x = KaSin(b->yrot) * f;
        p->mom.z = KaCos(b->yrot) * f;
        break;
    case AI_SCALE_SET: ai->scale = f; break;
    case AI_WATCH0: set_watch(t, 0, a8, f, nullptr); break;
    case AI_WATCH1: set_watch(t, 1, a8, f, nullptr); break;
    // Kind 20 lets a function decide: it is called on each tick that the watch is tested, and the
    // watch fires when it returns anything but 0.
    case AI_WATCH0_CALL: set_watch(t, 0, 20, f, (ai_event_fn)r->i); break;
    case AI_WATCH1_CALL: set_watch(t, 1, 20, f, (ai_event_fn)r->i); break;
    // The label is looked up now and stored as a row number. set_watch resets that number to -1,
    // so this row has to follow its watch row.
    case AI_WATCH0_JUMP: ai->attackjump[0] = (int16_t)FindAILabel(c->cmdtable, arg); break;
    case AI_WATCH1_JUMP: ai->attackjump[1] = (int16_t)FindAILabel(c->cmdtable, arg); break;
    case AI_WATCH0_POINT: ai->attackpoint[0] = (int8_t)a8; break;
    case AI_WATCH1_POINT: ai->attackpoint[1] = (int8_t)a8; break;
    case AI_WATCH0_DEFER: ai->attackdefer[0] = a8; break;
    case AI_WATCH1_DEFER: ai->attackdefer[1] = a8; break;
    case AI_CALL:
        // The same kind of function that a watch can call, but here its result is ignored.
        if (r->i)
            ((ai_event_fn)r->i)(c, t->pts);
        break;
    case AI_HITMASK: t->hitmask = (uint16_t)a16; break;
    case AI_BECOME: ChangeCharacter(c, arg); break;
    case AI_PLAYER_BECOME: ChangeCharacter(player, arg); break;
    case AI_SWAP_CHARACTERS: {
        // Its own character is noted first, because the first change overwrites it.
        int mine = b->character;
        ChangeCharacter(c, p->character);
        ChangeCharacter(player, mine);
        break;
    }
    case AI_LABEL: break;
    }
}

// True for the rows that take no time. Jumps and conditions are handled before this is asked, so
// whatever is refused here, an unknown number included, stops the run of rows and is carried out
// as a timed action.
bool is_immediate(int op)
{
    return op >= 0 && op <= AI_LABEL && op != AI_NOP32 && op != AI_NOP88 && op != AI_NOP100 && op != AI_RUN &&
           !(op >= AI_IF && op <= AI_IF_PLAYER_CHARACTER);
}

// Shapes an action's progress for turning. At half time the sine version has done 0.707 of the
// turn, starting fast, and the cosine version 0.293, starting slowly; both begin at 0 and end at
// 1. 16384 is a quarter turn.
float f_of(const AI_s *ai, float ratio)
{
    if (ai->turnflags & AI_TURN_SIN)
        return KaSin((int)(ratio * 16384.0f));
    if (ai->turnflags & AI_TURN_COS)
        return 1.0f - KaCos((int)(ratio * 16384.0f));
    return ratio;
}

// Moves the creature for one tick in the mode that moveflags gives. If several mode flags are set,
// the first one tested here wins. Home and bob are applied afterwards to any mode. own_turn tells
// the caller that the mode has already set the heading.
void motion(ai_tick *t, float ratio, int *own_turn)
{
    creature_s *c = t->c;
    obj_s *b = t->b;
    AI_s *ai = t->ai;
    obj_s *p = &player->obj;
    uint16_t mf = ai->moveflags;
    // Walks the closed path of points away from the player. point is the start of the stretch the
    // creature is on.
    if (mf & AI_MOVE_PATH) {
        int here = ai->point, n = ai->point + 1 > last_point(t) ? 0 : ai->point + 1;
        kavec_s *a = pt(t, here), *nb = pt(t, n);
        float dx = nb->x - a->x, dz = nb->z - a->z;
        float px = p->pos.x - b->pos.x, pz = p->pos.z - b->pos.z;
        // The product is positive when the player lies in the direction of the next point; the
        // creature then goes back to the start of its stretch, and otherwise onward.
        bool forward = dx * px + dz * pz <= 0.0f;
        kavec_s *goal = forward ? nb : a;
        float step = ai->speed * tick_len();
        float d2 = KaVecXZDistSqr(goal, &b->pos, nullptr);
        // Close enough to arrive in this tick: it lands exactly on the point, height included, and
        // takes up the next stretch. This case also keeps the division by d below from meeting a
        // zero.
        if (step * step >= d2) {
            b->pos = *goal;
            ai->point = (int8_t)(forward ? n : (here - 1 < 0 ? last_point(t) : here - 1));
        } else {
            float d = KaFsqrt(d2);
            b->pos.x += (goal->x - b->pos.x) / d * step;
            b->pos.z += (goal->z - b->pos.z) / d * step;
        }
    } else if (mf & AI_MOVE_CIRCLE) {
        // The angle moves by turnspeed each tick: the bat's 436 takes about 150 ticks for a round.
        // The circle lies level around targetpos, at the target's height.
        ai->circle = (uint16_t)(ai->circle + (ai->reverse ? -ai->turnspeed : ai->turnspeed));
        b->pos.x = ai->targetpos.x + KaSin(ai->circle) * ai->radius;
        b->pos.y = ai->targetpos.y;
        b->pos.z = ai->targetpos.z + KaCos(ai->circle) * ai->radius;
    } else if (mf & AI_MOVE_LERP) {
        if (mf & AI_MOVE_EASEOUT) {
            // Mixed from the target back to the start, so the weight falls from 1 to 0. At half
            // time it is 1 - 0.707 = 0.293 here, with 71 % of the way done, and 0.707 in the
            // ease-in case, with 29 % done.
            lerp(&b->pos, &ai->targetpos, &ai->startpos, 1.0f - KaSin((int)(ratio * 16384.0f)));
        } else if (mf & AI_MOVE_EASEIN) {
            lerp(&b->pos, &ai->targetpos, &ai->startpos, KaCos((int)(ratio * 16384.0f)));
        } else {
            lerp(&b->pos, &ai->startpos, &ai->targetpos, ratio);
            if (mf & AI_MOVE_HOP)
                b->pos.y += KaSin((int)(ratio * 32768.0f)) * ai->height;
        }
    } else if (mf & AI_MOVE_LINE) {
        kavec_s *a = pt(t, ai->point), *e = pt(t, ai->point2);
        float len = KaVecXZDist(a, e, nullptr);
        // A line of no length has no fraction to walk: the creature stays.
        if (len > 0.0f) {
            float step = ai->speed * tick_len() / len;
            float r = RatioAlongLine(&p->pos, a, e);
            // Nothing happens while the player is less than a step away along the line, as the
            // creature would otherwise jump to and fro around him.
            if (fabsf(ai->ratio - r) > step) {
                if (ai->ratio > r) {
                    b->anim.newaction = 57;
                    ai->ratio -= step;
                } else {
                    b->anim.newaction = 50;
                    ai->ratio += step;
                }
                lerp(&b->pos, a, e, ai->ratio);
            }
        }
    } else if (mf & AI_MOVE_HEIGHT) {
        kavec_s *a = pt(t, ai->point), *e = pt(t, ai->point2);
        // The creature's middle follows the height of the player's middle, held between the
        // heights of the two points, whichever of them is the higher.
        float lo = a->y < e->y ? a->y : e->y, hi = a->y < e->y ? e->y : a->y;
        float goal = (p->bot + p->top) * 0.5f;
        goal = goal < lo ? lo : (goal > hi ? hi : goal);
        float d = goal - (b->pos.y + (b->objbot + b->objtop) * b->scale * 0.5f);
        // Within 0.2 it shows animation 34; further off it asks for 22 going down or 88 going up,
        // and falls back to 34 when the model lacks that one.
        if (fabsf(d) > 0.2f) {
            int want = d < 0.0f ? 22 : 88;
            CharacterModel *m = b->model;
            b->anim.newaction = (int16_t)((m && m->anmdata[want]) ? want : 34);
        } else {
            b->anim.newaction = 34;
        }
        // Covers 2 % of the remaining gap each tick, so it slows down as it gets near.
        b->pos.y += d * 0.02f;
    } else if (mf & AI_MOVE_TOFRO) {
        // Swings between the two points on a sine: angle 0 is halfway, 0x4000 is at point2 and
        // 0xC000 at point. The heading turns round with the angle, so the turn made is recorded
        // here and the caller is told to leave it alone.
        int before = b->yrot;
        ai->circle = (uint16_t)(ai->circle + ai->turnspeed);
        kavec_s *a = pt(t, ai->point), *e = pt(t, ai->point2);
        lerp(&b->pos, a, e, KaSin(ai->circle) * 0.5f + 0.5f);
        int h = heading_to(a, e) + ai->circle;
        if (ai->turnflags & AI_TURN_NEGATIVE)
            h += 0x8000;
        b->yrot = (uint16_t)h;
        b->dyrot = (int16_t)RotDiff(before, b->yrot);
        *own_turn = 1;
    }
    (void)c;
    // Taken before the bob is added. In a mode that sets the height afresh each tick, such as the
    // circle, home therefore stays free of the bob.
    if (mf & AI_MOVE_HOME)
        ai->homepos = b->pos;
    if (mf & AI_MOVE_BOB)
        b->pos.y = ai->homepos.y + KaSin(ai->bobang) * ai->bobheight;
}

// Sets the heading for one tick, by the first turn flag that matches in the order below. The fixed
// and target turns are worked out from startyaw and the action's progress; the others go on from
// the present heading.
void turning(ai_tick *t, float ratio)
{
    obj_s *b = t->b;
    AI_s *ai = t->ai;
    uint16_t tf = ai->turnflags;
    if (tf & AI_TURN_FIXED) {
        int d = (int)(ai->turn * 65536.0f * f_of(ai, ratio));
        b->yrot = (uint16_t)((tf & AI_TURN_NEGATIVE) ? ai->startyaw - d : ai->startyaw + d);
    } else if (tf & AI_TURN_TARGET) {
        b->yrot = (uint16_t)(ai->startyaw + (int)((float)turn_delta(t) * f_of(ai, ratio)));
    } else if (tf & (AI_TURN_NEAREST | AI_TURN_LOOKPOS | AI_TURN_CAMERA | AI_TURN_PLAYER)) {
        kavec_s at;
        if (tf & AI_TURN_NEAREST) {
            // With no such creature about, the heading stays as it is.
            if (FindNearestCreature(&b->pos, ai->nearestkind, &at) >= 1000000.0f)
                return;
        } else if (tf & AI_TURN_LOOKPOS) {
            at = ai_lookpos;
        } else if (tf & AI_TURN_CAMERA) {
            at = GameCam.pos;
        } else {
            at = player->obj.pos;
        }
        int a = (heading_to(&b->pos, &at) + ai->yawoffset) & 0xFFFF;
        b->yrot = (uint16_t)((tf & AI_TURN_SEEK) ? SeekRot(b->yrot, a, 3) : TurnRot(b->yrot, a, ai->turnspeed));
    } else if (tf & AI_TURN_MOTION) {
        // mom is the movement of this very tick, which the caller works out just before. A
        // creature that did not move horizontally keeps its heading.
        if (b->mom.x != 0.0f || b->mom.z != 0.0f) {
            int a = (KaAtan2D(b->mom.x, b->mom.z) + ai->yawoffset) & 0xFFFF;
            int d = RotDiff(b->yrot, a);
            // Turns by at most turnspeed and takes the exact heading once it is nearer than that,
            // so it does not swing around it.
            if (abs(d) > ai->turnspeed)
                b->yrot = (uint16_t)(b->yrot + (d > 0 ? ai->turnspeed : -ai->turnspeed));
            else
                b->yrot = (uint16_t)a;
        }
    } else if (tf & AI_TURN_SPIN) {
        b->yrot = (uint16_t)(b->yrot + ai->turnspeed);
    }
}

// Fits the creature's height to the surface after it has moved. Without AI_GROUND_ON the height
// from the motion stands. If no ground is found, shown by 2000000, the height is left alone as
// well.
void ground(ai_tick *t, float ratio)
{
    obj_s *b = t->b;
    AI_s *ai = t->ai;
    uint16_t gf = ai->groundflags;
    if (!(gf & AI_GROUND_ON))
        return;
    // Distance from the position to the lowest point, so shadow - rest is the height at which the
    // creature stands on the ground.
    float rest = b->objbot * b->scale;
    if (gf & AI_GROUND_ROOF) {
        kavec_s at = b->pos;
        at.y -= 1.0f;
        b->shadow = NewShadowMaskPlat(&at, 0.0f, -1);
        GetSurfaceInfo(b, 1, b->shadow);
        if (b->roofheight != 2000000.0f)
            b->pos.y = b->roofheight - b->objtop * b->scale;
    } else {
        probe_ground(t);
        if (b->shadow != 2000000.0f) {
            if (gf & AI_GROUND_STICK) {
                b->pos.y = b->shadow - rest;
                b->ground = 3;
            } else if (gf & AI_GROUND_LAND) {
                // Lets the creature stay in the air and only keeps it from sinking below the
                // ground, where AI_GROUND_STICK above holds it down all the time.
                if (b->pos.y <= b->shadow - rest) {
                    b->pos.y = b->shadow - rest;
                    b->ground = 3;
                }
            } else if (gf & AI_GROUND_HEIGHT) {
                b->pos.y = b->shadow - rest + ai->height;
            } else if (gf & (AI_GROUND_RISE | AI_GROUND_FALL)) {
                // The height over the ground follows the action's progress. With height 2 and a
                // quarter of the time gone, rising gives 0.5 and falling 1.5.
                b->pos.y = b->shadow - rest + ai->height * ((gf & AI_GROUND_FALL) ? 1.0f - ratio : ratio);
            }
        }
    }
    ObjectRotation(b, 2, 0);
}

// Tests one watch. Kinds 0, 1, 10 and 11 measure between the creature and the player, 4 to 7
// between the player and one of the creature's points. Kinds without a case here do not fire.
bool watch_fires(ai_tick *t, int slot)
{
    obj_s *b = t->b;
    AI_s *ai = t->ai;
    obj_s *p = &player->obj;
    int kind = ai->attack[slot];
    float dist = ai->attackdist[slot];
    // A dying player sets off none of these kinds. Kind 9, which asks for exactly that, and kinds
    // 19 and 20 are still tested.
    bool quiet = (kind <= 8 || (kind >= 10 && kind <= 14) || kind == 16 || kind == 18) && player_dying();
    if (quiet)
        return false;
    kavec_s pc = player_centre();
    switch (kind) {
    case 0: {
        // Kind 0 measures from middle to middle. Kind 1 measures at foot level and takes the
        // ground below the creature, where known, as its feet.
        kavec_s mc = {b->pos.x, (b->bot + b->top) * 0.5f, b->pos.z};
        return KaVecDist(&mc, &pc, nullptr) < dist;
    }
    case 1: {
        kavec_s mf = {b->pos.x, b->shadow != 2000000.0f ? b->shadow : b->pos.y, b->pos.z};
        kavec_s pf = {p->pos.x, p->bot, p->pos.z};
        return KaVecDist(&mf, &pf, nullptr) < dist;
    }
    case 2: return dist > fabsf(line_offset(t));
    case 3: return fabsf(line_offset(t)) > dist;
    case 4: return KaVecXZDist(&p->pos, pt(t, ai->attackpoint[slot]), nullptr) < dist;
    case 5: return KaVecDist(&pc, pt(t, ai->attackpoint[slot]), nullptr) < dist;
    case 6: return KaVecXZDist(&p->pos, pt(t, ai->attackpoint[slot]), nullptr) > dist;
    case 7: return KaVecDist(&pc, pt(t, ai->attackpoint[slot]), nullptr) > dist;
    case 8: return b->contact == p && b->contactkind == 2;
    case 9: return player_dying();
    case 10: return KaVecDist(&p->pos, &b->pos, nullptr) < dist;
    case 11: return KaVecDist(&p->pos, &b->pos, nullptr) > dist;
    case 12: return KaVecXZDist(&p->pos, &b->pos, nullptr) < dist;
    case 13: return KaVecXZDist(&p->pos, &b->pos, nullptr) > dist;
    case 14: return plr_crates.value >= DESTRUCTIBLECRATECOUNT;
    case 16: return b->contact == p;
    case 18: return b->hit != 0;
    case 19: return t->c->tickflag == 2;
    // The function runs on each test, so anything it does besides answering is repeated every tick
    // until the watch fires or ends.
    case 20: return ai->event_function[slot] && ((ai_event_fn)ai->event_function[slot])(t->c, t->pts) != 0;
    }
    return false;
}

// The player's spin in its active part: the same test as his idle logic.
bool player_spinning(void) { return player->spin != 0; }

// Tests the player against a sphere at each locator in contactmask. The first that touches settles
// the matter for this tick. A spinning player is stopped or pushed away; any other is killed
// through kill_or_die, which may cost the creature its life instead.
void contact_spheres(ai_tick *t)
{
    creature_s *c = t->c;
    obj_s *b = t->b;
    AI_s *ai = t->ai;
    obj_s *p = &player->obj;
    if (!ai->contactmask || !b->drawn)
        return;
    // Both pairs are per-tick values of the same amount per second: 0.01 * 60 = 0.012 * 50 = 0.6
    // and 0.1 * 60 = 0.12 * 50 = 6.
    float tol = at60() ? 0.01f : 0.012f, push = at60() ? 0.1f : 0.12f;
    for (int i = 0; i < 16; i++) {
        if (!(ai->contactmask & (1 << i)) || !b->model || !b->model->pLOCATOR[i])
            continue;
        float r = ai->contactradius * b->scale;
        kavec_s at = {c->mtxLOCATOR[i].m[12], c->mtxLOCATOR[i].m[13], c->mtxLOCATOR[i].m[14]};
        // They touch when the height ranges overlap and the horizontal distance is within the two
        // radii, so both are treated as upright cylinders.
        if (!(p->bot <= at.y + r && at.y - r <= p->top && KaVecXZDist(&p->pos, &at, nullptr) <= p->radius + r))
            continue;
        // A creature whose AI_HARM_SET is 0 does nothing by touch, not even the push.
        if (b->attack == 0)
            return;
        if (player_spinning()) {
            // Where the player was on the tick before decides the side: his old bottom above the
            // sphere means that he landed on it, his old top below it that he bumped his head, and
            // anything else is a side hit.
            if (at.y + r - tol <= p->oldbot) {
                p->mom.y = 0.0f;
                p->landed = 1;
                NewRumble(&player->rumble, 127);
                NewBuzz(&player->rumble, at60() ? 12 : 10);
            } else if (at.y - r + tol >= p->oldtop) {
                p->mom.y = 0.0f;
            } else {
                kavec_s away;
                float d = KaVecXZDist(&p->pos, &at, &away);
                // Standing exactly on the centre gives no direction and no push, and the test
                // avoids the division by zero.
                if (d > 0.0f) {
                    p->mom.x = away.x / d * push;
                    p->mom.z = away.z / d * push;
                }
            }
        } else {
            kill_or_die(t, ai->contactkill != -1 ? ai->contactkill : GetDieAnim(p, -1));
        }
        return;
    }
}

// Reports the script, the AI type and the row number where the budget ran out, then stops the
// game. The name is cut at 16 characters, the most a type name has.
[[noreturn]] void budget_fatal(ai_tick *t, const creatcmd_s *row)
{
    char text[256];
    snprintf(text, sizeof text,
             "MoveCreature - %s of AI type \"%.16s\" ran %d rows in one tick without ending it (at row %d); "
             "the script data is damaged",
             t->script_name, t->type_name, (int)AI_ROW_BUDGET, (int)(row - t->c->cmdtable));
    om_game_fatal(text);
}

} // namespace

// Runs one tick of a creature. A flying dead one drifts and hits things. A live one runs its
// script: rows that take no time up to the next timed action, one tick of that action, and more
// rows at once if the action ended. Death, contact with the player, animation and sounds follow.
// Step numbers in the comments below refer to these stages.
void MoveCreature__retail(creature_s *c)
{
    obj_s *b = &c->obj;
    AI_s *ai = &c->ai;
    obj_s *p = &player->obj;
    // The tests below use the player's bottom and top, so they are brought up to date before any
    // of them.
    GetTopBot(player);
    NewTopBot(p);
    ai_tick t = {};
    t.c = c;
    t.b = b;
    t.ai = ai;
    // A creature without an instance works on these eight points at the origin, so the helpers
    // need no test for missing points.
    static kavec_s no_points[8];
    t.pts = no_points;
    t.type_name = "";
    t.script_name = "a script of its own";
    if (c->aiindex >= 0 && c->aiindex < AI_INSTANCES) {
        aitab_s *inst = &AITab[(int)c->aiindex];
        t.pts = inst->pos;
        if (inst->type < AI_TYPES) {
            t.npts = AIType[inst->type].numpoints;
            t.type_name = AIType[inst->type].name;
        }
    }
    if (t.npts > 8)
        t.npts = 8;
    // A script the data image has not filled (it is all zeros, without its
    // end row) would run its first row forever: the creature stands still.
    bool ready = c->cmdtable != nullptr;
    // Only scripts listed in AIScripts can be checked for being filled; others are run as they
    // are.
    if (const aiscript_s *sc = ready ? FindAIScript(c->cmdtable) : nullptr) {
        t.script_name = sc->name;
        ready = sc->rows[sc->count - 1].op == AI_END;
    }
    t.hitmask = t.npts;

    // A body thrown by FlyGameObject keeps its last movement, with nothing here to slow it down.
    if (b->dead == 1) {
        b->pos.x += b->mom.x;
        b->pos.y += b->mom.y;
        b->pos.z += b->mom.z;
        int hit = HitCreatures(b, 1, 4);
        // Collected with |= and not ||, so that crates and items are hit even when a creature was.
        // Any hit sets the death time to its full length.
        hit |= HitCrates(b, 1);
        hit |= HitItems(b);
        if (hit)
            b->dietime = b->dieduration;
        else
            HitGrobo(b, 0);
    } else if (b->dead == 0 && ready) {
        t.centre = kavec_s{b->pos.x, b->pos.y + (b->objbot + b->objtop) * b->scale * 0.5f, b->pos.z};
        // Taken before the rows run, so the movement worked out below also includes jumps made by
        // position rows in this tick.
        b->oldpos = b->pos;
        b->anim.oldaction = b->anim.action;
        OldTopBot(b);
        // Null means a script not yet begun; from here on cmdcurr is the timed row being carried
        // out.
        if (!c->cmdcurr)
            c->cmdcurr = c->cmdtable;
        creatcmd_s *cmd = c->cmdcurr;
        int rows = 0;
        // Each round runs the free rows and then one tick of a timed action. When the action ends,
        // another round follows in the same tick, so there is no idle tick between two actions.
        for (;;) {
            // Step 5: the immediate rows, jumps and conditions.
            for (;;) {
                // Counts every row of the tick over all rounds, jumps included, so a loop without
                // a timed row is caught wherever it closes.
                if (++rows > AI_ROW_BUDGET)
                    budget_fatal(&t, cmd);
                int op = cmd->op;
                if (op == AI_GOTO) {
                    // Follows jumps until the row is something else. A missing label leads to the
                    // first row.
                    do {
                        cmd = label_row(c, (int32_t)cmd->i);
                        if (++rows > AI_ROW_BUDGET)
                            budget_fatal(&t, cmd);
                    } while (cmd->op == AI_GOTO);
                    continue;
                }
                if (op >= AI_IF && op <= AI_IF_PLAYER_CHARACTER) {
                    // The row after a condition is used up either way. If its jump applies, cmd
                    // goes to the label, and the step below moves past that label; if not, the
                    // same step passes over the jump row.
                    bool v = condition(&t, cmd);
                    cmd++;
                    if ((cmd->op == AI_THEN_GOTO && v) || (cmd->op == AI_ELSE_GOTO && !v))
                        cmd = label_row(c, (int32_t)cmd->i);
                } else if (is_immediate(op)) {
                    immediate(&t, cmd);
                } else {
                    break;
                }
                // After each free row the time and the start values are set anew, so the next
                // timed action begins from where the rows have put the creature.
                // AI_DURATION_DISTANCE and AI_DURATION_TURN rely on this as well.
                b->mom = kavec_s{};
                ai->time = 0.0f;
                cmd++;
                ai->startpos = b->pos;
                ai->startcircle = ai->circle;
                ai->startyaw = b->yrot;
            }
            // On the next tick the script resumes at this timed row, whose setting-up rows are
            // then not run again.
            c->cmdcurr = cmd;
            // A creature whose script reached its death or end row dies at
            // the end of this tick whatever the action's time; going on
            // would run past the script's last row.
            if (cmd->op == AI_DIE || cmd->op == AI_END)
                break;
            // Step 6: the timed action's time.
            ai->time += tick_len();
            // keep means that the action goes on next tick; test says whether the watches may
            // still end it. Both drop when the time is up.
            bool keep = true, test = true;
            creatcmd_s *next = cmd + 1;
            float ratio = 0.0f;
            if (ai->duration > 0.0f) {
                if (ai->time >= ai->duration) {
                    // Held at the full time, so the progress is exactly 1 and the creature ends
                    // right on its target.
                    ai->time = ai->duration;
                    keep = false;
                    test = false;
                    // A deferred watch that fired during the action takes its jump now. Slot 1
                    // comes before slot 0, and only one of them is used.
                    for (int s = 1; s >= 0; s--)
                        if (ai->attack[s] != 0xFF && ai->attackfired[s]) {
                            if (ai->attackjump[s] >= 0)
                                next = &c->cmdtable[ai->attackjump[s]];
                            break;
                        }
                    // Watches belong to one action; the rows before the next one have to set them
                    // again.
                    ai->attack[0] = ai->attack[1] = 0xFF;
                }
                ratio = ai->time / ai->duration;
            }
            // Steps 7 to 10: motion, heading and ground.
            ai->bobang = (uint16_t)(ai->bobang + ai->bobspeed);
            int own_turn = 0;
            motion(&t, ratio, &own_turn);
            // Worked out before the turning, because AI_TURN_MOTION faces along this movement.
            b->mom = kavec_s{b->pos.x - b->oldpos.x, b->pos.y - b->oldpos.y, b->pos.z - b->oldpos.z};
            b->dist = KaVecMag(&b->mom);
            b->xzdist = KaFsqrt(b->mom.x * b->mom.x + b->mom.z * b->mom.z);
            int before = b->yrot;
            // On a circle the creature faces along its way, a quarter turn from the angle at which
            // it stands: at angle 0 it is on the +z side and moves toward +x, which is heading
            // 0x4000. Going the other way it is minus a quarter.
            if (ai->moveflags & AI_MOVE_CIRCLE)
                b->yrot = (uint16_t)(ai->circle + (ai->reverse ? -0x4000 : 0x4000));
            else if (!own_turn)
                turning(&t, ratio);
            if (!own_turn)
                b->dyrot = (int16_t)RotDiff(before, b->yrot);
            // Cleared each tick; ground() sets it again if the creature stands on something.
            b->ground = 0;
            ground(&t, ratio);
            // The ground step may have changed the height, so the vertical movement is worked out
            // once more.
            b->mom.y = b->pos.y - b->oldpos.y;
            // Step 11: the watches. A deferred watch keeps its kind so that
            // the end of the action can still take its jump, and one that
            // already fired is not tested again.
            if (test) {
                // Slot 0 is asked first, and at most one watch takes effect in a tick.
                for (int s = 0; s < 2; s++) {
                    if (ai->attack[s] == 0xFF || ai->attackfired[s] || !watch_fires(&t, s))
                        continue;
                    if (ai->attackdefer[s] & 1) {
                        ai->attackfired[s] = 1;
                    } else {
                        // Ends the action at once, although its time is not up, and goes to the
                        // jump row or the row after the action.
                        keep = false;
                        next = ai->attackjump[s] >= 0 ? &c->cmdtable[ai->attackjump[s]] : cmd + 1;
                        ai->attack[0] = ai->attack[1] = 0xFF;
                    }
                    break;
                }
            }
            if (keep)
                break;
            // Clears the action's traces before the next round, since the next row may be a timed
            // one with no free row before it to do this.
            ai->time = 0.0f;
            ai->startpos = b->pos;
            ai->startyaw = b->yrot;
            cmd = c->cmdcurr = next;
        }
    }

    // Step 12: the end of the tick.
    creatcmd_s *cur = c->cmdcurr;
    if (cur && (cur->op == AI_DIE || cur->op == AI_END) && b->dead == 0) {
        // AI_END counts as a death of kind 0. Kind 1, or kind 0 without side bits 2 or 4, throws
        // the creature off, away from the player; kind 0 with one of these bits becomes kind 4;
        // any other kind is passed on, such as the seal's 7.
        int arg = cur->op == AI_END ? 0 : (int32_t)cur->i;
        if (arg == 1 || (arg == 0 && !(b->hitside & (2 | 4)))) {
            FlyGameObject(b, heading_to(&p->pos, &b->pos));
            KillGameObject(b, 1);
        } else if (arg == 0) {
            KillGameObject(b, 4);
        } else {
            KillGameObject(b, arg);
        }
    }
    // Comes after the death above, so a creature that has just died no longer touches the player.
    if (b->dead == 0 && p->dead == 0)
        contact_spheres(&t);
    float speed = anim_speed();
    CharacterModel *model = b->model;
    if (b->dead) {
        // A dead creature plays its death animation if it has one and otherwise freezes on its
        // frame. It may also be animated with another model.
        if (b->dieanim != -1)
            b->anim.newaction = b->dieanim;
        else
            speed = 0.0f;
        if (b->diemodel >= 0 && b->diemodel < CMODEL_SLOTS)
            model = &CModel[(int)b->diemodel];
    } else if (ai->forcedanim != -1) {
        b->anim.newaction = ai->forcedanim;
    }
    if (ai->idle)
        UpdateCharacterIdle(c, b->character);
    if (model)
        UpdateAnimPacket(model, &b->anim, speed, b->xzdist);
    b->ticks++;
    // A falling mine sounds while it moves sideways faster than a third of a unit per second,
    // 0.00555 * 60 or 0.00666 * 50, with one sound for each of three levels and none elsewhere.
    if (b->character == 154 && c->aiindex >= 0 && AITab[(int)c->aiindex].type == 53 &&
        b->xzdist > (at60() ? 0.00555f : 0.00666f)) {
        int sound = Level == 2 ? 203 : Level == 6 ? 202 : Level == 34 ? 201 : -1;
        if (sound >= 0)
            GameSfxLoop(sound, &b->pos);
    }
    if (b->character == 177) {
        gamesfx_pitch = 1882;
        gamesfx_effect_volume = 0x3FFF;
        GameSfxLoop(97, &b->pos);
    }
}

// ------------------------------------------------------------ the boss fights on foot

namespace {

// A fifth of a second at either tick rate.
int buzz_ticks(void) { return at60() ? 12 : 10; }

// The beaten boss counts double when the hub's boss was beaten before.
void boss_beaten(void) { boss_dead = Hub >= 0 && Hub < HUBS && (Game.hub[Hub].flags & HUB_BOSS) ? 2 : 1; }

kavec_s locator_pos(creature_s *c, int n)
{
    const float *m = c->mtxLOCATOR[n].m;
    return kavec_s{m[12], m[13], m[14]};
}

// A burst along a row of four points, the last one first: each earlier
// point starts ten frames after the one behind it.
void punch_row(creature_s *c, kavec_s *row)
{
    // The delays are 30, 20, 10 and 0 for points 0 to 3, so the burst runs from the last point to
    // the first, turned to the creature's heading. A burst that got no key in range is passed over
    // and the others still start.
    GameSfx(203, &c->obj.pos);
    const int type = GDebType(141);
    for (int i = 0; i < 4; i++) {
        int key = -1;
        AddFiniteShotDebrisEffect(&key, type, &row[i].x, 1);
        if (key < 0 || key >= DEB_KEYS)
            continue;
        DebrisEmitterOrientation(key, 0, (int16_t)c->obj.yrot);
        debkeydata[key].delay = (int16_t)(30 - 10 * i);
    }
}

} // namespace

// The two rows are fixed places in the level and do not move with the boss. Each is four points, 4
// units apart.
kavec_s punchpos1[4] = {{-10.0f, -0.7f, -14.25f}, {-6.0f, -0.7f, -14.25f}, {-2.0f, -0.7f, -14.25f}, {2.0f, -0.7f, -14.25f}};
kavec_s punchpos2[4] = {{6.5f, -0.7f, -10.5f}, {6.5f, -0.7f, -6.5f}, {6.5f, -0.7f, -2.5f}, {6.5f, -0.7f, 2.5f}};

// The boss functions all have the form that AI_CALL and the AI_WATCH_CALL rows expect. Those that
// only carry out something return 1, which AI_CALL ignores and a watch would take as having fired.
int WaterVostigFunction_Attack(creature_s *c, kavec_s *)
{
    gamesfx_effect_volume = 32766;
    GameSfx(136, &c->obj.pos);
    NewRumble(&player->rumble, 191);
    NewBuzz(&player->rumble, buzz_ticks());
    return 1;
}

int WaterVostigFunction_Punch1(creature_s *c, kavec_s *)
{
    punch_row(c, punchpos1);
    return 1;
}

int WaterVostigFunction_Punch2(creature_s *c, kavec_s *)
{
    punch_row(c, punchpos2);
    return 1;
}

// Scatters 64 pieces of debris, each at a random angle and up to one unit from its base, with a
// sound, a shake of the camera and rumble.
int WaterVostigFunction_Spladoosh(creature_s *c, kavec_s *)
{
    obj_s *b = &c->obj;
    GameSfx(71, &b->pos);
    JudderGameCamera(&GameCam, 0.2f, nullptr);
    NewRumble(&player->rumble, 127);
    NewBuzz(&player->rumble, buzz_ticks());
    // The splash lands two units in front of him, around his hands or his
    // feet.
    const float fx = 2.0f * KaSin(b->yrot), fz = 2.0f * KaCos(b->yrot);
    for (int n = 0; n < 64; n++) {
        kavec_s v = {0.0f, 0.0f, rnd_frac()};
        KaVecRotateY(&v, &v, qrand());
        int r = qrand();
        // A quarter of the pieces start from locator 0, a quarter from locator 1 and half from the
        // body's position. The height comes from the body for all of them, so the splash lies
        // level.
        kavec_s base = r < 0x4000 ? locator_pos(c, 0) : r < 0x8000 ? locator_pos(c, 1) : b->pos;
        kavec_s p = {v.x + base.x - fx, v.y + b->pos.y, v.z + base.z - fz};
        AddGameDebrisRot(142, &p, 1, 0, 0);
    }
    return 1;
}

int WaterVostigFunction_Defeated(creature_s *, kavec_s *)
{
    boss_beaten();
    return 1;
}

// Through these two flags the boss scripts take turns. PunchZeltor raises SpaceVostig_Punch, which
// the other script waits for; that script raises SpaceZeltor_Back once it has returned, which the
// first one waits for. Each script lowers its own flag again with AI_POKE_INT.
int32_t SpaceVostig_Punch, SpaceZeltor_Back;

namespace {

// The points to visit in each phase, as numbers from 1 to 4. The lengths in kobbelin_phaselen have
// to be kept in step with these tables.
const uint8_t kobbelin_phase1tab[1] = {1};
const uint8_t kobbelin_phase2tab[2] = {2, 1};
const uint8_t kobbelin_phase3tab[4] = {3, 1, 2, 3};
const uint8_t kobbelin_phase4tab[8] = {4, 1, 3, 4, 2, 1, 3, 4};
const uint8_t *const kobbelin_phasetab[4] = {kobbelin_phase1tab, kobbelin_phase2tab, kobbelin_phase3tab,
                                             kobbelin_phase4tab};
const int kobbelin_phaselen[4] = {1, 2, 4, 8};

// Phase 4 is the state after the last hit. It has no sequence, so the callers fall back to a count
// of 1 and random points.
bool sequence_phase(void) { return kobbelin_attack_phase >= 0 && kobbelin_attack_phase <= 3; }

// The random number's low bits repeat in short cycles (0, 1, 0, 1 ... for
// the lowest): the fights' small choices take its top bits.
int random_below(int n) { return (qrand() * n) >> 16; }

} // namespace

// Begins a round: count1 is the number of points still to visit. The script lowers it after each
// visit and starts a new round at 0.
int SpaceVostigFunction_NewCount(creature_s *c, kavec_s *)
{
    c->ai.count1 = (uint8_t)(sequence_phase() ? kobbelin_phaselen[kobbelin_attack_phase] : 1);
    return 1;
}

// Chooses the next point to jump to and the animation for getting there. The script then looks at
// the animation to decide which of its two jump parts to run.
int SpaceVostigFunction_NewPoint(creature_s *c, kavec_s *points)
{
    AI_s *ai = &c->ai;
    const int was = ai->point;
    int now;
    if (sequence_phase()) {
        const int len = kobbelin_phaselen[kobbelin_attack_phase];
        // count1 runs down while the sequence runs up. In phase 2 with length 4, the counts 4, 3,
        // 2, 1 give places 0 to 3 and so points 3, 1, 2, 3.
        int k = len - ai->count1;
        // A count left from a longer phase would read past the sequence.
        if (k < 0 || k >= len)
            k = 0;
        now = kobbelin_phasetab[kobbelin_attack_phase][k];
    } else {
        // Outside the sequences, draws until the point differs from the present one.
        do
            now = 1 + random_below(4);
        while (now == was);
    }
    ai->point = (int8_t)now;
    ai->targetpos = points[now];
    // 44 when leaving point 0 or staying at the same point, 50 toward a higher number and 57
    // toward a lower one.
    c->obj.anim.newaction = (int16_t)(was == 0 || was == now ? 44 : now > was ? 50 : 57);
    return 1;
}

// Sends him back to point 0, where the script goes on to PunchZeltor instead of choosing another
// point.
int SpaceVostigFunction_AttackZeltor(creature_s *c, kavec_s *points)
{
    c->ai.point = 0;
    c->ai.targetpos = points[0];
    c->obj.anim.newaction = 44;
    return 1;
}

// The flag is raised even when no such creature is found.
int SpaceVostigFunction_PunchZeltor(creature_s *, kavec_s *)
{
    FindNearestCreature(&player->obj.pos, SPACE_ZELTOR_CHARACTER, nullptr);
    if (temp_creature_i >= 0)
        Character[temp_creature_i].obj.anim.newaction = 73;
    SpaceVostig_Punch = 1;
    return 1;
}

// Used as a watch: it is asked on every tick and ends the wait once the other script has raised
// the flag.
int SpaceVostigFunction_CheckZeltorBack(creature_s *, kavec_s *) { return SpaceZeltor_Back; }

int SpaceZeltorFunction_CheckPunch(creature_s *, kavec_s *) { return SpaceVostig_Punch; }

// Stops the player's horizontal movement at the hit and leaves the vertical part alone.
int SpaceZeltorFunction_TakeHit(creature_s *c, kavec_s *)
{
    GameSfx(55, &c->obj.pos);
    player->obj.mom.x = 0.0f;
    player->obj.mom.z = 0.0f;
    return 1;
}

// SpaceZeltor_Defeated is what the other script tests with AI_IF_INT to go into its final idle.
int SpaceZeltorFunction_Defeated(creature_s *, kavec_s *)
{
    boss_beaten();
    SpaceZeltor_Defeated = 1;
    return 1;
}

// These two scripts stand down here because their rows hold the addresses of the functions and
// flags above.
#define R(op, i, f) {op, (intptr_t)(i), f}
// After the entrance, label 99 starts a round and label 100 visits its points. When the count
// reaches 0 he plays animation 115 three times, watched by kind 19. If that fires he goes to label
// 97, returns to point 0 and punches the villain, then waits until that one is back. Otherwise a
// new round starts. Once the villain is defeated, label 102 idles for good.
struct creatcmd_s CMD_SPACEVOSTIG[112] = {
    R(AI_INIT, 0, 0.0f), R(AI_SCALE_SET, 0, 0.77f), R(AI_BODYFLAGS_SET, 4096, 0.0f),
    R(AI_POKE_INT, &SpaceVostig_Punch, 0.0f), R(AI_ANIM_START, 34, 0.0f), R(AI_POS_POINT, 5, 0.0f),
    R(AI_FACE_PLAYER, 0, 0.0f), R(AI_DURATION_SET, 0, 1.0f), R(AI_RUN, 0, 0.0f), R(AI_ANIM_SET, 44, 0.0f),
    R(AI_DURATION_ANIM_TO_FRAME, 0, 11.0f), R(AI_RUN, 0, 0.0f), R(AI_SFX_AT, 47, 0.0f), R(AI_TARGET_POINT, 0, 0.0f),
    R(AI_MOVEFLAGS_SET, 2049, 3.0f), R(AI_TURNFLAGS_SET, 4112, 0.0f), R(AI_GROUNDFLAGS_SET, 1, 0.0f),
    R(AI_DURATION_ANIM_TO_FRAME, 0, 27.0f), R(AI_RUN, 0, 0.0f), R(AI_POKE_INT, &Kobbelin_Intro, 0.0f),
    R(AI_CAMERA_JUDDER, 0, 0.3f), R(AI_SFX_AT, 17, 0.0f), R(AI_MOVEFLAGS_SET, 0, 0.0f),
    R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_DURATION_ANIM_REST, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_ANIM_SET, 34, 0.0f),
    R(AI_POINT_SET, 0, 0.0f), R(AI_FACE_LOOKPOS, 0, 0.0f), R(AI_TURNFLAGS_SET, 4112, 0.0f),
    R(AI_DURATION_SET, 0, 1.0f), R(AI_RUN, 0, 0.0f), R(AI_LABEL, 99, 0.0f),
    R(AI_CALL, SpaceVostigFunction_NewCount, 0.0f), R(AI_LABEL, 100, 0.0f),
    R(AI_CALL, SpaceVostigFunction_NewPoint, 0.0f), R(AI_IF_ANIM, 44, 0.0f), R(AI_THEN_GOTO, 106, 0.0f),
    R(AI_DURATION_ANIM_TO_FRAME, 0, 12.0f), R(AI_RUN, 0, 0.0f), R(AI_SFX_AT, 47, 0.0f),
    R(AI_MOVEFLAGS_SET, 2049, 2.0f), R(AI_GROUNDFLAGS_SET, 1, 0.0f), R(AI_DURATION_ANIM_REST, 0, 29.0f),
    R(AI_RUN, 0, 0.0f), R(AI_CAMERA_JUDDER, 0, 0.3f), R(AI_SFX_AT, 17, 0.0f), R(AI_SFX_AT, 130, 0.0f),
    R(AI_MOVEFLAGS_SET, 0, 0.0f), R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_DURATION_ANIM_REST, 0, 0.0f),
    R(AI_RUN, 0, 0.0f), R(AI_GOTO, 119, 0.0f), R(AI_LABEL, 97, 0.0f), R(AI_ANIM_SET, 73, 0.0f),
    R(AI_DURATION_ANIM, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_CALL, SpaceVostigFunction_AttackZeltor, 0.0f),
    R(AI_LABEL, 106, 0.0f), R(AI_DURATION_ANIM_TO_FRAME, 0, 11.0f), R(AI_RUN, 0, 0.0f), R(AI_SFX_AT, 47, 0.0f),
    R(AI_MOVEFLAGS_SET, 2049, 3.0f), R(AI_GROUNDFLAGS_SET, 1, 0.0f), R(AI_DURATION_ANIM_TO_FRAME, 0, 27.0f),
    R(AI_RUN, 0, 0.0f), R(AI_CAMERA_JUDDER, 0, 0.3f), R(AI_SFX_AT, 17, 0.0f), R(AI_IF_POINT, 0, 0.0f),
    R(AI_THEN_GOTO, 120, 0.0f), R(AI_SFX_AT, 130, 0.0f), R(AI_LABEL, 120, 0.0f), R(AI_MOVEFLAGS_SET, 0, 0.0f),
    R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_DURATION_ANIM_REST, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_IF_POINT, 0, 0.0f),
    R(AI_ELSE_GOTO, 119, 0.0f), R(AI_CALL, SpaceVostigFunction_PunchZeltor, 0.0f), R(AI_ANIM_SET, 0, 0.0f),
    R(AI_DURATION_ANIM, 0, 1.0f), R(AI_RUN, 0, 0.0f), R(AI_POKE_INT, &SpaceVostig_Punch, 0.0f),
    R(AI_ANIM_SET, 34, 0.0f), R(AI_DURATION_SET, 0, 3.0f), R(AI_RUN, 0, 0.0f),
    R(AI_IF_INT, &SpaceZeltor_Defeated, 1.0f), R(AI_THEN_GOTO, 102, 0.0f),
    R(AI_WATCH0_CALL, SpaceVostigFunction_CheckZeltorBack, 0.0f), R(AI_DURATION_FOREVER, 0, 0.0f),
    R(AI_RUN, 0, 0.0f), R(AI_GOTO, 99, 0.0f), R(AI_LABEL, 119, 0.0f), R(AI_IF_INT, &SpaceZeltor_Defeated, 1.0f),
    R(AI_THEN_GOTO, 102, 0.0f), R(AI_ANIM_SET, 34, 0.0f), R(AI_DURATION_SET, 0, 3.0f), R(AI_RUN, 0, 0.0f),
    R(AI_COUNT1_DEC, 0, 0.0f), R(AI_IF_COUNT1, 0, 0.0f), R(AI_ELSE_GOTO, 100, 0.0f), R(AI_ANIM_SET, 115, 0.0f),
    R(AI_WATCH0, 19, 0.0f), R(AI_WATCH0_JUMP, 97, 0.0f), R(AI_DURATION_ANIM, 0, 3.0f), R(AI_RUN, 0, 0.0f),
    R(AI_GOTO, 99, 0.0f), R(AI_LABEL, 102, 0.0f), R(AI_ANIM_SET, 34, 0.0f), R(AI_DURATION_FOREVER, 0, 0.0f),
    R(AI_RUN, 0, 0.0f), R(AI_END, 0, 0.0f),
};
// Waits at label 116 for the punch, is thrown to point 1 and for a while can be hit, watched by
// kind 18. A hit goes to label 104 and lowers count2, which starts at 4; at 0 label 100 reports
// the defeat. Otherwise label 102 brings him back to point 0, raises SpaceZeltor_Back and waits
// again. UpdateKOBBELIN reads the phase of the fight from this count2.
struct creatcmd_s CMD_SPACEZELTOR[79] = {
    R(AI_INIT, 0, 0.0f), R(AI_BODYFLAGS_SET, 266272, 0.0f), R(AI_POKE_INT, &SpaceZeltor_Defeated, 0.0f),
    R(AI_COUNT2_SET, 4, 0.0f), R(AI_HARM_SET, 0, 0.0f), R(AI_HURTBY_SET, 510, 0.0f), R(AI_ANIM_START, 34, 0.0f),
    R(AI_POS_POINT, 0, 0.0f), R(AI_FACE_LOOKPOS, 0, 0.0f), R(AI_TURNFLAGS_SET, 4112, 0.0f),
    R(AI_DURATION_SET, 0, 3.0f), R(AI_RUN, 0, 0.0f), R(AI_LABEL, 116, 0.0f), R(AI_ANIM_SET, 34, 0.0f),
    R(AI_WATCH0_CALL, SpaceZeltorFunction_CheckPunch, 0.0f), R(AI_DURATION_FOREVER, 0, 0.0f), R(AI_RUN, 0, 0.0f),
    R(AI_POKE_INT, &SpaceZeltor_Back, 0.0f), R(AI_TARGET_POINT, 1, 0.0f), R(AI_DURATION_ANIM_TO_FRAME, 0, 44.0f),
    R(AI_RUN, 0, 0.0f), R(AI_MOVEFLAGS_SET, 1, 0.0f), R(AI_GROUNDFLAGS_SET, 1, 0.0f),
    R(AI_DURATION_ANIM_REST, 0, 79.0f), R(AI_RUN, 0, 0.0f), R(AI_SFX_AT, 17, 0.0f), R(AI_CAMERA_JUDDER, 0, 0.15f),
    R(AI_DURATION_ANIM_REST, 0, 99.0f), R(AI_RUN, 0, 0.0f), R(AI_BODYFLAGS_CLEAR, 4096, 0.0f),
    R(AI_MOVEFLAGS_SET, 0, 0.0f), R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_WATCH0, 18, 0.0f),
    R(AI_WATCH0_JUMP, 104, 0.0f), R(AI_DURATION_ANIM_REST, 0, 0.0f), R(AI_RUN, 0, 0.0f),
    R(AI_BODYFLAGS_SET, 4096, 0.0f), R(AI_GOTO, 102, 0.0f), R(AI_LABEL, 104, 0.0f),
    R(AI_CALL, SpaceZeltorFunction_TakeHit, 0.0f), R(AI_BODYFLAGS_SET, 4096, 0.0f), R(AI_ANIM_SET, 70, 0.0f),
    R(AI_DURATION_ANIM, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_COUNT2_DEC, 0, 0.0f), R(AI_IF_COUNT2, 0, 0.0f),
    R(AI_THEN_GOTO, 100, 0.0f), R(AI_LABEL, 102, 0.0f), R(AI_TARGET_POINT, 0, 0.0f), R(AI_TARGET_ADDY, 0, 0.666f),
    R(AI_ANIM_SET, 28, 0.0f), R(AI_MOVEFLAGS_SET, 1, 0.0f), R(AI_GROUNDFLAGS_SET, 1, 0.0f),
    R(AI_DURATION_ANIM, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_TARGET_POINT, 0, 0.0f), R(AI_ANIM_SET, 34, 0.0f),
    R(AI_MOVEFLAGS_SET, 1, 0.0f), R(AI_DURATION_SET, 0, 0.333f), R(AI_RUN, 0, 0.0f),
    R(AI_POKE_INT, &SpaceZeltor_Back, 1.0f), R(AI_SFX_AT, 17, 0.0f), R(AI_MOVEFLAGS_SET, 0, 0.0f),
    R(AI_GROUNDFLAGS_SET, 0, 0.0f), R(AI_GOTO, 116, 0.0f), R(AI_LABEL, 100, 0.0f), R(AI_TARGET_POINT, 0, 0.0f),
    R(AI_TARGET_ADDY, 0, 2.0f), R(AI_ANIM_SET, 28, 0.0f), R(AI_MOVEFLAGS_SET, 1, 0.0f),
    R(AI_GROUNDFLAGS_SET, 1, 0.0f), R(AI_DURATION_ANIM, 0, 0.0f), R(AI_RUN, 0, 0.0f),
    R(AI_CALL, SpaceZeltorFunction_Defeated, 1.0f), R(AI_TURNFLAGS_SET, 64, 0.0f), R(AI_TURNSPEED_SET, 1310, 0.0f),
    R(AI_DURATION_FOREVER, 0, 0.0f), R(AI_RUN, 0, 0.0f), R(AI_END, 0, 0.0f),
};
#undef R

// ------------------------------------------------------------ the boss levels

// The level code of the two fights: the level-23 elemental and the level-25
// arena (kept beside the fights' scripts; the game record's unit stays free
// of the creatures).


namespace {

// A tick-rate pair: the 50 Hz value, then the 60 Hz one.
int hz(int at50, int at60_value) { return at60() ? at60_value : at50; }

// Null when the character is unknown or has no model in this level, so callers have to test the
// result.
CharacterModel *loaded_model(int id)
{
    if (id < 0 || id >= CHARACTER_IDS || CRemap[id] < 0 || CRemap[id] >= CMODEL_SLOTS)
        return nullptr;
    return &CModel[(int)CRemap[id]];
}


// The nearest creature of a character to the player, or none.
creature_s *nearest_to_player(int character)
{
    if (!player)
        return nullptr;
    // The pointer is into the Character slots and has to be looked up again each tick, as its
    // creature may be gone by then.
    FindNearestCreature(&player->obj.pos, character, nullptr);
    return temp_creature_i >= 0 ? &Character[temp_creature_i] : nullptr;
}

} // namespace

// ---- the level-23 elemental

CharacterModel *drain_lubb_model;
// 1 from the figure's appearance until its leaving animation has ended; position, angles and
// animation below mean something only during that time.
int32_t drain_lubb_ok;
kavec_s drain_lubb_pos;
uint16_t drain_lubb_xrot, drain_lubb_yrot;
AnimPacket drain_lubb_anim;
// Three angles that run at different speeds and make the figure waver separately along each axis.
uint16_t drain_ang[3];
float DRAINLUBBDY = 1.0f;

enum { LUBB_APPEAR = 12, LUBB_LEAVE = 13, LUBB_CHARACTER = 87 };

// Hides the figure and gives the wavering a random start. The next update that finds the boss
// makes it appear afresh.
void ResetQUELPOST(void)
{
    drain_lubb_ok = 0;
    Quelpost_Intro = 1;
    for (uint16_t &a : drain_ang)
        a = (uint16_t)qrand();
}

void UpdateQUELPOST(void)
{
    creature_s *boss = nearest_to_player(BOSS_VOSTIG_CHARACTER);
    // Cleared first and set only when both animations are there, so DrawQUELPOST draws nothing if
    // the update gave up.
    drain_lubb_model = nullptr;
    CharacterModel *m = loaded_model(LUBB_CHARACTER);
    if (!m || !m->anmdata[LUBB_APPEAR] || !m->anmdata[LUBB_LEAVE])
        return;
    drain_lubb_model = m;
    // The pairs agree per second: 2070 * 50 and 1725 * 60 are both 103500.
    drain_ang[0] = (uint16_t)(drain_ang[0] + hz(2070, 1725));
    drain_ang[1] = (uint16_t)(drain_ang[1] + hz(1404, 1170));
    drain_ang[2] = (uint16_t)(drain_ang[2] + hz(2736, 2280));
    if (!boss && !drain_lubb_ok) {
        drain_lubb_ok = 0;
        return;
    }
    kavec_s appear = drain_lubb_pos;
    // It appears three units from the boss, opposite to his heading. Without a boss, one already
    // showing keeps its place.
    if (boss) {
        const obj_s *b = &boss->obj;
        appear = kavec_s{b->pos.x - 3.0f * KaSin(b->yrot), b->pos.y + DRAINLUBBDY, b->pos.z - 3.0f * KaCos(b->yrot)};
    }
    const kavec_s v = {GameCam.pos.x - drain_lubb_pos.x, GameCam.pos.y - drain_lubb_pos.y,
                       GameCam.pos.z - drain_lubb_pos.z};
    const int pitch = KaAtan2D(v.y, KaFsqrt(v.x * v.x + v.z * v.z));
    const int heading = KaAtan2D(v.x, v.z);
    // While showing, it turns gradually toward the camera; on appearing, the angles are taken over
    // at once.
    if (drain_lubb_ok) {
        drain_lubb_xrot = (uint16_t)SeekRot(drain_lubb_xrot, pitch, 3);
        drain_lubb_yrot = (uint16_t)SeekRot(drain_lubb_yrot, heading, 3);
    } else {
        drain_lubb_ok = 1;
        drain_lubb_xrot = (uint16_t)pitch;
        drain_lubb_yrot = (uint16_t)heading;
        drain_lubb_pos = appear;
        ResetAnimPacket(&drain_lubb_anim, LUBB_APPEAR);
        GameSfx(30, &drain_lubb_pos);
    }
    drain_lubb_anim.oldaction = drain_lubb_anim.action;
    UpdateAnimPacket(m, &drain_lubb_anim, at60() ? 0.5f : 0.59999996f, 0.0f);
    // A looping animation's wrap ends it as well as a last frame.
    if (!drain_lubb_anim.end)
        return;
    // With the first animation over, it plays it again as long as the boss is within 5 units (25
    // squared); when he has moved off or is gone, it starts to leave.
    if (drain_lubb_anim.action == LUBB_APPEAR) {
        if (boss && KaVecDistSqr(&boss->obj.pos, &drain_lubb_pos, nullptr) <= 25.0f) {
            ResetAnimPacket(&drain_lubb_anim, LUBB_APPEAR);
        } else {
            drain_lubb_anim.newaction = LUBB_LEAVE;
            GameSfx(33, &drain_lubb_pos);
        }
    } else if (drain_lubb_anim.action == LUBB_LEAVE) {
        // Gone now; if the boss is there, the next update makes it appear again at his new place.
        drain_lubb_ok = 0;
    }
}

void DrawQUELPOST(void)
{
    if (!drain_lubb_model || !drain_lubb_ok)
        return;
    // The wavering of up to 0.1 is added only for drawing, so the stored position that the
    // distance test uses stays still.
    const kavec_s at = {drain_lubb_pos.x + 0.1f * KaSin(drain_ang[0]), drain_lubb_pos.y + 0.1f * KaSin(drain_ang[1]),
                        drain_lubb_pos.z + 0.1f * KaSin(drain_ang[2])};
    Draw3DCharacter(&at, drain_lubb_xrot, (uint16_t)(drain_lubb_yrot + 0x8000), 0, drain_lubb_model, 3.0f,
                    drain_lubb_anim.action, drain_lubb_anim.time, 0);
}

// ---- the level-25 arena

int32_t kobbelin_attack_phase, vostig_vulnerable;
// For these two attacks _on counts the ticks for which the button still counts as pressed, and
// _wait the ticks until the next shot may come.
int32_t earth_attack_on, earth_attack_wait, water_attack_on, water_attack_wait, water_last_chute;
// fire_attack_on is not a counter but the number of the burning strip, 0 to 3 or -1 for none.
// fire_attack_wait is the time that strip has left.
int32_t fire_attack_on, fire_attack_wait, weather_attack_wait;
// Ticks left for each of the nine beams, 0 for an idle one.
int32_t weather_attack_on[9];
uint16_t spaceqor_angle[3];
kavec_s space_qorpos;

kavec_s kobbelin_arena_midpos = {0.0f, 0.0f, 4.14f};
// Rest heights and places of the four buttons. The button at index i belongs to point i + 1 of the
// hero's instance.
kavec_s space_buttonpos[4] = {{-4.9033f, 1.1772f, 7.3182f},
                              {-1.7111f, 1.1772f, 8.6112f},
                              {1.7044f, 1.1772f, 8.5762f},
                              {4.8778f, 1.1772f, 7.2682f}};
kavec_s water_attack_pos[4] = {{-3.75f, 2.25f, 3.23f}, {3.75f, 2.25f, 3.23f}, {-2.3f, 1.68f, 1.73f}, {2.3f, 1.68f, 1.73f}};
// The five back points and five front points bound four strips: strip k lies between k and k + 1
// of both rows.
kavec_s fire_backpos[5] = {{-4.02f, 0.0f, 4.23f}, {-2.27f, 0.0f, 5.44f}, {0.0f, 0.0f, 5.88f}, {2.27f, 0.0f, 5.44f},
                           {4.02f, 0.0f, 4.23f}};
kavec_s fire_frontpos[5] = {{-1.46f, 0.0f, 1.6f}, {-0.83f, 0.0f, 2.0f}, {0.0f, 0.0f, 2.18f}, {0.83f, 0.0f, 2.0f},
                            {1.46f, 0.0f, 1.6f}};
// Beam i runs from entry i here to entry i of weather_dstpos, so the two tables have to keep the
// same order.
kavec_s weather_srcpos[9] = {{-4.62f, 1.11f, 4.68f}, {-3.67f, 1.11f, 5.47f}, {-2.52f, 1.11f, 6.09f},
                             {-1.28f, 1.11f, 6.47f}, {0.0f, 1.11f, 6.59f},   {1.28f, 1.11f, 6.47f},
                             {2.52f, 1.11f, 6.09f},  {3.67f, 1.11f, 5.47f},  {4.62f, 1.11f, 4.68f}};
kavec_s weather_dstpos[9] = {{-1.45f, 0.25f, 1.48f}, {-1.16f, 0.25f, 1.72f}, {-0.79f, 0.25f, 1.91f},
                             {-0.41f, 0.25f, 2.04f}, {0.0f, 0.25f, 2.07f},   {0.41f, 0.25f, 2.04f},
                             {0.79f, 0.25f, 1.91f},  {1.16f, 0.25f, 1.72f},  {1.45f, 0.25f, 1.48f}};

namespace {

const float SPACEQORDIST = 0.111f, SPACEQORHACKY = 0.333f, SPACEQORFRAMEHACK = 150.0f;

enum { VOSTIG_IDLE = 34, VOSTIG_HOP = 44, VOSTIG_PUNCH = 73, VOSTIG_OPEN = 115 };

// The protector mask over the boss while he can be shot, else high above
// the arena's middle.
void protector_mask(creature_s *vostig, bool over_him)
{
    kavec_s up = {0.0f, over_him ? 1.0f : 5.0f, 0.0f};
    // The creature may be null when over_him is false, as its position is then not looked at.
    // ResetKOBBELIN relies on that.
    SetNewMaskStuff(0, over_him ? &vostig->obj.pos : &kobbelin_arena_midpos, &up, over_him ? 1.0f : 0.0f, -540.0f,
                    1.0f, 0, 0, 1.0f, 0.0f);
}

// The edge a -> b has the point on its inner side (the strips run
// clockwise seen from above).
bool inside_edge(const kavec_s *a, const kavec_s *b, const kavec_s *p)
{
    // The sign of a cross product in the horizontal plane; a point right on the edge counts as
    // inside. From (0, 0) to (1, 0) in x and z, the points with z at or below 0 are inside.
    return (p->x - a->x) * (b->z - a->z) - (p->z - a->z) * (b->x - a->x) >= 0.0f;
}

bool in_strip(int k, const kavec_s *p)
{
    // The corners are taken in one direction round the strip: back, back, front, front. Changing
    // the order would turn the test around.
    const kavec_s *b0 = &fire_backpos[k], *b1 = &fire_backpos[k + 1], *f1 = &fire_frontpos[k + 1],
                  *f0 = &fire_frontpos[k];
    return inside_edge(b0, b1, p) && inside_edge(b1, f1, p) && inside_edge(f1, f0, p) && inside_edge(f0, b0, p);
}

// Tells whether he is really standing on a button. The script may already name a point that he is
// still on the way to, so he also must have no movement flags and be within 1 unit of it.
bool pressing(creature_s *v)
{
    const AI_s *ai = &v->ai;
    const obj_s *b = &v->obj;
    if (ai->point < 1 || ai->point > 4 || ai->moveflags || ai->groundflags || v->aiindex < 0 ||
        v->aiindex >= AI_INSTANCES)
        return false;
    if (KaVecDistSqr(&b->pos, &AITab[(int)v->aiindex].pos[(int)ai->point], nullptr) >= 1.0f)
        return false;
    // Not while punching or standing open. The tests after this also rule out the first 15 frames
    // of a hop and the blend into one.
    if (b->anim.newaction == VOSTIG_PUNCH || b->anim.newaction == VOSTIG_OPEN)
        return false;
    if (b->anim.action == VOSTIG_HOP && b->anim.time < 15.0f)
        return false;
    return !(b->anim.newaction == VOSTIG_HOP && b->anim.blending);
}

void place_buttons(creature_s *v)
{
    // At most one button is down: the first whose point he is within about 0.7 of (0.5 squared).
    int lowered = -1;
    if (v && v->aiindex >= 0 && v->aiindex < AI_INSTANCES)
        for (int i = 0; i < 4 && lowered < 0; i++)
            if (KaVecDistSqr(&v->obj.pos, &AITab[(int)v->aiindex].pos[i + 1], nullptr) < 0.5f)
                lowered = i;
    for (int i = 0; i < 4; i++) {
        kahspecial_s *h = &ObjTab[OBJTAB_SPACE_BUTTON_1 + i].obj;
        if (!h->special)
            continue;
        // Always starts from the table and not from where the button is now, so lowering it tick
        // after tick does not push it further down.
        kavec_s at = space_buttonpos[i];
        if (i == lowered)
            at.y -= 0.125f;
        KaSpecialSetAttr(h, KASPECIAL_ATTR_POS, &at, KASPECIAL_ATTR_END);
    }
}

// The window of the earth and water attacks: held open a few ticks past
// the last one he stood on the button; true when an attack is due.
bool attack_due(bool triggered, int32_t *on, int32_t *wait)
{
    // Set to 5 and lowered at once to 4, the window is open now and, after the last press, for
    // three more ticks at 50 Hz or four at 60 Hz.
    if (triggered)
        *on = hz(5, 6);
    bool open = false;
    if (*on) {
        (*on)--;
        open = *on != 0;
    }
    // The pause runs down on every call, whether the button is pressed or not, which is why the
    // attacks have to be called every tick.
    if (*wait)
        (*wait)--;
    return open && *wait == 0;
}

// Button 1: stones thrown from the rim while he stands on it.
void earth_attack(bool triggered)
{
    if (!attack_due(triggered, &earth_attack_on, &earth_attack_wait))
        return;
    // No start, target or movement is given, only shot kind 14 and a random heading. The next one
    // may follow after half a second.
    AddProjectile(nullptr, nullptr, nullptr, 14, qrand(), nullptr);
    earth_attack_wait = hz(25, 30);
}

// Button 2: waves from the front pair of chutes, then the back pair, in turn.
void water_attack(bool triggered)
{
    if (!attack_due(triggered, &water_attack_on, &water_attack_wait))
        return;
    // Picks left or right at random within a pair. After chute 0 or 1 it moves on to 2 or 3; after
    // those, or at the start with -1, it takes 0 or 1.
    int c = random_below(2);
    if (water_last_chute == 0 || water_last_chute == 1)
        c += 2;
    water_last_chute = c;
    kavec_s *at = &water_attack_pos[c];
    // The wave is thrown along its heading, toward the arena's middle.
    int rot[3] = {0, KaAtan2D(kobbelin_arena_midpos.x - at->x, kobbelin_arena_midpos.z - at->z), 0};
    // The piece jitters the position it is given: a copy keeps the chute's.
    kavec_s from = *at;
    AddDeb3(&from, 17, 5, rot);
    GameSfx(72, at);
    // About one and a quarter seconds at either tick rate.
    water_attack_wait = hz(62, 75);
}

// Button 3: a strip of the floor warns, then burns; never the same strip
// twice running.
void fire_attack(bool triggered, const obj_s *p)
{
    // An attack lasts two seconds, with the first half as warning and the second burning. This is
    // the count at which one passes into the other.
    const int warn = hz(50, 60);
    if (fire_attack_wait) {
        fire_attack_wait--;
        if (fire_attack_wait == warn)
            GameSfx(77, nullptr);
    }
    // A press counts only when the last attack has run out. Once begun, an attack runs to its end
    // even if he leaves the button.
    if (fire_attack_wait == 0 && triggered) {
        int s;
        do
            s = random_below(4);
        while (s == fire_attack_on);
        fire_attack_on = s;
        fire_attack_wait = hz(100, 120);
        GameSfx(133, nullptr);
    }
    if (!fire_attack_wait || fire_attack_on < 0 || fire_attack_on > 3)
        return;
    const int k = fire_attack_on;
    // One random point of the strip each tick: r1 goes along its back and front edges, r2 between
    // the two, so over time the debris covers the whole strip.
    const float r1 = rnd_frac(), r2 = rnd_frac();
    const kavec_s *b0 = &fire_backpos[k], *b1 = &fire_backpos[k + 1], *f0 = &fire_frontpos[k],
                  *f1 = &fire_frontpos[k + 1];
    const kavec_s back = {b0->x + (b1->x - b0->x) * r1, b0->y + (b1->y - b0->y) * r1, b0->z + (b1->z - b0->z) * r1};
    const kavec_s front = {f0->x + (f1->x - f0->x) * r1, f0->y + (f1->y - f0->y) * r1, f0->z + (f1->z - f0->z) * r1};
    kavec_s at = {front.x + (back.x - front.x) * r2, front.y + (back.y - front.y) * r2,
                  front.z + (back.z - front.z) * r2};
    if (fire_attack_wait >= warn) {
        for (int n = 0; n < 2; n++)
            AddGameDebris(117, &at);
        return;
    }
    for (int n = 0; n < 4; n++)
        AddGameDebris(118, &at);
    // Burns the player only if his feet are less than one unit above the floor and he is inside
    // the strip, so a high enough jump clears it.
    if (p->pos.y + p->objbot * p->scale < kobbelin_arena_midpos.y + 1.0f && in_strip(k, &p->pos))
        KillPlayer(&player->obj, 13);
}

// Within 0.333 of either end, or across the beam's line.
bool beam_hits(int i, const kavec_s *centre)
{
    const kavec_s *s = &weather_srcpos[i], *d = &weather_dstpos[i];
    // 0.110889 is 0.333 squared.
    if (KaVecDistSqr(centre, s, nullptr) < 0.110889f || KaVecDistSqr(centre, d, nullptr) < 0.110889f)
        return true;
    kavec_s off = {centre->x - d->x, centre->y - d->y, centre->z - d->z};
    // Turns the offset so that the beam lies along z; x is then the sideways distance from the
    // beam's line. Only x is compared, so neither the player's height nor the beam's length limits
    // the test.
    KaVecRotateY(&off, &off, -KaAtan2D(s->x - d->x, s->z - d->z));
    return off.x > -0.333f && off.x < 0.333f;
}

// Button 4: lightning beams from the rim to the middle, one started every
// 33 ticks, each warning for half its life and killing in the rest.
void weather_attack(bool triggered, const kavec_s *centre)
{
    if (triggered && weather_attack_wait == 0) {
        // A beam lives 100 ticks and one starts at most every 33: at most
        // four are busy, so a free one is always found.
        int i;
        // 65535 / 7282 is just under 9, so the draw gives 0 to 8, one for each beam.
        do
            i = qrand() / 7282;
        while (weather_attack_on[i] != 0);
        weather_attack_on[i] = hz(100, 120);
        weather_attack_wait = hz(33, 40);
        GameSfx(50, &weather_dstpos[i]);
    }
    // Hits are only noted in the loop, so the player is killed once however many beams cross him,
    // and all beams still run down.
    bool hit = false;
    for (int i = 0; i < 9; i++) {
        if (!weather_attack_on[i])
            continue;
        weather_attack_on[i]--;
        // The sound marks the half of the life; from the next tick on the beam can kill.
        if (weather_attack_on[i] == hz(50, 60)) {
            gamesfx_effect_volume = 49149;
            GameSfx(75, &weather_dstpos[i]);
        }
        if (!weather_attack_on[i])
            continue;
        AddGameDebris(120, &weather_srcpos[i]);
        AddGameDebris(120, &weather_dstpos[i]);
        if (weather_attack_on[i] <= hz(49, 59) && beam_hits(i, centre))
            hit = true;
    }
    // Lowered after a beam may have been started, so the tick that starts it already counts toward
    // the pause.
    if (weather_attack_wait)
        weather_attack_wait--;
    if (hit)
        KillPlayer(&player->obj, 13);
}

// The villain's mask floats behind his head, and high above him but while
// he is knocked about.
void villain_mask(creature_s *z)
{
    const obj_s *b = &z->obj;
    // The mask comes down to the head while the villain shows animation 28 or 70 or is late in 73,
    // and never during the intro. Otherwise it floats 2 units higher.
    const bool low = !Kobbelin_Intro && (b->anim.newaction == 28 || b->anim.newaction == 70 ||
                                         (b->anim.action == 73 && b->anim.time > SPACEQORFRAMEHACK));
    const kavec_s goal = {b->pos.x - KaSin(b->yrot) * SPACEQORDIST + 0.1f * KaSin(spaceqor_angle[0]),
                          b->pos.y + b->objtop * b->scale + SPACEQORHACKY + 0.1f * KaSin(spaceqor_angle[1]) +
                              (low ? 0.0f : 2.0f),
                          b->pos.z - KaCos(b->yrot) * SPACEQORDIST + 0.1f * KaSin(spaceqor_angle[2])};
    // Closes about 2 of the gap per second at either rate, 0.0333 * 60 or 0.03996 * 50, so the
    // mask trails behind him smoothly.
    const float k = at60() ? 0.0333f : 0.03996f;
    space_qorpos.x += (goal.x - space_qorpos.x) * k;
    space_qorpos.y += (goal.y - space_qorpos.y) * k;
    space_qorpos.z += (goal.z - space_qorpos.z) * k;
}

} // namespace

// Puts the arena back to its start: no attack running, no button pressed, intro on.
void ResetKOBBELIN(void)
{
    jvostig = vostig_vulnerable = kobbelin_attack_phase = 0;
    earth_attack_on = earth_attack_wait = water_attack_on = water_attack_wait = 0;
    fire_attack_wait = weather_attack_wait = 0;
    for (int32_t &b : weather_attack_on)
        b = 0;
    // -1 stands for no last choice: the first wave comes from chute 0 or 1, and the first fire may
    // take any strip.
    water_last_chute = -1;
    fire_attack_on = -1;
    Kobbelin_Intro = 1;
    // The masks are set up before protector_mask places mask 0 above the arena's middle.
    InitVehMasks();
    InitVehMask(0, 3);
    protector_mask(nullptr, false);
}

// One tick of the arena: finds the two creatures, works out the phase and the pressed button, runs
// the attacks, moves the masks, and returns a number for the pressed button, 199 when there is
// none.
int UpdateKOBBELIN(void)
{
    jvostig = 0;
    creature_s *v = nearest_to_player(BOSS_VOSTIG_CHARACTER);
    creature_s *z = nearest_to_player(SPACE_ZELTOR_CHARACTER);
    const obj_s *p = &player->obj;
    const kavec_s centre = {p->pos.x, p->pos.y + (p->objbot + p->objtop) * p->scale * 0.5f, p->pos.z};
    spaceqor_angle[0] = (uint16_t)(spaceqor_angle[0] + hz(1404, 1170));
    spaceqor_angle[1] = (uint16_t)(spaceqor_angle[1] + hz(2052, 1710));
    spaceqor_angle[2] = (uint16_t)(spaceqor_angle[2] + hz(2592, 2160));
    // The villain starts with 4 in count2 and loses one per hit, so the phase rises from 0 to 4.
    // Without him it is 0.
    kobbelin_attack_phase = z ? 4 - z->ai.count2 : 0;
    if (v && kobbelin_attack_phase <= 3 && pressing(v))
        jvostig = v->ai.point;
    place_buttons(v);
    // An attack runs while he stands idle on its button.
    const int on = v && v->obj.anim.newaction == VOSTIG_IDLE && kobbelin_attack_phase < 4 ? v->ai.point : 0;
    // All four are called every tick and told whether their button is on, because each has timers
    // to run down and some have an attack to finish.
    earth_attack(on == 1);
    water_attack(on == 2);
    fire_attack(on == 3, p);
    weather_attack(on == 4, &centre);
    if (z)
        villain_mask(z);
    // He is open as long as animation 115 is playing, going by the action playing and not the one
    // asked for.
    const int open = v && v->obj.anim.action == VOSTIG_OPEN;
    // The mask is placed only when this changes, not on every tick.
    if (open != vostig_vulnerable)
        protector_mask(v, open);
    vostig_vulnerable = open;
    ProcessVehMasks();
    switch (jvostig) {
    case 1: return 200;
    case 2: return 203;
    case 3: return 202;
    case 4: return 201;
    default: return 199;
    }
}

void DrawKOBBELIN(void)
{
    // Beams are drawn only in the part of their life in which they can kill: from 49 ticks left
    // down to 1 at 50 Hz, or from 59 at 60 Hz.
    const int last = hz(49, 59);
    for (int i = 0; i < 9 && !Paused; i++) {
        const int n = weather_attack_on[i];
        if (n < 1 || n > last)
            continue;
        // Fades in and out at 16 a tick up to 128. At 50 Hz, 49 ticks left give 50 - 49 = 1 and
        // alpha 16, 42 left give 8 and the full 128; near the end the ticks left count directly,
        // so 3 give 48.
        const int ramp = n < hz(35, 45) ? n : hz(50, 60) - n;
        int alpha = ramp * 16;
        if (alpha > 128)
            alpha = 128;
        const kavec_s *s = &weather_srcpos[i], *d = &weather_dstpos[i];
        const kavec_s mid = {(s->x + d->x) * 0.5f, (s->y + d->y) * 0.5f, (s->z + d->z) * 0.5f};
        // Alpha goes in the top byte. It is shifted as an unsigned value, since 128 shifted by 24
        // does not fit in a signed int.
        const int hot = (int)((uint32_t)alpha << 24 | 0xFF7F3Fu), glow = (int)((uint32_t)alpha << 24 | 0x800040u);
        KaLgtArcLaser(0, s, d, &mid, 0.1f, 0.2f, 0.01f, 1.65f, hot);
        KaLgtArcLaser(0, s, d, &mid, 0.1f, 0.2f, 0.01f, 1.65f, hot);
        KaLgtArcLaser(0, s, d, &mid, 0.4f, 0.3f, 0.001f, 1.65f, glow);
    }
    if (CharacterModel *m = loaded_model(4))
        Draw3DCharacter(&space_qorpos, 0, 0, 0, m, 1.0f, -1, 1.0f, 0);
    DrawVehMasks();
}
