// The first-time setup wizard.
#include "port/ui/om_wizard.h"

#include <imgui.h>
#include <string.h>

#include "port/data/om_paths.h"
#include "port/host/om_log.h"
#include "port/data/om_manifest.h"
#include "port/ui/om_ui.h"

// Runs a small set of pages in one centred ImGui window, with all state held in the om_wizard_s
// that the caller creates, feeds with events and draws each frame. An image path comes from a
// dropped file, a user event or a button on the welcome page, and each route goes through
// om_wizard_import, which starts a job and shows the progress page. om_wizard_draw polls that job
// before it draws, and the poll moves on to the finished or the failure page. The page functions
// return keep, start or quit and leave acting on it to the caller.
static const char om_wizard_check_image[] =
    "Nothing was changed. Check that the image is a whole copy of a supported disc, then try again.";

// The failure page's advice follows the reason: while no known disc lists
// its files, every image is refused and the image is not at fault.
static const char *om_wizard_advice(const om_wizard_s *w, int state)
{
    // Tested first, since a cancelled job says nothing about the image or the lists.
    if (state == OM_IMPORT_CANCELLED)
        return "The import was cancelled. Nothing was changed.";
    bool listed = false;
    // The list ends at a null pointer, and a null list counts as empty. One manifest with files is
    // enough: counts of 0, 0 and 12 make listed true.
    for (const om_manifest_s *const *m = w->manifests; m && *m; m++)
        listed = listed || (*m)->count > 0;
    if (!listed)
        return "Nothing was changed. This build cannot verify any release yet: its known-disc lists carry no "
               "files, so it refuses every image. The image itself may be fine.";
    return om_wizard_check_image;
}

// The old list is freed first because the scan fills the same struct again. A failed scan is only
// logged, so dropping a file still works.
static void om_wizard_rescan(om_wizard_s *w)
{
    om_import_list_free(&w->images);
    if (!om_import_scan(w->import, &w->images))
        SDL_LogWarn(OM_LOG_APP, "%s: %s", w->import, SDL_GetError());
}

om_wizard_s *om_wizard_create(SDL_Window *window, const char *data_folder)
{
    // Zeroed memory leaves job null and the image list empty, so om_wizard_destroy can take a
    // record that is only partly filled.
    om_wizard_s *w = (om_wizard_s *)SDL_calloc(1, sizeof *w);
    if (!w)
        return nullptr;
    w->window = window;
    w->data = SDL_strdup(data_folder);
    w->import = om_paths_dir(data_folder, "import", false);
    w->event = SDL_RegisterEvents(1);
    if (!w->data || !w->import || w->event == (Uint32)-1) {
        om_wizard_destroy(w);
        return nullptr;
    }
    w->has_disc = om_extract_has_disc(data_folder);
    w->manifests = om_tool_manifests;
    w->page = OM_WIZARD_WELCOME;
    om_wizard_rescan(w);
    return w;
}

void om_wizard_destroy(om_wizard_s *w)
{
    if (!w)
        return;
    om_import_free(w->job);
    om_import_list_free(&w->images);
    SDL_free(w->data);
    SDL_free(w->import);
    SDL_free(w);
}

bool om_wizard_import(om_wizard_s *w, const char *image)
{
    // w->job stays set until om_wizard_poll has seen the job end, which keeps imports to one at a
    // time.
    if (w->job)
        return SDL_SetError("an import is running");
    w->job = om_import_start(image, w->data, w->manifests);
    if (!w->job) {
        SDL_snprintf(w->error, sizeof w->error, "The import could not start:\n%s", SDL_GetError());
        SDL_LogError(OM_LOG_APP, "import of %s could not start: %s", image, SDL_GetError());
        w->advice = om_wizard_check_image;
        w->page = OM_WIZARD_FAILED;
        return false;
    }
    // Copied because the caller's text may not last: the welcome page passes a local buffer, and
    // om_wizard_event frees its path right after the call.
    SDL_strlcpy(w->image, image, sizeof w->image);
    SDL_LogInfo(OM_LOG_APP, "importing %s", image);
    w->done = w->total = 0;
    w->page = OM_WIZARD_IMPORTING;
    return true;
}

void om_wizard_event(om_wizard_s *w, const SDL_Event *event)
{
    if (event->type == SDL_EVENT_DROP_FILE) {
        const char *path = om_sdl3_drop_data(event);
        // A path that arrives during an import is ignored, and the running job goes on.
        if (path && w->page != OM_WIZARD_IMPORTING)
            om_wizard_import(w, path);
    } else if (event->type == w->event) {
        // A file chosen in a dialog: data1 is the path (owned by the event).
        char *path = (char *)event->user.data1;
        if (path && w->page != OM_WIZARD_IMPORTING)
            om_wizard_import(w, path);
        // Freed whether the path was used or ignored, so the sender must allocate it with SDL's
        // allocator and give it up.
        SDL_free(path);
    }
}

void om_wizard_poll(om_wizard_s *w)
{
    if (!w->job)
        return;
    int state = om_import_poll(w->job, &w->done, &w->total);
    if (state == OM_IMPORT_RUNNING)
        return;
    if (state == OM_IMPORT_DONE) {
        const om_manifest_s *m = om_import_manifest(w->job);
        // The label is copied into the record because the finished page still shows it after the
        // job is gone.
        SDL_strlcpy(w->label, m ? m->label : "", sizeof w->label);
        SDL_LogInfo(OM_LOG_APP, "imported %s into %sdisc/", w->label, w->data);
        w->has_disc = true;
        w->page = OM_WIZARD_FINISHED;
    } else {
        SDL_strlcpy(w->error, om_import_error(w->job), sizeof w->error);
        w->advice = om_wizard_advice(w, state);
        SDL_LogError(OM_LOG_APP, "import of %s failed: %s", w->image, w->error);
        w->page = OM_WIZARD_FAILED;
    }
    // Comes after the manifest and the error text have been read from the job. Clearing the
    // pointer lets om_wizard_import accept the next image.
    om_import_free(w->job);
    w->job = nullptr;
    om_wizard_rescan(w);
}

static void om_wizard_title(const char *text)
{
    om_ui_push_font(OM_UI_FONT_BOLD, 1.35f);
    ImGui::TextUnformatted(text);
    om_ui_pop_font();
    ImGui::Separator();
}

static int om_wizard_welcome(om_wizard_s *w)
{
    om_wizard_title("Welcome to Varlodex: Olmrake");
    ImGui::TextWrapped("Olmrake plays the game from your own copy of its disc. Make an image of the disc "
                       "(ISO, BIN/CUE or raw BIN) and drop the file onto this window, or put it into the "
                       "import folder and choose it below.");
    ImGui::TextWrapped("Supported releases: PAL v1.03 (SLES-59147) and USA v1.00 (SLUS-29361).");
    ImGui::Text("Import folder: %s", w->import);
    if (ImGui::Button("Look again"))
        om_wizard_rescan(w);
    ImGui::Spacing();
    for (size_t i = 0; i < w->images.count; i++) {
        // ImGui derives a button's identity from its label. The index keeps a file name from
        // clashing with an equal label elsewhere in the window, such as "Quit".
        ImGui::PushID((int)i);
        if (ImGui::Button(w->images.names[i])) {
            char path[OM_WIZARD_TEXT];
            // Joined without a separator, so w->import has to end in one.
            SDL_snprintf(path, sizeof path, "%s%s", w->import, w->images.names[i]);
            om_wizard_import(w, path);
        }
        ImGui::PopID();
    }
    if (w->images.count == 0)
        ImGui::TextDisabled("No disc image in the import folder yet.");
    ImGui::Spacing();
    ImGui::Separator();
    int result = OM_WIZARD_KEEP;
    // Start is offered only once a disc is there, from an earlier run or from an import in this
    // one.
    if (w->has_disc) {
        if (ImGui::Button("Start game"))
            result = OM_WIZARD_START;
        ImGui::SameLine();
    }
    if (ImGui::Button("Quit"))
        result = OM_WIZARD_QUIT;
    return result;
}

static int om_wizard_importing(om_wizard_s *w)
{
    om_wizard_title("Importing the disc");
    ImGui::TextWrapped("%s", w->image);
    // A total of 0, as before the first progress report, gives an empty bar instead of a division
    // by zero. The casts keep the fraction: 300 of 1200 gives 0.25, where integer division would
    // give 0.
    float f = w->total ? (float)((double)w->done / (double)w->total) : 0.0f;
    char text[64];
    // Shifting by 20 divides by 1048576 and rounds down, so 1572864 bytes show as 1.
    SDL_snprintf(text, sizeof text, "%llu / %llu MB", (unsigned long long)(w->done >> 20),
                 (unsigned long long)(w->total >> 20));
    ImGui::ProgressBar(f, ImVec2(-1.0f, 0.0f), text);
    // The page does not change here; it stays until om_wizard_poll sees the job end as cancelled.
    if (ImGui::Button("Cancel") && w->job)
        om_import_cancel(w->job);
    return OM_WIZARD_KEEP;
}

static int om_wizard_failed(om_wizard_s *w)
{
    om_wizard_title("The import failed");
    ImGui::TextWrapped("%s", w->image);
    ImGui::TextWrapped("%s", w->error);
    ImGui::TextWrapped("%s", w->advice ? w->advice : om_wizard_check_image);
    // Takes effect on the next draw, because om_wizard_draw has already picked this frame's page.
    if (ImGui::Button("Back"))
        w->page = OM_WIZARD_WELCOME;
    ImGui::SameLine();
    return ImGui::Button("Quit") ? OM_WIZARD_QUIT : OM_WIZARD_KEEP;
}

static int om_wizard_finished(om_wizard_s *w)
{
    om_wizard_title("The disc is imported");
    ImGui::TextWrapped("%s is in %sdisc/ and every file matches.", w->label, w->data);
    ImGui::TextWrapped("The disc image itself is no longer needed.");
    int result = OM_WIZARD_KEEP;
    if (ImGui::Button("Start game"))
        result = OM_WIZARD_START;
    ImGui::SameLine();
    if (ImGui::Button("Quit"))
        result = OM_WIZARD_QUIT;
    return result;
}

// om_wizard_draw indexes this table with w->page, so the order must match om_wizard_page_e.
typedef int (*om_wizard_page_fn)(om_wizard_s *w);
static const om_wizard_page_fn om_wizard_pages[] = {om_wizard_welcome, om_wizard_importing, om_wizard_failed,
                                                    om_wizard_finished};

int om_wizard_draw(om_wizard_s *w)
{
    // Polled before the page is picked, so a job that has just ended shows its result in this
    // frame.
    om_wizard_poll(w);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The window takes 70% of the work area and is centred: a width of 1000 gives a window of 700
    // with 150 on each side.
    ImVec2 size(vp->WorkSize.x * 0.7f, vp->WorkSize.y * 0.7f);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + (vp->WorkSize.x - size.x) * 0.5f,
                                   vp->WorkPos.y + (vp->WorkSize.y - size.y) * 0.5f));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("Varlodex: Olmrake setup", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    // A page number outside the table falls back to the welcome page instead of reading past the
    // end.
    int page = w->page >= 0 && w->page < (int)SDL_arraysize(om_wizard_pages) ? w->page : OM_WIZARD_WELCOME;
    int result = om_wizard_pages[page](w);
    ImGui::End();
    return result;
}
