// Texture animations.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct katexanim_s {
    struct katexanim_s *succ;   // 0
    struct katexanim_s *prev;   // 4 (host 8)
    int16_t *tids;              // 8 (host 16)
    uint8_t raw12[2];           // 12 (host 24)
    uint8_t flag : 1;           // 14 (host 26), bit 0
    struct kamtl_s *mtl;        // 16 (host 32)
    struct katexanimenv_s *env; // 20 (host 40)
    char *ntaname;              // 24 (host 48)
    char *scriptname;           // 28 (host 56)
};
OM_LAYOUT(struct katexanim_s, 32, 4, 64, 8);

enum {
    KATEXANIM_LOOPS = 16,
    KATEXANIM_CALLS = 16,
    KATEXANIM_SIGNALS = 32,
    KATEXANIM_XDEFS = 32,
    KATEXANIM_NAME = 32,
    KATEXANIM_LABELS = 64,
    KATEXANIM_LABEL_CHARS = 20,
    KATEXANIM_GLOBALS = 256,
    KATEXANIM_LISTS = 64,
    KATEXANIM_PROG_HEADER = 448,
    KATEXANIM_PROG_BLOCK = 1024, // a program assembled on the heap
    // Instructions one frame of an environment may run: a program that loops
    // without a tex, texadj, wait or end would otherwise never give the frame back.
    KATEXANIM_FRAME_STEPS = 65536,
};

// Program flags (byte 446).
enum {
    KATEXANIM_PROG_HEAP = 0x01,   // the record came from the engine heap
    KATEXANIM_PROG_WARNED = 0x02, // the port's: its endless loop was reported
};

// Opcodes of the assembled code.
enum {
    TAOP_TEX = 0, TAOP_TEXADJ = 1, TAOP_WAIT = 2, TAOP_RATE = 5, TAOP_GOTO = 7, TAOP_GOSUB = 8,
    TAOP_BTEX = 9, TAOP_RET = 10, TAOP_REPEAT = 11, TAOP_REPEND = 12, TAOP_UNTILTEX = 13, TAOP_END = 14,
    TAOP_XREF = 15,
};

struct katexanimenv_s {
    struct katexanimprog_s *prog;    // 0
    int32_t pc;                      // 4 (host 8): a word index
    int32_t loopcnt[16];             // 8 (host 12)
    int32_t loopstart[16];           // 72 (host 76)
    int32_t loopdepth;               // 136 (host 140)
    int32_t callstack[16];           // 140 (host 144)
    int32_t calldepth;               // 204 (host 208)
    int32_t ratebase;                // 208 (host 212)
    int32_t raterand;                // 212 (host 216)
    int32_t wait;                    // 216 (host 220)
    struct kamtl_s *mtl;             // 220 (host 224)
    int16_t *tids;                   // 224 (host 232)
    int32_t curtex;                  // 228 (host 240)
    uint8_t flag : 1;                // 232 (host 244), bit 0: from the engine heap
    // The port's, in the console's padding: the entries of tids. The console
    // indexed the table with whatever a program said.
    int16_t ntids;                   // 234 (host 246)
};
OM_LAYOUT(struct katexanimenv_s, 236, 4, 248, 8);

// An assembled program: this header (the same bytes in a program file,
// little-endian, host links), then codelen 16-bit words.
struct katexanimprog_s {
    struct katexanimprog_s *next; // 0
    struct katexanimprog_s *prev; // 8
    char name[32];                // 16
    int32_t on[32];               // 48: code position per signal turning on, -1 none
    int32_t off[32];              // 176
    uint32_t onmask;              // 304
    uint32_t offmask;             // 308
    int16_t xdefix[32];           // 312: global label index per entry point
    int16_t xdefpos[32];          // 376: its code position
    int32_t nxdef;                // 440
    uint16_t codelen;             // 444: in words
    uint8_t flags;                // 446: bit 0 from the engine heap
    uint8_t pad;                  // 447
};
#if !defined(__mips__)
static_assert(sizeof(struct katexanimprog_s) == KATEXANIM_PROG_HEADER, "the program header is 448 bytes");
#endif

static inline int16_t *katexanim_code(struct katexanimprog_s *p)
{
    return (int16_t *)(p + 1);
}

struct kafpar_s;

// A registered list of texture animations (64 records: the active and the
// free chain).
struct katexanimlist_s {
    struct katexanim_s *list;
    struct katexanimlist_s *next;
    struct katexanimlist_s *prev;
};
// The active chain, which KaTexAnimProcess runs.
extern struct katexanimlist_s *ntal_first;

extern struct katexanimprog_s *sys_progs;
extern struct katexanimprog_s *parprog;
extern char labtab[KATEXANIM_LABELS][KATEXANIM_LABEL_CHARS + 1];
extern int32_t nta_labels[KATEXANIM_LABELS];
extern int32_t labtabcnt;
extern char xdeflabtab[KATEXANIM_GLOBALS][KATEXANIM_LABEL_CHARS + 1];
extern int32_t xdeflabtabcnt;
extern uint32_t nta_sig_old, nta_sig_on, nta_sig_off;

void KaTexAnimProgSysInit(void);
struct katexanimprog_s *KaTexAnimProgReadScript(void **freeptr, const char *path);
void KaTexAnimProgAssembleEnd(struct katexanimprog_s *prog);
void KaTexAnimProgInit(struct katexanimprog_s *prog);
struct katexanimprog_s *KaTexAnimProgCreate(void **freeptr, int codebytes, const char *name);
void KaTexAnimProgDestroy(struct katexanimprog_s *prog);
void KaTexAnimProgRelease(void);
struct katexanimprog_s *KaTexAnimProgFind(const char *name);
int KaTexAnimProgWrite(const char *path, struct katexanimprog_s *prog);
struct katexanimprog_s *KaTexAnimProgRead(void **freeptr, const char *path);
// tids has ntids entries; tex and texadj make any index current but leave
// the material's texture alone for one outside them.
struct katexanimenv_s *KaTexAnimEnvCreate(void **cursor, struct kamtl_s *mtl, int16_t *tids, int ntids,
                                          struct katexanimprog_s *prog);
void KaTexAnimEnvReset(struct katexanimenv_s *env);
void KaTexAnimEnvDestroy(struct katexanimenv_s *env);
void KaTexAnimEnvProc(struct katexanimenv_s *env);
struct katexanim_s *KaTexAnimCreate(void **freeptr, struct katexanimprog_s *prog, struct kamtl_s *mtl,
                                    const int16_t *tids, int count);
void KaTexAnimDestroy(struct katexanim_s *anim);
struct katexanim_s *KaTexAnimFind(struct katexanim_s *list, const char *name);
void KaTexAnimAddList(struct katexanim_s *list);
void KaTexAnimRemoveList(struct katexanim_s *list);
void KaTexAnimProcess(void);
void KaTexAnimProcessList(struct katexanim_s *list);
void KaTexAnimRestart(void);
void KaTexAnimResetList(struct katexanim_s *list);
uint32_t KaTexAnimSetSignals(uint32_t bits);

void pftaTex(struct kafpar_s *par);
void pftaTexAdj(struct kafpar_s *par);
void pftaWait(struct kafpar_s *par);
void pftaRate(struct kafpar_s *par);
void pftaOn(struct kafpar_s *par);
void pftaOff(struct kafpar_s *par);
void pftaLabel(struct kafpar_s *par);
void pftaGoto(struct kafpar_s *par);
void pftaBtex(struct kafpar_s *par);
void pftaGosub(struct kafpar_s *par);
void pftaRet(struct kafpar_s *par);
void pftaRepeat(struct kafpar_s *par);
void pftaRepend(struct kafpar_s *par);
void pftaUntiltex(struct kafpar_s *par);
void pftaEnd(struct kafpar_s *par);
void pftaScriptname(struct kafpar_s *par);
void pftaXDef(struct kafpar_s *par);
void pftaXRef(struct kafpar_s *par);
