// First use of a saves folder. Sources are only read; the old single
// document is renamed once all its games were stored.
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
        bool ok = om_save_decode(&doc, registry, records, 4);
        om_doc_free(&doc);
        if (!ok) {
            om_save_files_free(&old);
            return -1;
        }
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
    for (int slot = 0; slot < 4; slot++) {
        const uint8_t *rec = records + (size_t)slot * OM_GAME_SIZE;
        if (rec[OM_GAME_EMPTY])
            continue;
        if (!om_save_store_meta(folder, slot, registry, rec, nullptr, time, nullptr)) {
            om_save_files_free(&old);
            return -1;
        }
        stored++;
    }
    if (from_document) {
        std::string to = std::string(old.main) + ".converted";
        if (!SDL_RenamePath(old.main, to.c_str())) {
            SDL_SetError("%s: %s", old.main, SDL_GetError());
            om_save_files_free(&old);
            return -1;
        }
    }
    om_save_files_free(&old);
    return stored;
}
