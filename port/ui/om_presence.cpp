// What the chat client shows of the game: the activity built from the game's
// state snapshot once a second on the main thread.
#include "port/ui/om_online.h"

// Settings of the build: the product's name, its page and its chat invitation.
static const char om_presence_product[] = "Varlodex: Olmrake";
static const char om_presence_page_url[] = "https://github.com/olmrake/olmrake";
static const char om_presence_chat_url[] = "https://discord.gg/olmrake";

static const char om_dot[] = " \xC2\xB7 "; // " · "

enum : uint32_t {
    OM_LEVEL_BOSS = 0x0002, // level table flag
    OM_PROGRESS_SAPPHIRE = 0x0001,
    OM_PROGRESS_GOLD = 0x0002,
    OM_PROGRESS_PLATINUM = 0x0004,
    OM_PROGRESS_CRYSTAL = 0x0008,
    OM_PROGRESS_GEMS = 0x07F0, // seven gem bits
};

enum : int32_t {
    OM_LEVELS_PLAYABLE = 35, // 0..34
    OM_LEVEL_TITLE = 35,
    OM_LEVEL_HUB = 37,
    OM_LEVEL_INTRO = 39,
    OM_LEVEL_ENDING = 41,
};

enum om_kind_e { OM_KIND_MENU, OM_KIND_CUT, OM_KIND_HUB, OM_KIND_LEVEL };

struct om_menu_word_s {
    int32_t first, last;
    const char *word;
};

// Both ends of a range count, and no two ranges overlap, so their order does not matter. A number
// outside them, such as 10, gives no word.
static const om_menu_word_s om_menu_words[] = {
    {1, 2, "New Game"},          {15, 15, "New Record"}, {19, 19, "Save Point"},
    {20, 22, "Loading a Save"},  {23, 25, "Saving"},     {29, 30, "Saving"},
    {26, 28, "Deleting a Save"},
};

// Compared exactly, so only words in capitals match; "Of" in the source would keep its capital.
static const char *const om_title_small_words[] = {"AND", "THE", "OF", "IN", "TO"};

// Keeps the first letter of a word and lowers the rest; the small words are lowered whole unless
// they come first. "THE HALL OF ICE" becomes "The Hall of Ice".
void om_presence_title(const char *text, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t n = 0;
    size_t i = 0;
    bool first_word = true;
    // One byte stays free for the closing zero, so a long name is cut to size - 1 characters.
    while (text[i] && n + 1 < size) {
        // Spaces are copied as they are and do not count as a word, so after leading spaces the
        // next word is still the first.
        if (text[i] == ' ') {
            out[n++] = text[i++];
            continue;
        }
        size_t end = i;
        while (text[end] && text[end] != ' ')
            end++;
        bool small = false;
        if (!first_word)
            for (const char *w : om_title_small_words)
                if (SDL_strlen(w) == end - i && SDL_strncmp(text + i, w, end - i) == 0)
                    small = true;
        for (size_t k = i; k < end && n + 1 < size; k++) {
            char c = text[k];
            out[n++] = (k == i && !small) ? c : (char)SDL_tolower((unsigned char)c);
        }
        first_word = false;
        i = end;
    }
    out[n] = 0;
}

// Appends a piece, with the separator when the text is not empty; texts stop
// at 127 characters.
static void om_join(char *text, size_t size, const char *piece)
{
    if (!piece[0])
        return;
    if (text[0])
        SDL_strlcat(text, om_dot, size);
    SDL_strlcat(text, piece, size);
}

static void om_count(char *text, size_t size, uint32_t n, const char *one, const char *many)
{
    // A count of zero leaves no piece and no separator; 1 takes the singular word.
    if (n == 0)
        return;
    char piece[48];
    SDL_snprintf(piece, sizeof piece, "%u %s", (unsigned)n, n == 1 ? one : many);
    om_join(text, size, piece);
}

// Pieces that are zero drop out: 42 percent, 1 crystal, no gems and 3 relics give "42% · 1 Crystal
// · 3 Relics".
static void om_totals(const om_presence_s *s, char *text, size_t size)
{
    char piece[16];
    if (s->percent > 0) {
        SDL_snprintf(piece, sizeof piece, "%u%%", (unsigned)s->percent);
        om_join(text, size, piece);
    }
    om_count(text, size, s->crystals, "Crystal", "Crystals");
    om_count(text, size, s->gems, "Gem", "Gems");
    om_count(text, size, s->relics, "Relic", "Relics");
}

static void om_items(const om_presence_s *s, char *text, size_t size)
{
    uint32_t p = s->level_progress;
    if (p & OM_PROGRESS_CRYSTAL)
        om_join(text, size, "Crystal");
    // Each set bit in the mask is one gem. Progress 0x003A has the crystal bit, two gem bits and
    // the gold bit, which gives "Crystal · 2 Gems · Gold Relic".
    om_count(text, size, (uint32_t)__builtin_popcount(p & OM_PROGRESS_GEMS), "Gem", "Gems");
    // Tested from the highest down, so a level with all three relic bits shows only the platinum
    // one.
    if (p & OM_PROGRESS_PLATINUM)
        om_join(text, size, "Platinum Relic");
    else if (p & OM_PROGRESS_GOLD)
        om_join(text, size, "Gold Relic");
    else if (p & OM_PROGRESS_SAPPHIRE)
        om_join(text, size, "Sapphire Relic");
}

// Boss levels and numbers outside 0 to 34 fail this test and keep the product's picture as the
// large one.
static bool om_level_pictured(const om_presence_s *s)
{
    return s->level >= 0 && s->level < OM_LEVELS_PLAYABLE && !(s->level_kind & OM_LEVEL_BOSS);
}

static void om_level_images(const om_presence_s *s, om_activity_s *a)
{
    // Two digits with a leading zero: level 7 asks for "level_07". The product's picture moves to
    // the small place, while the large text stays as the caller set it.
    SDL_snprintf(a->large_image, sizeof a->large_image, "level_%02d", (int)s->level);
    SDL_strlcpy(a->small_image, "olmrake", sizeof a->small_image);
    SDL_strlcpy(a->small_text, om_presence_product, sizeof a->small_text);
}

// The first case that fits wins, so the order of the tests is the priority: a minigame hides
// loading, and loading hides all the rest. The text must come in empty, since some paths write
// nothing and others append.
static void om_state(const om_presence_s *s, om_kind_e kind, char *st, size_t size)
{
    if (s->minigame) {
        SDL_snprintf(st, size, "Minigame%s%d Grobo", om_dot, (int)s->minigame_fruit);
        if (s->minigame_best > 0) {
            char best[32];
            SDL_snprintf(best, sizeof best, "Best %d", (int)s->minigame_best);
            om_join(st, size, best);
        }
        return;
    }
    if (s->loading) {
        SDL_strlcpy(st, "Loading", size);
        return;
    }
    if (kind == OM_KIND_CUT) {
        // Level 40 with a negative cutmovie fits neither case and leaves the state empty.
        if (s->level == OM_LEVEL_INTRO || s->cutmovie == 1 || s->cutmovie == 2)
            SDL_strlcpy(st, "Intro", size);
        else if (s->level == OM_LEVEL_ENDING || s->cutmovie >= 3)
            SDL_strlcpy(st, "Ending", size);
        return;
    }
    if (s->mode == 1) {
        SDL_strlcpy(st, "Cutscene", size);
        return;
    }
    // Tested before the main menu returns, so that saving or loading from there still shows its
    // word.
    for (const om_menu_word_s &m : om_menu_words)
        if (s->menu >= m.first && s->menu <= m.last) {
            SDL_strlcpy(st, m.word, size);
            return;
        }
    if (kind == OM_KIND_MENU)
        return;
    // Only a level shows the pause; a paused hub goes on to the cases below.
    if (kind == OM_KIND_LEVEL && s->paused) {
        SDL_strlcpy(st, "Paused", size);
        return;
    }
    // Stands before the items, so a time trial shows its name instead of what was collected in the
    // level.
    if (s->time_trial) {
        SDL_strlcpy(st, "Time Trial", size);
        return;
    }
    if (s->bonus >= 1 && s->bonus <= 3) {
        SDL_strlcpy(st, "Bonus Round", size);
        return;
    }
    if (s->level >= 0 && s->level < OM_LEVELS_PLAYABLE) {
        if (s->level_kind & OM_LEVEL_BOSS)
            SDL_strlcpy(st, "Boss Fight", size);
        else if (kind == OM_KIND_HUB)
            om_totals(s, st, size);
        else
            om_items(s, st, size);
        return;
    }
    // Negative numbers and those from 35 up get here. The hub is number 37, so its totals are
    // written on this path.
    if (kind == OM_KIND_HUB)
        om_totals(s, st, size);
    else if (s->level == 36 || s->level == 42)
        SDL_strlcpy(st, "Unused Level", size);
}

// The snapshot's names are fixed-width fields: never read past them.
static void om_title_of(const char (&field)[40], char *out, size_t size)
{
    // One byte more than the field, because a name that fills all 40 characters has no zero of its
    // own.
    char name[41];
    SDL_memcpy(name, field, 40);
    name[40] = 0;
    om_presence_title(name, out, size);
}

void om_presence_activity(const om_presence_s *s, const char *build_name, int64_t start_ms, om_activity_s *a)
{
    // The name, the pictures, the start time and the buttons are set before any early return, so
    // the starting and demo activities carry them too.
    SDL_zerop(a);
    a->start_ms = start_ms;
    SDL_strlcpy(a->name, om_presence_product, sizeof a->name);
    SDL_strlcpy(a->large_image, "olmrake", sizeof a->large_image);
    SDL_snprintf(a->large_text, sizeof a->large_text, "Olmrake %s", build_name);
    SDL_strlcpy(a->buttons[0].label, "Get Varlodex: Olmrake", sizeof a->buttons[0].label);
    SDL_strlcpy(a->buttons[0].url, om_presence_page_url, sizeof a->buttons[0].url);
    SDL_strlcpy(a->buttons[1].label, "Join the Discord", sizeof a->buttons[1].label);
    SDL_strlcpy(a->buttons[1].url, om_presence_chat_url, sizeof a->buttons[1].url);
    a->button_count = 2;
    // Until the snapshot is valid none of its other fields is read.
    if (!s->valid) {
        SDL_strlcpy(a->details, "Starting Up", sizeof a->details);
        return;
    }

    char level[128], room[128], hub[128];
    om_title_of(s->level_name, level, sizeof level);
    // A level without a name shows its number, for example "Level 12".
    if (!level[0])
        SDL_snprintf(level, sizeof level, "Level %d", (int)s->level);
    om_title_of(s->room_word, room, sizeof room);
    // The fallback takes the same path as a real name and comes out as "Nexarium".
    if (!room[0])
        om_presence_title("NEXARIUM", room, sizeof room);
    om_title_of(s->hub_name, hub, sizeof hub);

    // A demo is decided before the kind, so it shows under the main menu with the level's name,
    // and om_state is not called.
    if (s->demo) {
        SDL_strlcpy(a->details, "Main Menu", sizeof a->details);
        SDL_snprintf(a->state, sizeof a->state, "Demo: %s", level);
        if (om_level_pictured(s))
            om_level_images(s, a);
        return;
    }

    om_kind_e kind;
    // The order matters. A cutmovie of 0 means the menu whatever the level, and the title level
    // wins over a running movie. Above 0 it is a cutscene; a negative value leaves the choice to
    // the level number, so -1 with level 40 is a cutscene and -1 with level 12 a level.
    if (s->cutmovie == 0 || s->level == OM_LEVEL_TITLE) {
        kind = OM_KIND_MENU;
        SDL_strlcpy(a->details, "Main Menu", sizeof a->details);
    } else if (s->cutmovie > 0 || (s->level >= OM_LEVEL_INTRO && s->level <= OM_LEVEL_ENDING)) {
        kind = OM_KIND_CUT;
        SDL_strlcpy(a->details, "Cutscene", sizeof a->details);
    } else if (s->level == OM_LEVEL_HUB) {
        kind = OM_KIND_HUB;
        // The hub's name is added only for hubs 0 to 5 that have one; otherwise the room word
        // stands alone.
        if (s->hub >= 0 && s->hub <= 5 && hub[0])
            SDL_snprintf(a->details, sizeof a->details, "%s: %s", room, hub);
        else
            SDL_strlcpy(a->details, room, sizeof a->details);
    } else {
        kind = OM_KIND_LEVEL;
        SDL_strlcpy(a->details, level, sizeof a->details);
        if (om_level_pictured(s))
            om_level_images(s, a);
    }
    om_state(s, kind, a->state, sizeof a->state);
}
