// Creature AI, its command tables and types.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"
#include "kamath/kamath.h"

// One row of a command script: an opcode, an integer or a pointer (an int
// global for AI_POKE_INT and AI_IF_INT, a callback for the watch and call
// rows), and a float.
struct creatcmd_s {
    int32_t op;   // 0: AI_*
    intptr_t i;   // 4 (host 8): the integer widened to pointer size, or the pointer
    float f;      // 8 (host 16)
};
OM_LAYOUT(struct creatcmd_s, 12, 4, 24, 8);

// One AI type: which character an instance is made as, how many path points
// it has, its command script and how soon it may come back.
struct aitype_s {
    int16_t character;      // 0: the character id
    int16_t numpoints;      // 2: path points, 1 to 8
    struct creatcmd_s *cmd; // 4 (host 8): the command script
    char name[16];          // 8 (host 16)
    float respawndelay;     // 24 (host 32): seconds; 0 never comes back once dead
};
OM_LAYOUT(struct aitype_s, 28, 4, 40, 8);

// One AI instance of the level.
struct aitab_s {
    uint8_t type;             // 0: the AIType row
    uint8_t armed;            // 1: may spawn a creature
    int8_t iRAIL;             // 2: the rail position of the first path point, -1 none
    uint8_t pad3;             // 3
    int16_t iALONG;           // 4
    uint8_t pad6[2];          // 6
    float fALONG;             // 8
    float respawntime;        // 12: seconds left before it may spawn again
    float respawndelay;       // 16: copied from the type
    struct kavec_s pos[8];    // 20: the path points
    struct kavec_s centre;    // 116: the mean of the path points
};
OM_LAYOUT(struct aitab_s, 128, 4, 128, 4);

// The AI block of every creature record; the command interpreter drives the
// rest of it.
struct creature_s;
// A watch's or a script's callback: the creature and its path points;
// nonzero fires a watch.
typedef int (*ai_event_fn)(struct creature_s *creature, struct kavec_s *points);
struct AI_s {
    struct kavec_s startpos;     // 0: the position when the current command began
    struct kavec_s targetpos;    // 12: where the action moves or faces toward
    struct kavec_s homepos;      // 24: the centre of wandering and the base of bobbing
    float time;                  // 36: seconds into the timed action
    float duration;              // 40: seconds it lasts; 0 or less until a watch fires
    float turn;                  // 44: a fixed turn, in turns
    float speed;                 // 48: world units per second
    float radius;                // 52: of circling
    float spare;                 // 56
    float height;                // 60: of hops and of the ground offset
    float ratio;                 // 64: the fraction along point -> point2
    float scale;                 // 68: size factor, 1 by default
    float bobheight;             // 72
    uint16_t startcircle;        // 76
    uint16_t circle;             // 78: the angle on the circle, or the to-and-fro phase
    uint16_t startyaw;           // 80: the heading when the command began
    uint16_t moveflags;          // 82: AI_MOVE_*
    uint16_t groundflags;        // 84: AI_GROUND_*
    uint16_t turnflags;          // 86: AI_TURN_*
    int16_t turnspeed;           // 88: angle units per tick
    int16_t yawoffset;           // 90: added to computed headings
    uint16_t bobang;             // 92
    uint16_t bobspeed;           // 94
    uint8_t reverse;             // 96: circles the other way
    int8_t point;                // 97: the current path point
    int8_t point2;               // 98: the second point of line commands
    uint8_t idle;                // 99: runs the character's idle logic
    void *event_function[2];     // 100 (host 104): the watches' callbacks, ai_event_fn
    float attackdist[2];         // 108 (host 120)
    int16_t attackjump[2];       // 116 (host 128): a script row, -1 the next
    uint8_t attack[2];           // 120 (host 132): the watch kind, 0xFF none
    int8_t attackpoint[2];       // 122 (host 134)
    uint8_t attackdefer[2];      // 124 (host 136): bit 0 waits for the action's end
    uint8_t attackfired[2];      // 126 (host 138)
    uint16_t contactmask;        // 128 (host 140): the locators that are contact spheres
    uint8_t pad130[2];           // 130 (host 142)
    float contactradius;         // 132 (host 144): before scaling
    struct kahspecial_s special; // 136 (host 152): the scene object it animates
    int8_t touchkill;            // 144 (host 168): death type on touch, -1 default
    int8_t contactkill;          // 145 (host 169): the same for the contact spheres
    int16_t forcedanim;          // 146 (host 170): -1 none
    int16_t nearestkind;         // 148 (host 172): the character the nearest-creature rows look for
    uint8_t count1;              // 150 (host 174)
    uint8_t count2;              // 151 (host 175)
};
OM_LAYOUT(struct AI_s, 152, 4, 176, 8);
#define OM_AI_AT(console, host) (sizeof(void *) == 4 ? (console) : (host))
static_assert(offsetof(struct AI_s, idle) == 99 && offsetof(struct AI_s, attackdist) == OM_AI_AT(108, 120) &&
                  offsetof(struct AI_s, contactradius) == OM_AI_AT(132, 144) &&
                  offsetof(struct AI_s, touchkill) == OM_AI_AT(144, 168),
              "AI_s: a field moved");
#undef OM_AI_AT

// Motion, turn and ground flags of the timed action.
enum {
    AI_MOVE_LERP = 0x1, AI_MOVE_CIRCLE = 0x2, AI_MOVE_LINE = 0x4, AI_MOVE_HEIGHT = 0x8,
    AI_MOVE_EASEOUT = 0x10, AI_MOVE_EASEIN = 0x20, AI_MOVE_PATH = 0x40, AI_MOVE_HOME = 0x100,
    AI_MOVE_BOB = 0x200, AI_MOVE_TOFRO = 0x400, AI_MOVE_HOP = 0x800,
};
enum {
    AI_TURN_FIXED = 0x1, AI_TURN_TARGET = 0x2, AI_TURN_PLAYER = 0x4, AI_TURN_CAMERA = 0x8,
    AI_TURN_SEEK = 0x10, AI_TURN_MOTION = 0x20, AI_TURN_SPIN = 0x40, AI_TURN_SIN = 0x80,
    AI_TURN_COS = 0x100, AI_TURN_POSITIVE = 0x200, AI_TURN_NEGATIVE = 0x400, AI_TURN_NEAREST = 0x800,
    AI_TURN_LOOKPOS = 0x1000,
};
enum {
    AI_GROUND_ON = 0x1, AI_GROUND_STICK = 0x2, AI_GROUND_LAND = 0x4, AI_GROUND_ROOF = 0x8,
    AI_GROUND_HEIGHT = 0x10, AI_GROUND_RISE = 0x20, AI_GROUND_FALL = 0x40,
};

// The opcodes of the command scripts; the numbers are fixed by the script data.
enum {
    AI_INIT, AI_POS_POINT, AI_PLAYER_TO_POINT, AI_POS_GROUND, AI_POS_ADDY, AI_POS_LINE_RATIO,
    AI_POS_LINE_PLAYER, AI_POS_LERP_POINTS, AI_POS_LAST_POINT, AI_TARGET_POINT, AI_TARGET_HERE,
    AI_TARGET_GROUND, AI_TARGET_ADDY, AI_TARGET_LINE_RATIO, AI_TARGET_LINE_PLAYER,
    AI_TARGET_LERP_POINTS, AI_TARGET_NEXT_POINT, AI_TARGET_PREV_POINT, AI_TARGET_LAST_POINT,
    AI_TARGET_RANDOM_BALL, AI_TARGET_RANDOM_SHELL, AI_TARGET_RANDOM_POINT, AI_COUNT1_SET,
    AI_COUNT1_RANDOM, AI_COUNT1_ADD, AI_COUNT1_INC, AI_COUNT1_DEC, AI_COUNT2_SET, AI_COUNT2_RANDOM,
    AI_COUNT2_ADD, AI_COUNT2_INC, AI_COUNT2_DEC, AI_NOP32, AI_YAW_SET, AI_FACE_POINT, AI_FACE_PLAYER,
    AI_FACE_CAMERA, AI_FACE_TARGET, AI_FACE_CENTRE, AI_FACE_NEAREST, AI_FACE_LOOKPOS, AI_YAW_RANDOM,
    AI_YAW_ADD, AI_RAIL_UPDATE, AI_YAW_RAIL, AI_TURNSPEED_SET, AI_TURNSPEED_RANDOM, AI_HOME_HERE,
    AI_BOB_SET, AI_NEAREST_KIND, AI_TURNSPEED_FLIP_RANDOM, AI_YAWOFFSET_SET, AI_GROUND_CLEAR,
    AI_GROUND_PROBE, AI_TILT_GROUND, AI_HARM_SET, AI_HURTBY_SET, AI_TOUCHKILL_SET, AI_CONTACTKILL_SET,
    AI_CONTACT_SET, AI_DURATION_SET, AI_DURATION_DISTANCE, AI_DURATION_ANIM, AI_DURATION_ANIM_TO_FRAME,
    AI_DURATION_ANIM_REST, AI_DURATION_FOREVER, AI_DURATION_RANDOM, AI_DURATION_ADD, AI_DURATION_TURN,
    AI_RUMBLE, AI_BUZZ, AI_ANIM_START, AI_ANIM_SET, AI_ANIM_FORCE, AI_IDLE_SET, AI_CIRCLE_SET,
    AI_CIRCLE_RANDOM, AI_SPEED_SET, AI_SPEED_RANDOM, AI_SPEED_ADD, AI_REVERSE_SET, AI_REVERSE_RANDOM,
    AI_SPARE_SET, AI_RADIUS_SET, AI_HEIGHT_SET, AI_MOVEFLAGS_SET, AI_TURNFLAGS_SET, AI_GROUNDFLAGS_SET,
    AI_NOP88, AI_ANIM_FRAME_SET, AI_ANIM_FRAME_RANDOM, AI_HIDE, AI_SHOW, AI_POKE_INT, AI_POINT_SET,
    AI_POINT2_SET, AI_BODYFLAGS_SET, AI_BODYFLAGS_CLEAR, AI_SHOT_TYPE, AI_SHOT_TARGET, AI_NOP100,
    AI_SFX_VOLUME, AI_SFX_PITCH, AI_SFX, AI_SFX_AT, AI_SFX_AT_VOLUME, AI_KABOOM, AI_SHOOT,
    AI_CAMERA_JUDDER, AI_DEBRIS_AT, AI_DEBRIS_CENTRE, AI_SPECIAL_RESET, AI_SPECIAL_START,
    AI_KILL_PLAYER, AI_PUSH_PLAYER, AI_SCALE_SET, AI_WATCH0, AI_WATCH1, AI_WATCH0_CALL, AI_WATCH1_CALL,
    AI_WATCH0_JUMP, AI_WATCH1_JUMP, AI_WATCH0_POINT, AI_WATCH1_POINT, AI_WATCH0_DEFER, AI_WATCH1_DEFER,
    AI_IF, AI_IF_ANIM, AI_IF_POINT, AI_IF_COUNT1, AI_IF_COUNT2, AI_IF_INT, AI_IF_PLAYER_CHARACTER,
    AI_CALL, AI_HITMASK, AI_BECOME, AI_PLAYER_BECOME, AI_SWAP_CHARACTERS, AI_RUN, AI_LABEL, AI_GOTO,
    AI_THEN_GOTO, AI_ELSE_GOTO, AI_DIE, AI_END,
};
static_assert(AI_RUN == 138 && AI_END == 144, "the opcode numbers are fixed by the script data");

// The scripts compiled into the program.
enum { CMD_SEAL_ROWS = 13, CMD_BAT_ROWS = 17, CMD_CRAB_ROWS = 42 };
extern struct creatcmd_s CMD_SEAL[CMD_SEAL_ROWS];
extern struct creatcmd_s CMD_BAT[CMD_BAT_ROWS];
extern struct creatcmd_s CMD_CRAB[CMD_CRAB_ROWS];
// The level-25 fight's two scripts are compiled in too (below).
// The other scripts: their rows are the retail executable's, converted into
// these arrays by the data image; until then a script is all zeros and the
// interpreter leaves its creature standing.
extern struct creatcmd_s CMD_PENGUINP[51];
extern struct creatcmd_s CMD_PARROT[51];
extern struct creatcmd_s CMD_NARWHAL[21];
extern struct creatcmd_s CMD_MONKEYBANANA[43];
extern struct creatcmd_s CMD_KNIGHT[74];
extern struct creatcmd_s CMD_WIZARD[55];
extern struct creatcmd_s CMD_KOICARP[24];
extern struct creatcmd_s CMD_TURTLE[34];
extern struct creatcmd_s CMD_NINJASTALK[36];
extern struct creatcmd_s CMD_NINJASWORD[78];
extern struct creatcmd_s CMD_GONGBONGER[29];
extern struct creatcmd_s CMD_FLAMINGO[26];
extern struct creatcmd_s CMD_ZARN[28];
extern struct creatcmd_s CMD_YASHIR[19];
extern struct creatcmd_s CMD_SKORVANTAFLAME[21];
extern struct creatcmd_s CMD_SKORVANTAFIRE[21];
extern struct creatcmd_s CMD_GORILLA[21];
extern struct creatcmd_s CMD_MAMMOTH[19];
extern struct creatcmd_s CMD_VURG[40];
extern struct creatcmd_s CMD_LIZARD[63];
extern struct creatcmd_s CMD_LIZARDAB[72];
extern struct creatcmd_s CMD_RICKSHAW[24];
extern struct creatcmd_s CMD_TUNA[15];
extern struct creatcmd_s CMD_WHEELA[28];
extern struct creatcmd_s CMD_CACTUS[26];
extern struct creatcmd_s CMD_SCORPION[27];
extern struct creatcmd_s CMD_ROOFSCORPION[26];
extern struct creatcmd_s CMD_SHARK[22];
extern struct creatcmd_s CMD_DEEPSEASHARK[15];
extern struct creatcmd_s CMD_DROID1[21];
extern struct creatcmd_s CMD_DROID2[23];
extern struct creatcmd_s CMD_DROID3[32];
extern struct creatcmd_s CMD_DROID4[24];
extern struct creatcmd_s CMD_DONKEY[27];
extern struct creatcmd_s CMD_DIVER[18];
extern struct creatcmd_s CMD_DYNO[20];
extern struct creatcmd_s CMD_EEL[15];
extern struct creatcmd_s CMD_FISHSWIM[23];
extern struct creatcmd_s CMD_VULTURE[30];
extern struct creatcmd_s CMD_JELLYFISH[22];
extern struct creatcmd_s CMD_WETJELLYFISH[16];
extern struct creatcmd_s CMD_PYGMY[19];
extern struct creatcmd_s CMD_OCTOPUS[19];
extern struct creatcmd_s CMD_TENTACLE[19];
extern struct creatcmd_s CMD_POLARGUARD[11];
extern struct creatcmd_s CMD_SKIER[42];
extern struct creatcmd_s CMD_MINE[11];
extern struct creatcmd_s CMD_FALLINGMINE[22];
extern struct creatcmd_s CMD_HARPOONIST[26];
extern struct creatcmd_s CMD_BIGPENGUINP[50];
extern struct creatcmd_s CMD_LABGUYSHIELD[71];
extern struct creatcmd_s CMD_LABGUYPOTION[13];
extern struct creatcmd_s CMD_IDLELABGUY[13];
extern struct creatcmd_s CMD_STAMPEDER[11];
extern struct creatcmd_s CMD_FISHY[8];
extern struct creatcmd_s CMD_MOUSE[32];
extern struct creatcmd_s CMD_ROBIN[10];
extern struct creatcmd_s CMD_STARFISH[11];
extern struct creatcmd_s CMD_DRAGONFLY[15];
extern struct creatcmd_s CMD_SNOWHOG[11];
extern struct creatcmd_s CMD_BIRD[33];
extern struct creatcmd_s CMD_BUTTERFLY[30];
extern struct creatcmd_s CMD_BEE[10];
extern struct creatcmd_s CMD_CLAM[11];
extern struct creatcmd_s CMD_CRYSTAL[16];
extern struct creatcmd_s CMD_FLYINGCRYSTAL[14];
extern struct creatcmd_s CMD_CLOCK[16];
extern struct creatcmd_s CMD_FLYINGCLOCK[14];
extern struct creatcmd_s CMD_CRATEGEM[27];
extern struct creatcmd_s CMD_FLYINGCRATEGEM[25];
extern struct creatcmd_s CMD_GEM[16];
extern struct creatcmd_s CMD_FLYINGGEM[14];
extern struct creatcmd_s CMD_ICON[16];
extern struct creatcmd_s CMD_PEMI[13];
extern struct creatcmd_s CMD_PROBE[16];
extern struct creatcmd_s CMD_FLYINGPROBE[14];
extern struct creatcmd_s CMD_EARTHVOSTIG[27];
extern struct creatcmd_s CMD_KWYLLVOSTIG[21];
extern struct creatcmd_s CMD_WATERVOSTIG[214];
extern struct creatcmd_s CMD_SPACEVOSTIG[112];
extern struct creatcmd_s CMD_SPACEZELTOR[79];
extern struct creatcmd_s CMD_SPACEXOLMO[10];
extern struct creatcmd_s CMD_SPACELUBB[10];
extern struct creatcmd_s CMD_SPACEFESK[10];
extern struct creatcmd_s CMD_SPACEQUOV[10];

// The boss fights on foot. The bosses and the villain by character id.
enum { BOSS_VOSTIG_CHARACTER = 127, SPACE_ZELTOR_CHARACTER = 2 };
// Level 23: where the two punch bursts run, and the script's callbacks.
extern struct kavec_s punchpos1[4], punchpos2[4];
int WaterVostigFunction_Attack(struct creature_s *creature, struct kavec_s *points);
int WaterVostigFunction_Punch1(struct creature_s *creature, struct kavec_s *points);
int WaterVostigFunction_Punch2(struct creature_s *creature, struct kavec_s *points);
int WaterVostigFunction_Spladoosh(struct creature_s *creature, struct kavec_s *points);
int WaterVostigFunction_Defeated(struct creature_s *creature, struct kavec_s *points);
// Level 25: the flags the two scripts share (the boss punched the villain;
// the villain is back on his stand) and their callbacks.
extern int32_t SpaceVostig_Punch, SpaceZeltor_Back;
int SpaceVostigFunction_NewCount(struct creature_s *creature, struct kavec_s *points);
int SpaceVostigFunction_NewPoint(struct creature_s *creature, struct kavec_s *points);
int SpaceVostigFunction_AttackZeltor(struct creature_s *creature, struct kavec_s *points);
int SpaceVostigFunction_PunchZeltor(struct creature_s *creature, struct kavec_s *points);
int SpaceVostigFunction_CheckZeltorBack(struct creature_s *creature, struct kavec_s *points);
int SpaceZeltorFunction_CheckPunch(struct creature_s *creature, struct kavec_s *points);
int SpaceZeltorFunction_TakeHit(struct creature_s *creature, struct kavec_s *points);
int SpaceZeltorFunction_Defeated(struct creature_s *creature, struct kavec_s *points);

// Every script with its row count and name.
struct aiscript_s {
    struct creatcmd_s *rows;
    int count;
    const char *name;
};
enum { AI_SCRIPTS = 88 };
extern const struct aiscript_s AIScripts[AI_SCRIPTS];
// The script's entry, or null for a pointer that is none of them.
const struct aiscript_s *FindAIScript(const struct creatcmd_s *rows);

// The AI types, the level's instances and how many it has.
enum { AI_TYPES = 107, AI_INSTANCES = 96 };
extern struct aitype_s AIType[AI_TYPES];
extern struct aitab_s AITab[AI_INSTANCES];
extern int32_t LEVELAICOUNT;

// Called by the game's main loop: re-arms the instances ahead of the
// checkpoint and clears creature slots 1 to 8.
void ResetAI(void);

// Called by the level load and the loading screens.
void InitAI(void);
// Called by the level finish: the squared distance from a point to the
// nearest creature of a character type, whose position goes to out.
float FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out);
// The Character slot of the creature FindNearestCreature found last.
extern int32_t temp_creature_i;

// The level's AI file: read into AITab (an error names the file when its
// counts do not fit the bytes it has), and written back for the editors.
void LoadAI(void);
void SaveAI(void);
// The first type of that name (its 16 bytes) and point count; -1 none.
int FindAIType(const char *name, int points);
// The row of the first label id before the script's end; 0 when none.
int FindAILabel(struct creatcmd_s *script, int id);
// The signed horizontal distance along a->b between two fractions, and
// whether the point's fraction lies within (or beyond) range of ratio.
float RatioDifferenceAlongLine(struct kavec_s *a, struct kavec_s *b, float r1, float r2);
int PlayerLateralInRange(float ratio, struct kavec_s *pos, struct kavec_s *a, struct kavec_s *b, float range);
int PlayerLateralOutOfRange(float ratio, struct kavec_s *pos, struct kavec_s *a, struct kavec_s *b, float range);
// One tick of an AI creature's script; the port's wrapper runs the console
// body between its hooks.
void MoveCreature(struct creature_s *creature);
void MoveCreature__retail(struct creature_s *creature);
// The gong bonger's gong: the first "gongbong" scene object within 5 units
// of its first path point.
void FindGongBongerAnim(struct kavec_s *points, struct kahspecial_s *special);
// The row types the level's models can make, for the editors.
extern uint8_t LevelAIType[AI_TYPES];
extern int32_t LEVELAITYPES;
