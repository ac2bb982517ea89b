// First use of a saves folder. Sources are only read; the old single
// document is renamed once all its games were stored and every table it
// held has its place in them, so nothing it held is put out of sight.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "port/host/om_log.h"
#include "port/saves/om_saveimport.h"
#include "port/saves/om_savestore.h"

static SDL_EnumerationResult om_save_collect_cards(void *user, const char *dirname, const char *fname)
{
    (void)dirname;
    size_t n = strlen(fname);
    if (n >= 4 && !SDL_strcasecmp(fname + n - 4, ".ps2"))
        ((std::vector<std::string> *)user)->push_back(fname);
    return SDL_ENUM_CONTINUE;
}

// The slot number "0" to "3" of a path part, else -1.
static int om_save_convert_slot(const char *part)
{
    return part[0] >= '0' && part[0] <= '3' && !part[1] ? part[0] - '0' : -1;
}

// Whether every table of the old document is in the save stored from its
// slot: under slot 0, a level under its fallback key as the level's key.
// Tables of empty slots belong to no game; a fallback table beside its
// keyed twin was never read, so it is not carried.
static bool om_save_convert_carried(const char *folder, const om_doc_s *old, const om_save_registry_s *registry,
                                    const uint8_t *records)
{
    om_doc_s saved[4] = {};
    int opened[4] = {};
    bool ok = true;
    for (size_t i = 1; ok && i < old->count; i++) {
        const om_doc_table_s *t = old->tables[i];
        int slot = t->parts >= 2 && !strcmp(t->path[0], "slot") ? om_save_convert_slot(t->path[1]) : -1;
        if (slot >= 0 && records[(size_t)slot * OM_GAME_SIZE + OM_GAME_EMPTY])
            continue;
        const om_doc_table_s *there = nullptr;
        if (slot >= 0) {
            if (!opened[slot]) {
                om_save_files_s f;
                opened[slot] = om_save_files(&f, folder, slot) ? om_save_open(f.main, registry, &saved[slot]) : -1;
                om_save_files_free(&f);
            }
            const char *path[OM_DOC_MAX_PATH];
            for (int k = 0; k < t->parts; k++)
                path[k] = t->path[k];
            int row = t->parts == 4 && !strcmp(t->path[2], "level") ? om_save_level_fallback(t->path[3]) : -1;
            bool shadowed = false;
            if (row >= 0 && (uint32_t)row < registry->level_count) {
                path[3] = registry->levels[row];
                shadowed = strcmp(t->path[3], path[3]) && om_doc_table(old, path, 4);
            }
            path[1] = "0";
            if (opened[slot] == 1 && !shadowed)
                there = om_doc_table(&saved[slot], path, t->parts);
        }
        if (!there) {
            std::string name;
            for (int k = 0; k < t->parts; k++)
                name += std::string(k ? "." : "") + t->path[k];
            ok = SDL_SetError("not renamed: [%s] has no place in the numbered saves", name.c_str());
        }
    }
    for (om_doc_s &d : saved)
        if (d.tables)
            om_doc_free(&d);
    return ok;
}

int om_save_convert(const char *folder, const om_save_registry_s *registry)
{
    if (om_save_started(folder))
        return 0;
    uint8_t records[OM_SAVE_PS2_SIZE];
    om_save_time_s when = {}, *time = nullptr;
    bool from_document = false;
    om_save_files_s old;
    if (!om_save_files_at(&old, folder, OM_SAVE_PS2_SLOTS))
        return -1;
    om_doc_s doc = {};
    int r = om_save_read(&old, registry, &doc);
    if (r == 0 || r == 3) {
        if (!om_save_decode_fields(&doc, registry, records, 4)) {
            om_doc_free(&doc);
            om_save_files_free(&old);
            return -1;
        }
        om_save_repair(records, 4, old.main);
        SDL_PathInfo info;
        if (om_sdl3_get_path_info(old.main, &info))
            om_save_time_from(info.modify_time, &when);
        // A zero time (main file missing) means "now" to the store.
        time = when.year ? &when : nullptr;
        from_document = true;
    } else if (r == 2) {
        om_save_files_free(&old);
        return -1;
    } else {
        std::string raw = std::string(folder) + OM_SAVE_PS2_SLOTS;
        uint8_t *games = nullptr;
        bool missing = false;
        SDL_PathInfo info;
        if (om_sdl3_get_path_info(raw.c_str(), &info)) {
            games = om_save_ps2_games(raw.c_str(), registry, &missing);
            if (!games && !missing)
                SDL_LogWarn(OM_LOG_SAVE, "saves: not converted: %s", SDL_GetError());
        }
        if (!games) {
            std::vector<std::string> cards;
            SDL_EnumerateDirectory(folder, om_save_collect_cards, &cards);
            std::vector<const char *> names;
            for (const std::string &c : cards)
                names.push_back(c.c_str());
            if (!names.empty())
                qsort(names.data(), names.size(), sizeof(const char *), om_save_by_name);
            for (const char *name : names) {
                std::string path = std::string(folder) + name;
                if ((games = om_save_ps2_games(path.c_str(), registry, &missing)))
                    break;
                if (!missing)
                    SDL_LogWarn(OM_LOG_SAVE, "saves: not converted: %s", SDL_GetError());
            }
        }
        if (!games) {
            om_save_files_free(&old);
            return 0;
        }
        memcpy(records, games, sizeof records);
        SDL_free(games);
    }
    int stored = 0;
    for (int slot = 0; slot < 4 && stored >= 0; slot++) {
        const uint8_t *rec = records + (size_t)slot * OM_GAME_SIZE;
        if (rec[OM_GAME_EMPTY])
            continue;
        // The old document's long names go with their games.
        om_save_names_s names;
        bool named = from_document && om_save_names_decode(&doc, registry, slot, &names);
        if (om_save_store_meta(folder, slot, registry, rec, named ? &names : nullptr, time, nullptr))
            stored++;
        else
            stored = -1;
    }
    if (stored >= 0 && from_document) {
        std::string to = std::string(old.main) + ".converted";
        if (!om_save_convert_carried(folder, &doc, registry, records) || !SDL_RenamePath(old.main, to.c_str())) {
            SDL_SetError("%s: %s", old.main, SDL_GetError());
            stored = -1;
        }
    }
    if (from_document)
        om_doc_free(&doc);
    om_save_files_free(&old);
    return stored;
}
