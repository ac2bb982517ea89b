// The data folder's rules on real temporary folders: portable mode, the
// per-user folder, folder paths and their creation, removing trees.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "port/data/om_paths.h"
#include "port/host/boot/om_main.h"
#include "port/host/sdl3/om_sdl3.h"

namespace {

// Runs the folder functions on real directories and then looks at the disk to see what they made,
// kept or removed. A test that touches the disk starts from fresh(), which empties and recreates a
// folder of its own below OM_TEST_TMP, or /tmp if that is unset, so leftovers of an earlier run do
// not count. Returned paths are owned by the caller and go through take(), which frees them and
// turns a null result into a comparable text. On failure the reason is read from SDL_GetError().
std::string fresh(const std::string &name)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp ? tmp : "/tmp") + "/test_paths/" + name;
    std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return d;
}

bool exists(const std::string &p)
{
    // lstat looks at the link itself, so a dangling link still counts as existing and one left
    // behind by a removal is noticed.
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

bool is_dir(const std::string &p)
{
    struct stat st;
    // A link to a folder is not a folder here, for the same reason.
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void touch(const std::string &p)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // Its folder must exist already.
    std::ofstream(p) << "x";
}

// An owned path as a string (null as "<null>"), freed.
std::string take(char *p)
{
    // The text is copied before the buffer is freed.
    std::string s = p ? p : "<null>";
    SDL_free(p);
    return s;
}

TEST(Paths, FolderPathsKeepTheCallersSeparatorsAndEndInOne)
{
    struct Case {
        const char *base;
        const char *name;
        const char *path;
    };
    // A slash or a backslash at the end of the base both count as a separator, so none is added
    // after "a\b\"; the closing one after a name is a slash. Without a name the base's own ending
    // serves, and an empty base must not produce a leading slash.
    static const Case cases[] = {
        {"a/b", "saves", "a/b/saves/"},
        {"a\\b\\", "saves", "a\\b\\saves/"},
        {"a/b/", "saves", "a/b/saves/"},
        {"a", nullptr, "a/"},
        {"a\\", nullptr, "a\\"},
        {"", "x", "x/"},
        {"data", "captures/port", "data/captures/port/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(om_paths_dir(c.base, c.name, false)), c.path) << c.base << " + " << (c.name ? c.name : "");
}

TEST(Paths, CreatingMakesEveryMissingParentAndAcceptsAnExistingFolder)
{
    std::string d = fresh("create");
    EXPECT_EQ(take(om_paths_dir(d.c_str(), "a/b/c", true)), d + "/a/b/c/");
    EXPECT_TRUE(is_dir(d + "/a/b/c"));
    // The second call finds the whole chain in place and must give the same path, not an error.
    EXPECT_EQ(take(om_paths_dir(d.c_str(), "a/b/c", true)), d + "/a/b/c/");
}

TEST(Paths, CreatingBelowAFileFailsWithThePath)
{
    std::string d = fresh("blocked");
    touch(d + "/file");
    EXPECT_EQ(take(om_paths_dir((d + "/file").c_str(), "sub", true)), "<null>");
    // What follows the colon is the system's reason and varies, so just the head is compared; the
    // length check below makes sure that some reason follows.
    std::string head = "cannot create " + d + "/file/sub/: ";
    std::string err = SDL_GetError();
    EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
    EXPECT_GT(err.size(), head.size());
}

TEST(Paths, LayoutStopsAtTheFirstFolderItCannotMake)
{
    std::string d = fresh("layout");
    // /data does not exist yet, so the layout call has to make it along with its two folders.
    EXPECT_TRUE(om_paths_create_layout((d + "/data/").c_str()));
    EXPECT_TRUE(is_dir(d + "/data/import"));
    EXPECT_TRUE(is_dir(d + "/data/saves"));

    // A file where the import folder belongs: saves is not made either.
    SDL_CreateDirectory((d + "/other").c_str());
    touch(d + "/other/import");
    EXPECT_FALSE(om_paths_create_layout((d + "/other").c_str()));
    std::string head = "cannot create " + d + "/other/import/: ";
    EXPECT_EQ(std::string(SDL_GetError()).compare(0, head.size(), head), 0) << SDL_GetError();
    // Shows the order: import is tried before saves, and its failure ends the work.
    EXPECT_FALSE(exists(d + "/other/saves"));
}

TEST(Paths, PortableMarkerBesideTheProgramChoosesItsUserFolder)
{
    std::string d = fresh("portable");
    std::string file_prog = d + "/with-file/", dir_prog = d + "/with-folder/", none = d + "/without/";
    for (const std::string &p : {file_prog, dir_prog, none})
        SDL_CreateDirectory(p.c_str());
    // The marker counts by its name alone: a plain file here, a folder of the same name in the
    // next line.
    touch(file_prog + "portable.txt");
    SDL_CreateDirectory((dir_prog + "portable.txt").c_str());
    // Keeps the per-user folder inside the test's own folder, so the expected path does not depend
    // on the account running the test.
    setenv("XDG_DATA_HOME", (d + "/xdg").c_str(), 1);

    EXPECT_EQ(take(om_paths_data_root(file_prog.c_str(), nullptr)), file_prog + "user/");
    // The marker wins even though a fallback is given.
    EXPECT_EQ(take(om_paths_data_root(dir_prog.c_str(), "/fallback/")), dir_prog + "user/");
    EXPECT_FALSE(exists(file_prog + "user")); // made later, with the layout

    // Without the marker: the fallback when given, else the per-user folder,
    // never the program folder.
    EXPECT_EQ(take(om_paths_data_root(none.c_str(), "/fallback/")), "/fallback/");
    EXPECT_EQ(take(om_paths_data_root(none.c_str(), nullptr)), d + "/xdg/varlodex-olmrake/");
    // Without a program folder there is nowhere to look for a marker, so the per-user folder is
    // the answer.
    EXPECT_EQ(take(om_paths_data_root(nullptr, nullptr)), d + "/xdg/varlodex-olmrake/");
}

TEST(Paths, DataRootMakesTheGivenFolderWithItsLayout)
{
    std::string d = fresh("root");
    EXPECT_EQ(take(om_data_root((d + "/given").c_str())), d + "/given/");
    EXPECT_TRUE(is_dir(d + "/given/import"));
    EXPECT_TRUE(is_dir(d + "/given/saves"));
    touch(d + "/file");
    EXPECT_EQ(take(om_data_root((d + "/file/data").c_str())), "<null>");
}

TEST(Paths, RemovingATreeRemovesEverythingBelowIt)
{
    std::string d = fresh("remove");
    // A tree that is not there counts as removed, so callers need not check first.
    EXPECT_TRUE(om_paths_remove_tree((d + "/missing").c_str()));

    touch(d + "/plain");
    // Stands beside the removed paths to show that nothing outside them is deleted.
    touch(d + "/neighbour");
    EXPECT_TRUE(om_paths_remove_tree((d + "/plain").c_str()));
    EXPECT_FALSE(exists(d + "/plain"));
    EXPECT_TRUE(exists(d + "/neighbour"));

    // More names than the first room for them, and nested folders.
    std::string tree = d + "/tree";
    SDL_CreateDirectory((tree + "/a/b/c").c_str());
    // With the folder "a" this makes 41 names in one folder.
    for (int i = 0; i < 40; i++)
        touch(tree + "/f" + std::to_string(i));
    touch(tree + "/a/b/c/deep");
    touch(tree + "/a/mid");
    EXPECT_TRUE(om_paths_remove_tree(tree.c_str()));
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(d + "/neighbour"));
}

TEST(Paths, RemovingATreeNeverFollowsALinkOutOfIt)
{
    std::string d = fresh("links");
    std::string outside = d + "/outside", tree = d + "/tree";
    SDL_CreateDirectory((outside + "/inner").c_str());
    touch(outside + "/keep");
    touch(outside + "/inner/keep");
    SDL_CreateDirectory((tree + "/sub").c_str());
    // Three kinds of link: to a folder, to a file and to nothing. Following the first would delete
    // the contents of outside, and the last can be removed only as a link, since its target does
    // not exist.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/to-folder").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep").c_str(), (tree + "/sub/to-file").c_str()), 0);
    ASSERT_EQ(symlink((d + "/nowhere").c_str(), (tree + "/dangling").c_str()), 0);

    EXPECT_TRUE(om_paths_remove_tree(tree.c_str()));
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(outside + "/keep"));
    EXPECT_TRUE(exists(outside + "/inner/keep"));

    // A link given as the tree itself goes, and what it points at stays.
    ASSERT_EQ(symlink(outside.c_str(), (d + "/link").c_str()), 0);
    EXPECT_TRUE(om_paths_remove_tree((d + "/link").c_str()));
    EXPECT_FALSE(exists(d + "/link"));
    EXPECT_TRUE(exists(outside + "/inner/keep"));
}

TEST(Paths, RemovingATreeReportsAFolderItCannotEmpty)
{
    // The superuser could delete the file whatever the mode says, so the failure expected below
    // would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    std::string d = fresh("stuck");
    SDL_CreateDirectory((d + "/tree/locked").c_str());
    touch(d + "/tree/locked/file");
    // 0500 allows listing and entering the folder but not changing it, so the file is found and
    // cannot be deleted.
    chmod((d + "/tree/locked").c_str(), 0500);
    EXPECT_FALSE(om_paths_remove_tree((d + "/tree").c_str()));
    EXPECT_TRUE(exists(d + "/tree/locked/file"));
    // Write permission comes back so that fresh() can clear this folder on the next run.
    chmod((d + "/tree/locked").c_str(), 0700);
}

} // namespace
