// Disc import: an all-or-nothing copy of a disc image's files into the data
// folder's "disc" folder, checked against a known-disc manifest while it
// copies; the check of an imported folder; the list of candidate images; the
// import thread "om_import" of the setup window; and the --import mode.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_disc.h"
#include "port/data/om_iso.h"
#include "port/data/om_manifest.h"

enum {
    OM_IMPORT_CHUNK = 1048576,  // bytes copied, hashed and reported per step
    OM_IMPORT_ERROR = 512,      // room of a job's error text
};

// The marker file, written last into an imported disc folder.
#define OM_EXTRACT_MARKER ".olmrake-disc"
#define OM_EXTRACT_MARKER_FORMAT "olmrake-disc 1\nboot %s\nver %s\nelf-sha256 %s\nfiles %zu\n"

enum om_import_state_e {
    OM_IMPORT_RUNNING = 0,
    OM_IMPORT_DONE = 1,
    OM_IMPORT_FAILED = 2,
    OM_IMPORT_CANCELLED = 3,
};

typedef struct om_import_job_s {
    SDL_Thread *thread;            // "om_import"
    SDL_Mutex *mutex;              // guards done and total
    char *image;                   // owned
    char *data;                    // owned
    const om_manifest_s *const *manifests;
    const om_manifest_s *result;   // valid once the state is OM_IMPORT_DONE
    SDL_AtomicInt state;           // om_import_state_e
    SDL_AtomicInt cancel;          // 0 or 1
    uint64_t done;
    uint64_t total;
    char error[OM_IMPORT_ERROR];   // valid once the state is failed or cancelled
} om_import_job_s;

typedef struct om_import_list_s {
    size_t count;
    char **names; // file names only (owned)
} om_import_list_s;

const om_manifest_s *om_extract_disc(om_disc_s *disc, const om_iso_index_s *index, const om_manifest_s *const *list,
                                     const char *data, om_progress_fn progress, void *arg);
bool om_extract_has_disc(const char *data);
const om_manifest_s *om_extract_manifest(const char *data, const om_manifest_s *const *list);
bool om_extract_verify(const char *data, const om_manifest_s *manifest, om_progress_fn progress, void *arg);

bool om_import_is_image(const char *name);
bool om_import_scan(const char *folder, om_import_list_s *list);
void om_import_list_free(om_import_list_s *list);

om_import_job_s *om_import_start(const char *image, const char *data, const om_manifest_s *const *list);
int om_import_poll(om_import_job_s *job, uint64_t *done, uint64_t *total);
const char *om_import_error(om_import_job_s *job);
const om_manifest_s *om_import_manifest(om_import_job_s *job);
void om_import_cancel(om_import_job_s *job);
void om_import_free(om_import_job_s *job);

// The --import mode: imports the image into the data folder (the --data-dir
// value, or null for the default one) against the known discs of the modes
// (om_tool_manifests: the built-in manifests unless a build says otherwise),
// printing progress; returns the exit code.
int om_import_disc(const char *image, const char *data_dir);
// Same, against the given manifest list.
int om_import_disc_with(const char *image, const char *data_dir, const om_manifest_s *const *list);
// The mode's progress printer; *state holds the last percentage shown (-1 at first).

// The disc import's progress line; state points at the last percentage
// printed (-1 at first). Always true: the import goes on.
bool om_print_progress(void *state, uint64_t done, uint64_t total);
