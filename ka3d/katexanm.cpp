// ka3d/katexanm: see katexanm.h.
#include "ka3d/katexanm.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "ka3d/kamtl.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kafpar.h"
#include "kacore/kamem.h"
#include "kamath/karand.h"
#include "kaps2/ps2video.h"
#include "port/host/om_log.h"

// Assembles texture animation scripts into 16-bit code and runs that code frame by frame to switch
// a material's texture. A script is read line by line: handlers looked up by word append code to
// the program in parprog, then a second pass turns label indices into code positions. An
// environment holds one running copy's state (position, wait, loop and call stacks), so several
// can share a program. KaTexAnimProcess steps the environments in the registered lists, while
// signals and cross references move them to other entry points. KaTexAnimProgSysInit must come
// first, since it builds the free list records and clears the global labels.
static const char KATEXANM_SRC[] = "ka3d\\katexanm";

// Expands to a call whose result is itself called with the message, so a use reads
// KATEXANM_FATAL("text", args) and reports the line of that use.
#define KATEXANM_FATAL KaErrorProlog(KATEXANM_SRC, __LINE__)

katexanimprog_s *sys_progs;
katexanimprog_s *parprog;
// The pool behind both chains: a record is either on ntal_first (active) or on ntal_free.
katexanimlist_s ntalsysbuff[KATEXANIM_LISTS];
katexanimlist_s *ntal_first;
katexanimlist_s *ntal_free;
char labtab[KATEXANIM_LABELS][KATEXANIM_LABEL_CHARS + 1];
// The code position of each local label, under the same index as its name in labtab.
int32_t nta_labels[KATEXANIM_LABELS];
int32_t labtabcnt;
char xdeflabtab[KATEXANIM_GLOBALS][KATEXANIM_LABEL_CHARS + 1];
int32_t xdeflabtabcnt;
// The signal bits last set, and the bits that rose and fell in that call.
uint32_t nta_sig_old, nta_sig_on, nta_sig_off;

// Words the program being assembled may hold: a heap program has its 1024
// bytes; a buffer's room is the caller's.
static int32_t par_room;

// The script words and their handlers. A handler reads its own operands from the parser and writes
// to parprog; the null pair ends the table.
static kafpcomjmp_s katexanimcomtab[] = {
    {"tex", pftaTex},         {"texadj", pftaTexAdj},   {"wait", pftaWait},     {"rate", pftaRate},
    {"on", pftaOn},           {"off", pftaOff},         {"label", pftaLabel},   {"goto", pftaGoto},
    {"btex", pftaBtex},       {"gosub", pftaGosub},     {"ret", pftaRet},       {"repeat", pftaRepeat},
    {"repend", pftaRepend},   {"untiltex", pftaUntiltex}, {"end", pftaEnd},     {"scriptname", pftaScriptname},
    {"xdef", pftaXDef},       {"xref", pftaXRef},       {nullptr, nullptr},
};

// ------------------------------------------------------------------ programs

void KaTexAnimProgInit(katexanimprog_s *prog)
{
    // The value -1 marks a signal without an entry point. The masks cleared below are what
    // KaTexAnimEnvProc tests, so a -1 is not jumped to.
    for (int i = 0; i < KATEXANIM_SIGNALS; i++) {
        prog->on[i] = -1;
        prog->off[i] = -1;
    }
    prog->onmask = 0;
    prog->offmask = 0;
    memset(prog->name, 0, sizeof prog->name);
    prog->nxdef = 0;
    prog->codelen = 0;
    // Only the heap bit is cleared and the other flags survive, so the byte must already hold a
    // defined value. The links are left alone too.
    prog->flags &= (uint8_t)~1u;
}

static void prog_link(katexanimprog_s *prog)
{
    // New programs go to the front, so of two with the same name KaTexAnimProgFind returns the one
    // linked last.
    prog->prev = nullptr;
    prog->next = sys_progs;
    if (sys_progs)
        sys_progs->prev = prog;
    sys_progs = prog;
}

static void prog_set_name(katexanimprog_s *prog, const char *name)
{
    // A longer name is cut to 31 characters; the cleared array supplies the terminator.
    memset(prog->name, 0, sizeof prog->name);
    size_t n = strlen(name);
    memcpy(prog->name, name, n < sizeof prog->name - 1 ? n : sizeof prog->name - 1);
}

katexanimprog_s *KaTexAnimProgCreate(void **freeptr, int codebytes, const char *name)
{
    // Header, code and 8 spare bytes: 100 bytes of code take 448 + 100 + 8 = 556. A negative code
    // size counts as 0.
    int size = KATEXANIM_PROG_HEADER + (codebytes > 0 ? codebytes : 0) + 8;
    katexanimprog_s *p;
    if (freeptr) {
        // The cursor is used as it stands, without rounding up, so the caller must pass one
        // aligned for the header.
        p = (katexanimprog_s *)*freeptr;
        *freeptr = (uint8_t *)*freeptr + size;
        memset(p, 0, (size_t)size);
        KaTexAnimProgInit(p);
    } else {
        p = (katexanimprog_s *)KaMemAllocFn(size, KATEXANM_SRC, __LINE__);
        memset(p, 0, (size_t)size);
        KaTexAnimProgInit(p);
        p->flags |= 1;
    }
    if (name)
        prog_set_name(p, name);
    // The program is not linked into sys_progs, so KaTexAnimProgFind does not see it.
    return p;
}

void KaTexAnimProgDestroy(katexanimprog_s *prog)
{
    // A program that was never linked has null links and is not the head, so these steps leave the
    // list unchanged for it.
    if (prog->prev)
        prog->prev->next = prog->next;
    else if (sys_progs == prog)
        sys_progs = prog->next;
    if (prog->next)
        prog->next->prev = prog->prev;
    prog->next = prog->prev = nullptr;
    // A program placed in a caller's buffer is only unlinked; its memory stays the caller's.
    if (prog->flags & 1)
        KaMemFreeFn(prog, KATEXANM_SRC, __LINE__);
}

void KaTexAnimProgRelease(void)
{
    // Forgets the list without freeing any program or clearing its links.
    sys_progs = nullptr;
}

katexanimprog_s *KaTexAnimProgFind(const char *name)
{
    for (katexanimprog_s *p = sys_progs; p; p = p->next)
        if (strcasecmp(p->name, name) == 0)
            return p;
    return nullptr;
}

void KaTexAnimProgSysInit(void)
{
    sys_progs = nullptr;
    ntal_first = nullptr;
    ntal_free = nullptr;
    // Running backwards leaves ntalsysbuff[0] at the head of the free chain, with the rest
    // following in array order.
    for (int i = KATEXANIM_LISTS - 1; i >= 0; i--) {
        ntalsysbuff[i].list = nullptr;
        ntalsysbuff[i].prev = nullptr;
        ntalsysbuff[i].next = ntal_free;
        ntal_free = &ntalsysbuff[i];
    }
    nta_sig_old = nta_sig_on = nta_sig_off = 0;
    memset(xdeflabtab, 0, sizeof xdeflabtab);
    xdeflabtabcnt = 0;
}

int KaTexAnimProgWrite(const char *path, katexanimprog_s *prog)
{
    int h = KaFileOpen(path, KAERROR_FILE_WRITE);
    if (!h)
        return 0;
    // The record goes out as it lies in memory, link pointers included; KaTexAnimProgRead replaces
    // those when it links the program. The return value is that of the write, or 0 when the file
    // did not open.
    int n = KaFileWrite(h, prog, prog->codelen * 2 + KATEXANIM_PROG_HEADER + 8);
    KaFileClose(h);
    return n;
}

katexanimprog_s *KaTexAnimProgRead(void **freeptr, const char *path)
{
    int size = KaFileSize(path);
    if (size <= 0)
        return nullptr;
    // A file too short for its header or for the code it announces is not a
    // program; taking it would run past the bytes read.
    if (size < KATEXANIM_PROG_HEADER)
        return nullptr;
    katexanimprog_s *p;
    bool heap = freeptr == nullptr;
    if (heap) {
        p = (katexanimprog_s *)KaMemAllocFn(size, KATEXANM_SRC, __LINE__);
    } else {
        // Rounds up to 8 bytes, as the header starts with host pointers: a cursor ending in 0x4
        // moves to 0x8.
        uintptr_t at = ((uintptr_t)*freeptr + 7) & ~(uintptr_t)7;
        p = (katexanimprog_s *)at;
    }
    // The counts are checked before anything uses them. With 10 code words the file must have at
    // least 448 + 20 = 468 bytes. On failure the caller's cursor has not moved.
    if (KaFileLoadBuffer(path, p, size) != size || KATEXANIM_PROG_HEADER + p->codelen * 2 > size ||
        p->nxdef < 0 || p->nxdef > KATEXANIM_XDEFS) {
        if (heap)
            KaMemFreeFn(p, KATEXANM_SRC, __LINE__);
        return nullptr;
    }
    if (!heap)
        *freeptr = (uint8_t *)p + size;
    // The name comes from the file and is later compared as a string, so its end is forced here.
    p->name[KATEXANIM_NAME - 1] = '\0';
    // The stored heap bit tells how the written program was allocated, not this copy. It is set
    // anew so that KaTexAnimProgDestroy frees only heap blocks, and the warning may be given
    // again.
    p->flags = (uint8_t)((p->flags & ~(KATEXANIM_PROG_HEAP | KATEXANIM_PROG_WARNED)) |
                         (heap ? (unsigned)KATEXANIM_PROG_HEAP : 0u));
    prog_link(p);
    return p;
}

// ------------------------------------------------------------------ the assembler

// Names compare ignoring case and cut to 20 characters, as stored.
static int label_find(char (*tab)[KATEXANIM_LABEL_CHARS + 1], int32_t count, const char *name)
{
    // Two names that agree in their first 20 characters are therefore the same label.
    for (int i = 0; i < count; i++)
        if (strncasecmp(tab[i], name, KATEXANIM_LABEL_CHARS) == 0)
            return i;
    return -1;
}

// The local label's index, appended when new.
static int label_local(const char *name)
{
    // A label gets its index on first mention, whether used or defined. That allows forward jumps:
    // the index is emitted now and replaced by the position in KaTexAnimProgAssembleEnd.
    int i = label_find(labtab, labtabcnt, name);
    if (i >= 0)
        return i;
    if (labtabcnt >= KATEXANIM_LABELS)
        KATEXANM_FATAL("Tex Anim Assembler Fatal Error: too many labels");
    strncpy(labtab[labtabcnt], name, KATEXANIM_LABEL_CHARS);
    labtab[labtabcnt][KATEXANIM_LABEL_CHARS] = '\0';
    return labtabcnt++;
}

static int label_global(const char *name)
{
    // Unlike the local table, this one is kept from script to script, so an xref in one program
    // and an xdef in another get the same index for the same name.
    int i = label_find(xdeflabtab, xdeflabtabcnt, name);
    if (i >= 0)
        return i;
    if (xdeflabtabcnt >= KATEXANIM_GLOBALS)
        KATEXANM_FATAL("Tex Anim Assembler Fatal Error: too many global labels");
    strncpy(xdeflabtab[xdeflabtabcnt], name, KATEXANIM_LABEL_CHARS);
    xdeflabtab[xdeflabtabcnt][KATEXANIM_LABEL_CHARS] = '\0';
    return xdeflabtabcnt++;
}

static void label_define(const char *name)
{
    // The position is that of the next word to be emitted. Defining a name twice keeps the later
    // position for all jumps to it, even earlier ones.
    nta_labels[label_local(name)] = parprog->codelen;
}

static void emit(int v)
{
    // A heap program holds 288 words; a longer script would write past the
    // block.
    if (par_room >= 0 && parprog->codelen >= par_room)
        KATEXANM_FATAL("Tex Anim Assembler Fatal Error: script too long for its program");
    // Operands are narrowed to 16 bits, so script values should lie within -32768 to 32767.
    katexanim_code(parprog)[parprog->codelen++] = (int16_t)v;
}

static int word_int(kafpar_s *par)
{
    return KaFParGetInt(par);
}

static const char *word_next(kafpar_s *par)
{
    // Without this, a missing operand could be taken from the word read before it.
    if (!KaFParGetWord(par))
        par->word[0] = '\0';
    return par->word;
}

static int condition(kafpar_s *par)
{
    const char *w = word_next(par);
    // Two-character forms are tested before the single < and >, which would otherwise match them
    // first. The codes returned are those holds() decodes.
    if (w[0] == '!' || (w[0] == '<' && w[1] == '>'))
        return 5;
    if (w[0] == '<' && w[1] == '=')
        return 3;
    if (w[0] == '>' && w[1] == '=')
        return 4;
    if (w[0] == '=')
        return 0;
    if (w[0] == '<')
        return 1;
    if (w[0] == '>')
        return 2;
    KATEXANM_FATAL("unknown condition '%s' at line %d", w, par->position.line_number);
}

static void signal_entry(kafpar_s *par, int32_t *entries, uint32_t *mask)
{
    int s = word_int(par);
    // A signal outside the 32 bits has no entry to set.
    if (s < 0 || s >= KATEXANIM_SIGNALS)
        return;
    // Emits no code; it marks where the signal enters. "on 3" after 12 words sets on[3] to 12 and
    // bit 3 of the mask. A repeated line for the same signal replaces the position.
    entries[s] = parprog->codelen;
    *mask |= 1u << s;
}

void pftaTex(kafpar_s *par)
{
    emit(TAOP_TEX);
    emit(word_int(par));
}

void pftaTexAdj(kafpar_s *par)
{
    emit(TAOP_TEXADJ);
    // The operands are the step, the lowest index and the highest index, in that order.
    for (int i = 0; i < 3; i++)
        emit(word_int(par));
}

void pftaWait(kafpar_s *par)
{
    // The operands are a base count and a random range, as for rate.
    emit(TAOP_WAIT);
    emit(word_int(par));
    emit(word_int(par));
}

void pftaRate(kafpar_s *par)
{
    emit(TAOP_RATE);
    emit(word_int(par));
    emit(word_int(par));
}

void pftaOn(kafpar_s *par)
{
    signal_entry(par, parprog->on, &parprog->onmask);
}

void pftaOff(kafpar_s *par)
{
    signal_entry(par, parprog->off, &parprog->offmask);
}

void pftaLabel(kafpar_s *par)
{
    label_define(word_next(par));
}

void pftaGoto(kafpar_s *par)
{
    emit(TAOP_GOTO);
    emit(label_local(word_next(par)));
}

void pftaGosub(kafpar_s *par)
{
    emit(TAOP_GOSUB);
    emit(label_local(word_next(par)));
}

void pftaBtex(kafpar_s *par)
{
    // Operands are read in script order, condition, number, label, and the label must end up in
    // the fourth word, where KaTexAnimProgAssembleEnd patches it.
    int c = condition(par);
    int n = word_int(par);
    int l = label_local(word_next(par));
    emit(TAOP_BTEX);
    emit(c);
    emit(n);
    emit(l);
}

void pftaRet(kafpar_s *)
{
    emit(TAOP_RET);
}

void pftaRepeat(kafpar_s *par)
{
    int n = word_int(par);
    int r = word_int(par);
    emit(TAOP_REPEAT);
    // A loop ends when its counter is exactly 0, so a count of 0 is stored as -1, which counting
    // down moves away from 0: the loop goes on. This needs a range of 0, since a random part is
    // added to the -1.
    emit(n ? n : -1);
    emit(r);
}

void pftaRepend(kafpar_s *)
{
    emit(TAOP_REPEND);
}

void pftaUntiltex(kafpar_s *par)
{
    int c = condition(par);
    int n = word_int(par);
    emit(TAOP_UNTILTEX);
    emit(c);
    emit(n);
}

void pftaEnd(kafpar_s *)
{
    emit(TAOP_END);
}

void pftaScriptname(kafpar_s *par)
{
    prog_set_name(parprog, word_next(par));
}

void pftaXDef(kafpar_s *par)
{
    // Like on and off, this records the current position without emitting code; env_xref looks for
    // the index later.
    int g = label_global(word_next(par));
    // The program has room for 32 entry points.
    if (parprog->nxdef >= KATEXANIM_XDEFS)
        KATEXANM_FATAL("Tex Anim Assembler Fatal Error: too many entry points");
    parprog->xdefix[parprog->nxdef] = (int16_t)g;
    parprog->xdefpos[parprog->nxdef] = (int16_t)parprog->codelen;
    parprog->nxdef++;
}

void pftaXRef(kafpar_s *par)
{
    emit(TAOP_XREF);
    emit(label_global(word_next(par)));
}

// Words of an instruction, 0 for an unknown opcode.
static int op_length(int op)
{
    // These lengths must match what the handlers emit and how far KaTexAnimEnvProc advances. A
    // wrong one makes the label pass read operands as opcodes.
    switch (op) {
    case TAOP_RET: case TAOP_REPEND: case TAOP_END:
        return 1;
    case TAOP_TEX: case TAOP_GOTO: case TAOP_GOSUB: case TAOP_XREF:
        return 2;
    case TAOP_WAIT: case TAOP_RATE: case TAOP_REPEAT: case TAOP_UNTILTEX:
        return 3;
    case TAOP_TEXADJ: case TAOP_BTEX:
        return 4;
    default:
        return 0;
    }
}

static int label_position(int index)
{
    return index >= 0 && index < KATEXANIM_LABELS ? nta_labels[index] : 0;
}

void KaTexAnimProgAssembleEnd(katexanimprog_s *prog)
{
    // Run this once per program, while nta_labels still belongs to its script: with label 2 at
    // position 40, the words 7, 2 become 7, 40, and a second run would take 40 for a label index.
    // Xref operands stay global indices.
    int16_t *code = katexanim_code(prog);
    for (int pc = 0; pc < prog->codelen;) {
        int len = op_length(code[pc]);
        if (len == 0 || pc + len > prog->codelen)
            break;
        if (code[pc] == TAOP_GOTO || code[pc] == TAOP_GOSUB)
            code[pc + 1] = (int16_t)label_position(code[pc + 1]);
        else if (code[pc] == TAOP_BTEX)
            code[pc + 3] = (int16_t)label_position(code[pc + 3]);
        pc += len;
    }
}

katexanimprog_s *KaTexAnimProgReadScript(void **freeptr, const char *path)
{
    katexanimprog_s *p;
    if (freeptr) {
        p = (katexanimprog_s *)(((uintptr_t)*freeptr + 7) & ~(uintptr_t)7);
        // Turns off the length check in emit.
        par_room = -1;
    } else {
        p = (katexanimprog_s *)KaMemAllocFn(KATEXANIM_PROG_BLOCK, KATEXANM_SRC, __LINE__);
        // (1024 - 448) / 2 = 288 words.
        par_room = (KATEXANIM_PROG_BLOCK - KATEXANIM_PROG_HEADER) / 2;
    }
    memset(labtab, 0, sizeof labtab);
    labtabcnt = 0;
    kafpar_s *par = KaFParCreate(path);
    if (!par) {
        if (!freeptr)
            KaMemFreeFn(p, KATEXANM_SRC, __LINE__);
        return nullptr;
    }
    KaFParPushCom(par, katexanimcomtab);
    // Gives the byte a defined value first, because KaTexAnimProgInit changes only one bit of it.
    p->flags = 0;
    KaTexAnimProgInit(p);
    // The handlers write through parprog, so it must be set before the first line is interpreted.
    parprog = p;
    while (KaFParGetLine(par)) {
        if (!KaFParGetWord(par))
            continue;
        if (KaFParInterpretWord(par))
            continue;
        // A word that was not interpreted defines a label if it ends in a colon, just like the
        // label command; anything else is passed over.
        size_t n = strlen(par->word);
        if (n > 0 && par->word[n - 1] == ':') {
            par->word[n - 1] = '\0';
            label_define(par->word);
        }
    }
    // The size is known only now, so the buffer is claimed after assembly: 10 words move the
    // cursor to 468 bytes past the program's start.
    if (freeptr)
        *freeptr = (uint8_t *)p + KATEXANIM_PROG_HEADER + 2 * p->codelen;
    KaFParDestroy(par);
    KaTexAnimProgAssembleEnd(p);
    prog_link(p);
    return p;
}

// ------------------------------------------------------------------ environments

void KaTexAnimEnvReset(katexanimenv_s *env)
{
    if (!env)
        return;
    // The rate and any wait still running are kept, and the material keeps its texture until the
    // next tex or texadj.
    env->pc = 0;
    env->loopdepth = 0;
    env->calldepth = 0;
    env->curtex = 0;
}

katexanimenv_s *KaTexAnimEnvCreate(void **cursor, kamtl_s *mtl, int16_t *tids, int ntids, katexanimprog_s *prog)
{
    katexanimenv_s *env;
    bool heap = cursor == nullptr;
    if (heap) {
        env = (katexanimenv_s *)KaMemAllocFn((int)sizeof *env, KATEXANM_SRC, __LINE__);
    } else {
        env = (katexanimenv_s *)(((uintptr_t)*cursor + 3) & ~(uintptr_t)3);
        *cursor = (uint8_t *)env + sizeof *env;
    }
    memset(env, 0, sizeof *env);
    env->prog = prog;
    env->mtl = mtl;
    // The table is referenced, not copied, so it must outlive the environment.
    env->tids = tids;
    // A null table counts as empty, which keeps set_tex from reading it; larger counts are capped
    // at what the 16-bit field holds.
    env->ntids = (int16_t)(!tids || ntids < 0 ? 0 : ntids > INT16_MAX ? INT16_MAX : ntids);
    KaTexAnimEnvReset(env);
    env->flag = heap;
    return env;
}

void KaTexAnimEnvDestroy(katexanimenv_s *env)
{
    if (env && env->flag)
        KaMemFreeFn(env, KATEXANM_SRC, __LINE__);
}

static bool holds(int cur, int c, int n)
{
    switch (c) {
    case 0: return cur == n;
    case 1: return cur < n;
    case 2: return cur > n;
    case 3: return cur <= n;
    case 4: return cur >= n;
    default: return cur != n;
    }
}

static int rnd(int base, int range)
{
    // The random part is a remainder, so range itself is not reached. A range of 0 returns base
    // and also avoids dividing by zero.
    return range ? base + (int)(KaRand(nullptr) % range) : base;
}

// Entry n becomes the current one, and its texture the material's. The
// conditions and texadj go on from n whatever it is; only an index outside
// the table leaves the material's texture alone, where the console read
// past the table.
static void set_tex(katexanimenv_s *env, int n)
{
    env->curtex = n;
    if (n >= 0 && n < env->ntids && env->mtl)
        env->mtl->tid = env->tids[n];
}

// Restarts an environment at a position: waits, calls and loops forgotten.
static void env_jump(katexanimenv_s *env, int pos)
{
    // Clearing the wait lets the environment run from the new position at its next turn. The rate
    // and current index stay.
    env->pc = pos;
    env->wait = 0;
    env->calldepth = 0;
    env->loopdepth = 0;
}

static int lowest_bit(uint32_t v)
{
    // The builtin is undefined for 0, so callers test the value first.
    return __builtin_ctz(v);
}

static void env_xref(katexanimenv_s *self, int g)
{
    // Reaches only animations in registered lists. The caller is skipped because it is still
    // executing and moves its own pc past the xref.
    for (katexanimlist_s *l = ntal_first; l; l = l->next)
        for (katexanim_s *a = l->list; a; a = a->succ) {
            katexanimenv_s *e = a->env;
            if (!e || e == self || !e->prog)
                continue;
            for (int i = 0; i < e->prog->nxdef && i < KATEXANIM_XDEFS; i++)
                if (e->prog->xdefix[i] == g) {
                    // The first matching entry point wins. A target later in the walk runs from
                    // here in the same pass; one already processed waits for the next.
                    env_jump(e, e->prog->xdefpos[i]);
                    break;
                }
        }
}

void KaTexAnimEnvProc(katexanimenv_s *env)
{
    katexanimprog_s *p = env->prog;
    if (!p)
        return;
    // Falling signals come first, so when both kinds hit in one frame the rising one's jump
    // overrides. Within a kind the lowest signal wins: bits 2 and 3 together take signal 2. Both
    // come before the wait test, so a signal cuts a wait short.
    uint32_t s = nta_sig_off & p->offmask;
    if (s)
        env_jump(env, p->off[lowest_bit(s)]);
    s = nta_sig_on & p->onmask;
    if (s)
        env_jump(env, p->on[lowest_bit(s)]);
    // A wait of 2 skips two calls, and the third runs the next instruction.
    if (env->wait > 0) {
        env->wait--;
        return;
    }
    const int16_t *c = katexanim_code(p);
    for (int steps = 0;; steps++) {
        int pc = env->pc;
        if (steps == KATEXANIM_FRAME_STEPS) {
            // The frame ends here and the loop goes on from pc next frame.
            if (!(p->flags & KATEXANIM_PROG_WARNED)) {
                p->flags |= KATEXANIM_PROG_WARNED;
                SDL_LogWarn(OM_LOG_GFX,
                            "texture animation \"%s\" ran %d instructions without showing a frame (at %d)",
                            p->name, KATEXANIM_FRAME_STEPS, pc);
            }
            return;
        }
        // Past the code, or an instruction cut by its end: the program stops.
        if (pc < 0 || pc >= p->codelen || pc + op_length(c[pc]) > p->codelen)
            return;
        switch (c[pc]) {
        // Showing a texture ends the frame, and the rate decides how many further calls it stays.
        case TAOP_TEX:
            set_tex(env, c[pc + 1]);
            env->pc += 2;
            env->wait = rnd(env->ratebase, env->raterand);
            return;
        // The new index is clamped, not wrapped: from 3, a step of 1 within 0 to 3 gives 4, then
        // 3. The upper limit is applied last and wins if the limits are crossed.
        case TAOP_TEXADJ: {
            int v = env->curtex + c[pc + 1];
            if (v < c[pc + 2])
                v = c[pc + 2];
            if (v > c[pc + 3])
                v = c[pc + 3];
            set_tex(env, v);
            env->pc += 4;
            env->wait = rnd(env->ratebase, env->raterand);
            return;
        }
        // Even a wait of 0 ends this frame.
        case TAOP_WAIT:
            env->wait = rnd(c[pc + 1], c[pc + 2]);
            env->pc += 3;
            return;
        case TAOP_RATE:
            env->ratebase = c[pc + 1];
            env->raterand = c[pc + 2];
            env->pc += 3;
            break;
        case TAOP_GOTO:
            env->pc = c[pc + 1];
            break;
        case TAOP_GOSUB:
            if (env->calldepth >= KATEXANIM_CALLS)
                KATEXANM_FATAL("TexAnim Processor Alert: Call Stack Overflow at (%d)", pc);
            // Returns to the word after the two-word gosub.
            env->callstack[env->calldepth++] = pc + 2;
            env->pc = c[pc + 1];
            break;
        case TAOP_RET:
            if (env->calldepth <= 0)
                KATEXANM_FATAL("TexAnim Processor Alert: Call Stack Underflow at (%d)", pc);
            env->pc = env->callstack[--env->calldepth];
            break;
        case TAOP_BTEX:
            if (c[pc + 1] > 5 || c[pc + 1] < 0)
                KATEXANM_FATAL("unknown condition code %d", c[pc + 1]);
            env->pc = holds(env->curtex, c[pc + 1], c[pc + 2]) ? c[pc + 3] : pc + 4;
            break;
        case TAOP_REPEAT:
            if (env->loopdepth >= KATEXANIM_LOOPS)
                KATEXANM_FATAL("TexAnim Processor Alert: Too Many Nested Repeat Loops at (%d)", pc);
            // The counter holds the repeats still to come after the first pass, and the start is
            // the word after the three-word repeat.
            env->loopcnt[env->loopdepth] = rnd(c[pc + 1], c[pc + 2]);
            env->loopstart[env->loopdepth] = pc + 3;
            env->loopdepth++;
            env->pc += 3;
            break;
        case TAOP_REPEND: {
            if (env->loopdepth <= 0)
                KATEXANM_FATAL("TexAnim Processor Alert: REPEND without REPEAT at (%d)", pc);
            int d = env->loopdepth - 1;
            // With a counter of 2 the body runs three times: 2 and 1 jump back, 0 leaves and drops
            // the loop level.
            if (env->loopcnt[d] != 0) {
                env->loopcnt[d]--;
                env->pc = env->loopstart[d];
            } else {
                env->loopdepth--;
                env->pc += 1;
            }
            break;
        }
        // Closes a loop in place of repend: it leaves when the condition holds or the repeats are
        // used up, and otherwise jumps back.
        case TAOP_UNTILTEX: {
            if (env->loopdepth <= 0)
                KATEXANM_FATAL("TexAnim Processor Alert: UNTILTEX without REPEAT at (%d)", pc);
            if (c[pc + 1] > 5 || c[pc + 1] < 0)
                KATEXANM_FATAL("unknown condition code %d", c[pc + 1]);
            int d = env->loopdepth - 1;
            if (holds(env->curtex, c[pc + 1], c[pc + 2]) || env->loopcnt[d] == 0) {
                env->pc += 3;
                env->loopdepth--;
            } else {
                env->loopcnt[d]--;
                env->pc = env->loopstart[d];
            }
            break;
        }
        // The position stays on the end word, so later calls stop here again until a signal, an
        // xref or a reset moves it.
        case TAOP_END:
            return;
        case TAOP_XREF:
            env_xref(env, c[pc + 1]);
            env->pc += 2;
            break;
        default:
            // Assembled programs hold no other opcodes: treat one as the end.
            return;
        }
    }
}

// ------------------------------------------------------------------ animations and lists

katexanim_s *KaTexAnimCreate(void **freeptr, katexanimprog_s *prog, kamtl_s *mtl, const int16_t *tids, int count)
{
    if (count < 0)
        count = 0;
    // The index table shares one block with the record: on the host 64 bytes plus 2 for each
    // entry, so 74 for five.
    int size = (int)sizeof(katexanim_s) + count * (int)sizeof(int16_t);
    katexanim_s *a;
    bool heap = freeptr == nullptr;
    if (heap) {
        a = (katexanim_s *)KaMemAllocFn(size, KATEXANM_SRC, __LINE__);
    } else {
        a = (katexanim_s *)(((uintptr_t)*freeptr + 3) & ~(uintptr_t)3);
        *freeptr = (uint8_t *)a + size;
    }
    memset(a, 0, (size_t)size);
    // The animation keeps its own copy, so the caller's table may go away. The environment points
    // into this copy and must not outlive the animation.
    int16_t *copy = (int16_t *)(a + 1);
    if (count)
        memcpy(copy, tids, (size_t)count * sizeof(int16_t));
    a->tids = copy;
    a->mtl = mtl;
    a->flag = heap;
    // With a cursor the environment follows the table in the same buffer; otherwise it is a second
    // heap block.
    a->env = KaTexAnimEnvCreate(freeptr, mtl, copy, count, prog);
    return a;
}

void KaTexAnimDestroy(katexanim_s *anim)
{
    // The environment goes first, as its pointer lies in the record. Nothing is unlinked here, so
    // take the animation out of its chain or registered list beforehand.
    KaTexAnimEnvDestroy(anim->env);
    if (anim->flag)
        KaMemFreeFn(anim, KATEXANM_SRC, __LINE__);
}

katexanim_s *KaTexAnimFind(katexanim_s *list, const char *name)
{
    // Animations without a name are skipped; KaTexAnimCreate leaves the name null.
    for (katexanim_s *a = list; a; a = a->succ)
        if (a->ntaname && strcasecmp(a->ntaname, name) == 0)
            return a;
    return nullptr;
}

void KaTexAnimAddList(katexanim_s *list)
{
    // Interrupts at vertical blank are held off while the chains are half changed. If all 64
    // records are taken, the list is not registered and the caller is not told.
    KaDisableVBlank();
    katexanimlist_s *l = ntal_free;
    if (l) {
        ntal_free = l->next;
        l->list = list;
        l->prev = nullptr;
        l->next = ntal_first;
        if (ntal_first)
            ntal_first->prev = l;
        ntal_first = l;
    }
    KaEnableVBlank();
}

void KaTexAnimRemoveList(katexanim_s *list)
{
    KaDisableVBlank();
    // Removes one registration per call, so a list added twice needs two calls.
    for (katexanimlist_s *l = ntal_first; l; l = l->next)
        if (l->list == list) {
            if (l->prev)
                l->prev->next = l->next;
            else
                ntal_first = l->next;
            if (l->next)
                l->next->prev = l->prev;
            l->list = nullptr;
            l->prev = nullptr;
            l->next = ntal_free;
            ntal_free = l;
            // The walk must stop here, as l->next now leads into the free chain.
            break;
        }
    KaEnableVBlank();
}

void KaTexAnimProcessList(katexanim_s *list)
{
    // The test is needed because KaTexAnimEnvProc reads the environment at once, whereas
    // KaTexAnimEnvReset accepts null.
    for (katexanim_s *a = list; a; a = a->succ)
        if (a->env)
            KaTexAnimEnvProc(a->env);
}

void KaTexAnimProcess(void)
{
    for (katexanimlist_s *l = ntal_first; l; l = l->next)
        KaTexAnimProcessList(l->list);
}

void KaTexAnimResetList(katexanim_s *list)
{
    for (katexanim_s *a = list; a; a = a->succ)
        KaTexAnimEnvReset(a->env);
}

void KaTexAnimRestart(void)
{
    for (katexanimlist_s *l = ntal_first; l; l = l->next)
        KaTexAnimResetList(l->list);
}

uint32_t KaTexAnimSetSignals(uint32_t bits)
{
    uint32_t old = nta_sig_old;
    // Going from bits 0110 to 0011 gives on 0001 and off 0100. These edges stay until the next
    // call, so call this once per processing pass even when nothing changed; otherwise the same
    // jumps are taken again each pass.
    nta_sig_on = bits & ~old;
    nta_sig_off = old & ~bits;
    nta_sig_old = bits;
    return old;
}
