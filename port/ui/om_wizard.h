// The first-time setup wizard: choose a disc image, import it, start.
#pragma once

#include <stdint.h>

#include "port/data/om_import.h"
#include "port/host/sdl3/om_sdl3.h"

enum om_wizard_page_e {
    OM_WIZARD_WELCOME = 0,
    OM_WIZARD_IMPORTING = 1,
    OM_WIZARD_FAILED = 2,
    OM_WIZARD_FINISHED = 3,
};
enum { OM_WIZARD_KEEP = 0, OM_WIZARD_START = 1, OM_WIZARD_QUIT = 2 };
enum { OM_WIZARD_TEXT = 1024 };

struct om_wizard_s {
    SDL_Window *window;
    char *data;                         // the data folder, ending in a separator
    char *import;                       // its "import" folder
    Uint32 event;                       // the registered user event (a chosen file in data1)
    bool has_disc;                      // a disc was imported before
    int page;                           // om_wizard_page_e
    om_import_job_s *job;
    const om_manifest_s *const *manifests;
    om_import_list_s images;            // candidates in the import folder
    char image[OM_WIZARD_TEXT];         // the image being or last imported
    char error[OM_WIZARD_TEXT];         // the failure page's text
    const char *advice;                 // what the failure page tells the user to do
    char label[64];                     // the imported release's label
    uint64_t done, total;
};

om_wizard_s *om_wizard_create(SDL_Window *window, const char *data_folder);
void om_wizard_destroy(om_wizard_s *wizard);
void om_wizard_event(om_wizard_s *wizard, const SDL_Event *event);
int om_wizard_draw(om_wizard_s *wizard);

// Starts the import of that image (a dropped file or a chosen one); false
// while another import runs or when the thread cannot start.
bool om_wizard_import(om_wizard_s *wizard, const char *image);
// Follows a running import: its progress, then the finished or failure page.
void om_wizard_poll(om_wizard_s *wizard);
