// Data-folder paths: which folder holds everything the program writes or
// imports, the folders inside it, and removing whole trees. Paths handed out
// are owned by the caller (SDL_free) and folder paths end in a separator.
#pragma once

// The data folder: the "user" folder beside the program when "portable.txt"
// (a file or a folder) lies in the program folder; otherwise a copy of the
// fallback, or the per-user folder when there is none. Null when memory runs
// out. The portable folder is not created here.
char *om_paths_data_root(const char *program_folder, const char *fallback);

// base + "/" (unless base is empty or ends in "/" or "\") + name + "/";
// with no name just base with a trailing separator. With create set the
// folder and its missing parents are made. Null on failure, error set.
char *om_paths_dir(const char *base, const char *name, bool create);

// Creates the data folder, its "import" and its "saves" folder; false at the
// first failure with that failure's error text.
bool om_paths_create_layout(const char *data_folder);

// Makes one folder whose parent exists (not its parents; an existing entry
// of that name is a failure). False with the system's reason.
bool om_paths_make_folder(const char *path);

// Makes everything written below path durable at once: one sync of the file
// system that holds it. False with the system's reason, also when an earlier
// write back to that file system failed.
bool om_paths_sync_tree(const char *path);

// Removes a file, or a folder with everything below it. Symbolic links are
// removed themselves and never followed. True when the path is gone.
bool om_paths_remove_tree(const char *path);

// The data folder: the given folder (created when missing), else the default
// one beside the program or per user; its layout is created. A new path
// ending in a separator (SDL_free it), or null after logging why.
char *om_data_root(const char *folder);
