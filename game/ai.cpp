// The AI types and the level's AI instances. The instances come from the
// level's AI file and the command scripts with the interpreter; until they
// are in this build the level has no instance and a type has no script.
#include "game/ai.h"

// Row order matters: the creature table treats rows 76 to 94 as the pickup
// carriers, and the interpreter rows 0 to 61 as ordinary enemies.
struct aitype_s AIType[AI_TYPES] = {
    {12, 2, nullptr, "penguin pooof", 0.0f}, // 0 CMD_PENGUINP
    {24, 2, nullptr, "crab", 0.0f}, // 1 CMD_CRAB
    {55, 2, nullptr, "seal", 3.0f}, // 2 CMD_SEAL
    {15, 1, nullptr, "parrot", 0.0f}, // 3 CMD_PARROT
    {56, 1, nullptr, "narwhal", 0.0f}, // 4 CMD_NARWHAL
    {17, 2, nullptr, "monkey banana", 0.0f}, // 5 CMD_MONKEYBANANA
    {57, 2, nullptr, "knight", 0.0f}, // 6 CMD_KNIGHT
    {58, 1, nullptr, "wizard", 0.0f}, // 7 CMD_WIZARD
    {60, 1, nullptr, "koi carp", 0.0f}, // 8 CMD_KOICARP
    {22, 2, nullptr, "turtle", 0.0f}, // 9 CMD_TURTLE
    {61, 2, nullptr, "ninja stalk", 0.0f}, // 10 CMD_NINJASTALK
    {61, 2, nullptr, "ninja sword", 0.0f}, // 11 CMD_NINJASWORD
    {62, 1, nullptr, "bat", 0.0f}, // 12 CMD_BAT
    {63, 2, nullptr, "gong bonger", 0.0f}, // 13 CMD_GONGBONGER
    {64, 2, nullptr, "flamingo", 0.0f}, // 14 CMD_FLAMINGO
    {5, 2, nullptr, "zarn", 0.0f}, // 15 CMD_ZARN
    {6, 2, nullptr, "yashir", 0.0f}, // 16 CMD_YASHIR
    {80, 2, nullptr, "skorvanta flame", 0.0f}, // 17 CMD_SKORVANTAFLAME
    {80, 4, nullptr, "skorvanta fire", 0.0f}, // 18 CMD_SKORVANTAFIRE
    {21, 2, nullptr, "gorilla", 0.0f}, // 19 CMD_GORILLA
    {70, 2, nullptr, "mammoth", 0.0f}, // 20 CMD_MAMMOTH
    {82, 2, nullptr, "vurg", 0.0f}, // 21 CMD_VURG
    {97, 2, nullptr, "lizard", 0.0f}, // 22 CMD_LIZARD
    {97, 5, nullptr, "lizard a-b", 30.0f}, // 23 CMD_LIZARDAB
    {106, 2, nullptr, "rick shaw", 0.0f}, // 24 CMD_RICKSHAW
    {108, 1, nullptr, "tuna", 0.0f}, // 25 CMD_TUNA
    {109, 4, nullptr, "wheela", 0.0f}, // 26 CMD_WHEELA
    {110, 1, nullptr, "cactus", 0.0f}, // 27 CMD_CACTUS
    {35, 2, nullptr, "scorpion", 0.0f}, // 28 CMD_SCORPION
    {35, 2, nullptr, "roof scorpion 2", 0.0f}, // 29 CMD_ROOFSCORPION
    {35, 4, nullptr, "roof scorpion 4", 0.0f}, // 30 CMD_ROOFSCORPION
    {19, 2, nullptr, "shark", 0.0f}, // 31 CMD_SHARK
    {19, 2, nullptr, "deep sea shark", 0.0f}, // 32 CMD_DEEPSEASHARK
    {111, 1, nullptr, "droid1", 0.0f}, // 33 CMD_DROID1
    {112, 1, nullptr, "droid2", 0.0f}, // 34 CMD_DROID2
    {113, 2, nullptr, "droid3", 0.0f}, // 35 CMD_DROID3
    {114, 2, nullptr, "droid4 2", 0.0f}, // 36 CMD_DROID4
    {114, 4, nullptr, "droid4 4", 0.0f}, // 37 CMD_DROID4
    {26, 2, nullptr, "donkey", 0.0f}, // 38 CMD_DONKEY
    {126, 2, nullptr, "diver", 0.0f}, // 39 CMD_DIVER
    {128, 2, nullptr, "dyno", 0.0f}, // 40 CMD_DYNO
    {27, 2, nullptr, "eel", 0.0f}, // 41 CMD_EEL
    {30, 2, nullptr, "lionfish", 0.0f}, // 42 CMD_FISHSWIM
    {34, 2, nullptr, "anglerfish", 0.0f}, // 43 CMD_FISHSWIM
    {33, 3, nullptr, "vulture", 0.0f}, // 44 CMD_VULTURE
    {136, 1, nullptr, "jellyfish", 0.0f}, // 45 CMD_JELLYFISH
    {150, 2, nullptr, "wet jellyfish", 3.0f}, // 46 CMD_WETJELLYFISH
    {138, 2, nullptr, "pygmy", 0.0f}, // 47 CMD_PYGMY
    {146, 2, nullptr, "octopus", 0.0f}, // 48 CMD_OCTOPUS
    {147, 1, nullptr, "tentacle", 0.0f}, // 49 CMD_TENTACLE
    {14, 1, nullptr, "polarguard", 0.0f}, // 50 CMD_POLARGUARD
    {152, 2, nullptr, "skier", 0.0f}, // 51 CMD_SKIER
    {154, 1, nullptr, "mine", 0.0f}, // 52 CMD_MINE
    {154, 2, nullptr, "falling mine", 0.0f}, // 53 CMD_FALLINGMINE
    {155, 3, nullptr, "harpoonist", 0.0f}, // 54 CMD_HARPOONIST
    {12, 2, nullptr, "big penguin", 0.0f}, // 55 CMD_BIGPENGUINP
    {169, 3, nullptr, "labguy W shield", 0.0f}, // 56 CMD_LABGUYSHIELD
    {169, 2, nullptr, "labguy W potion", 0.0f}, // 57 CMD_LABGUYPOTION
    {170, 3, nullptr, "labguy B shield", 0.0f}, // 58 CMD_LABGUYSHIELD
    {170, 2, nullptr, "labguy B potion", 0.0f}, // 59 CMD_LABGUYPOTION
    {171, 2, nullptr, "nuclear lab guy", 0.0f}, // 60 CMD_IDLELABGUY
    {172, 2, nullptr, "droxe lab guy", 0.0f}, // 61 CMD_IDLELABGUY
    {45, 1, nullptr, "elephant", 0.0f}, // 62 CMD_STAMPEDER
    {44, 1, nullptr, "giraffe", 0.0f}, // 63 CMD_STAMPEDER
    {43, 1, nullptr, "baby rhino", 0.0f}, // 64 CMD_STAMPEDER
    {53, 1, nullptr, "daddy rhino", 0.0f}, // 65 CMD_STAMPEDER
    {28, 1, nullptr, "fishy", 0.0f}, // 66 CMD_FISHY
    {148, 5, nullptr, "mouse", 0.0f}, // 67 CMD_MOUSE
    {149, 1, nullptr, "robin", 0.0f}, // 68 CMD_ROBIN
    {20, 1, nullptr, "starfish", 0.0f}, // 69 CMD_STARFISH
    {23, 6, nullptr, "dragonfly", 0.0f}, // 70 CMD_DRAGONFLY
    {13, 1, nullptr, "snowhog", 0.0f}, // 71 CMD_SNOWHOG
    {48, 5, nullptr, "bird", 0.0f}, // 72 CMD_BIRD
    {50, 2, nullptr, "butterfly", 0.0f}, // 73 CMD_BUTTERFLY
    {51, 1, nullptr, "bee", 0.0f}, // 74 CMD_BEE
    {25, 1, nullptr, "clam", 0.0f}, // 75 CMD_CLAM
    {117, 1, nullptr, "crystal", 0.0f}, // 76 CMD_CRYSTAL
    {117, 1, nullptr, "flying crystal", 0.0f}, // 77 CMD_FLYINGCRYSTAL
    {118, 1, nullptr, "clock", 0.0f}, // 78 CMD_CLOCK
    {118, 1, nullptr, "flying clock", 0.0f}, // 79 CMD_FLYINGCLOCK
    {119, 1, nullptr, "crate gem", 0.0f}, // 80 CMD_CRATEGEM
    {119, 1, nullptr, "flying crategem", 0.0f}, // 81 CMD_FLYINGCRATEGEM
    {120, 1, nullptr, "bonus gem", 0.0f}, // 82 CMD_GEM
    {120, 1, nullptr, "flying bonusgem", 0.0f}, // 83 CMD_FLYINGGEM
    {121, 1, nullptr, "red gem", 0.0f}, // 84 CMD_GEM
    {122, 1, nullptr, "green gem", 0.0f}, // 85 CMD_GEM
    {123, 1, nullptr, "blue gem", 0.0f}, // 86 CMD_GEM
    {124, 1, nullptr, "yellow gem", 0.0f}, // 87 CMD_GEM
    {125, 1, nullptr, "purple gem", 0.0f}, // 88 CMD_GEM
    {162, 1, nullptr, "bazooka", 0.0f}, // 89 CMD_ICON
    {163, 1, nullptr, "super slam", 0.0f}, // 90 CMD_ICON
    {164, 1, nullptr, "sprint", 0.0f}, // 91 CMD_ICON
    {165, 1, nullptr, "double jump", 0.0f}, // 92 CMD_ICON
    {166, 1, nullptr, "super spin", 0.0f}, // 93 CMD_ICON
    {167, 1, nullptr, "tiptoe", 0.0f}, // 94 CMD_ICON
    {1, 3, nullptr, "pemi", 0.0f}, // 95 CMD_PEMI
    {177, 1, nullptr, "probe", 0.0f}, // 96 CMD_PROBE
    {177, 1, nullptr, "flying probe", 0.0f}, // 97 CMD_FLYINGPROBE
    {127, 1, nullptr, "earth vostig", 0.0f}, // 98 CMD_EARTHVOSTIG
    {173, 1, nullptr, "kwyll vostig", 0.0f}, // 99 CMD_KWYLLVOSTIG
    {127, 7, nullptr, "water vostig", 0.0f}, // 100 CMD_WATERVOSTIG
    {127, 6, nullptr, "space vostig", 0.0f}, // 101 CMD_SPACEVOSTIG
    {2, 2, nullptr, "space zeltor", 0.0f}, // 102 CMD_SPACEZELTOR
    {85, 1, nullptr, "space xolmo", 0.0f}, // 103 CMD_SPACEXOLMO
    {87, 1, nullptr, "space lubb", 0.0f}, // 104 CMD_SPACELUBB
    {86, 1, nullptr, "space fesk", 0.0f}, // 105 CMD_SPACEFESK
    {88, 1, nullptr, "space quov", 0.0f}, // 106 CMD_SPACEQUOV
};

struct aitab_s AITab[AI_INSTANCES];
int32_t LEVELAICOUNT;
int32_t temp_creature_i;
