/*
 * Builds a small game tree, turns it into an ISO and runs the disc import on it, so that tests of
 * the modes start from a populated data folder. The import's output goes through the capture pair,
 * which swaps descriptors 1 and 2 for files and puts them back, so its text appears only if the
 * import fails.
 */
#include "port/ui/om_online.h"
#include "tests/port/host/boot/om_boot_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include "port/data/om_import.h"
#include "port/host/boot/om_tools.h"
#define OM_TEST_SERVICES_OVERLAY
#include "tests/support/om_test_services.h"

void om_capture_begin(om_capture_s *c, const std::string &folder)
{
    // Text still buffered in stdio would otherwise be written to the capture files later.
    fflush(stdout);
    fflush(stderr);
    c->out_path = folder + "stdout.txt";
    c->err_path = folder + "stderr.txt";
    c->saved_out = dup(1);
    c->saved_err = dup(2);
    int o = open(c->out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(c->err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
}

void om_capture_end(om_capture_s *c)
{
    // Flushed while 1 and 2 still lead to the files, or the tail of the output would miss the
    // capture.
    fflush(stdout);
    fflush(stderr);
    dup2(c->saved_out, 1);
    dup2(c->saved_err, 2);
    close(c->saved_out);
    close(c->saved_err);
    c->out = fx_read(c->out_path);
    c->err = fx_read(c->err_path);
}

bool om_boot_fixture(om_boot_fixture_s *fx, const std::string &name, const char *region,
                     const std::function<void(const std::string &tree)> &add)
{
    std::string tmp = fx_tmp(name);
    fx->tree = tmp + "tree";
    fx_game_tree(fx->tree, fx_cnf("SLES_591.47", "1.03", region), 70000);
    fx_write(fx->tree + "/STUFF/TARKO.ICO", fx_bytes(3000, 11));
    // Runs before the image and the manifest are made, so both include the added files.
    if (add)
        add(fx->tree);
    std::string iso = tmp + "disc.iso";
    fx_iso(fx->tree, iso);
    fx_manifest(&fx->manifest, fx->tree, "PAL v1.03", "SLES_591.47", "1.03", region);
    fx->data = tmp + "data/";
    om_tool_manifests = fx->manifest.list;
    // The boot registers its panels with the real overlay; the rest of the
    // services are the doubles.
    om_test_services_doubles();
    om_test_services_real_overlay();
    // The boot's defaults switch the update check and presence on: keep them
    // on this machine (a closed local port, a socket folder of our own).
    om_update_query_url = "https://127.0.0.1:1/releases/latest";
    setenv("XDG_RUNTIME_DIR", tmp.c_str(), 1);
    om_capture_s c;
    om_capture_begin(&c, tmp);
    int code = om_import_disc_with(iso.c_str(), fx->data.c_str(), fx->manifest.list);
    om_capture_end(&c);
    EXPECT_EQ(code, 0) << c.err;
    return code == 0;
}

static int om_pin_library(struct dl_phdr_info *info, size_t, void *)
{
    // The main program is listed with an empty name and is skipped. RTLD_NOLOAD loads nothing new,
    // and RTLD_NODELETE keeps the library mapped after its last dlclose.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // A nonzero value would end the iteration early.
    return 0;
}

void om_pin_loaded_libraries(void)
{
    dl_iterate_phdr(om_pin_library, nullptr);
}
