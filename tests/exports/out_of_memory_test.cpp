// Running out of memory inside the library: every export that can allocate
// is called with the Nth allocation failing, for every N it reaches.  No
// exception may come back to the caller (a C caller could neither catch it
// nor unwind through its own frames); the export gives the failure value
// that orlith.h names for it, or, where the library can do without the
// memory, its normal answer.
#include "orlith.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

using namespace orlith::test;

namespace {

// Allocations left before one fails; negative: none fails.
std::atomic<long> allocations_left{-1};
// Tells the loop in the test whether the armed run got as far as the allocation meant to fail;
// when it stays false, no higher N is worth trying.
std::atomic<bool> failed_one{false};

// Shared by both forms of operator new below, so single objects and arrays draw on the same
// countdown.
void *allocate(std::size_t size)
{
    // Counts down to one failure: started at 2, two allocations succeed, the third throws, and the
    // counter is left at -1. Later allocations in the same run therefore succeed again, including
    // those made while the library recovers.
    if (allocations_left >= 0 && allocations_left-- == 0) {
        failed_one = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which operator new must not do, so an empty request asks for one
    // byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

// These replacements count allocations made through operator new; direct calls to malloc pass by
// the countdown.
void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
// Memory from allocate comes from malloc, so every matching delete has to end in free.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

struct Export {
    const char *name;
    // Built before the countdown is armed, so storing the captures is not counted as an allocation
    // of the call.
    std::function<long()> call;
    long failure;
    bool counts = false; // a count, of which a part may stand
};

TEST(OutOfMemory, EveryExportGivesItsFailureValueAndNeverThrows)
{
    TestRoot root;
    const fs::path fonts = root.base() / "fonts", home = root.base() / "home";
    write_file(fonts / "cmr10.tfm", std::string(24, '\x01'));
    write_file(fonts / "cmr10.vf", std::string(24, '\x02'));
    write_file(fonts / "ljfour" / "dpi600" / "cmr10.pk", "pk");
    write_file(fonts / "modes.mf",
               "mode_def ljfour = %\\[ HP LaserJet 4\n mode_param (pixels_per_inch, 600);\n"
               "enddef;\n");
    write_file(home / ".dvipsrc", "M cx\nD 300\n");
    root.write_store("[TeX]\nFont Metric Dirs=" + fonts.string() + "\nFont Metric Temp Dir=" +
                     fonts.string() + "\n[Orlith]\nRoot Directory=" + root.root().string() +
                     "\n[dvips]\nVFFONTS=" + fonts.string() + "\n[ovw]\nPK Input Dirs=" +
                     fonts.string() + "/%m/dpi%d\n[METAFONT]\nInput Dirs=" + fonts.string() +
                     "\n[S]\nName=value\n");
    ScopedEnv config("ORLITH_CONFIG", root.store().string());
    ScopedEnv home_env("HOME", home.string());

    char buffer[ORLITH_PATH_BUFFER];
    const char *const deflt = "default";
    // Everything the calls take is made before, so that only the library's
    // own allocations fail.
    const std::string found_name = (fonts / "cmr10.tfm").string();
    const std::string tree = fonts.string() + "//";
    char name[] = "ljfour", description[] = "";
    const metafont_mode mode{name, description, 600, 600};
    metafont_mode modes[4] = {};
    const auto release_modes = [&](long count) {
        for (long i = 0; i < count; ++i) {
            std::free(modes[i].name);
            std::free(modes[i].description);
        }
        return count;
    };
    const auto open_font = [](int (*opener)(pcv_file *, const char *), const char *font) {
        pcv_file file{};
        const int opened = opener(&file, font);
        if (opened)
            std::fclose(file.stream);
        return opened;
    };
    char program[] = "tex", argument[] = "story";
    char *argv[] = {program, argument, nullptr};
    const Export exports[] = {
        {"_pcv_startup", [&] { return static_cast<long>(_pcv_startup(2, argv)); }, -1},
        {"_pcv_fopen",
         [&] {
             FILE *f = nullptr;
             const int opened = _pcv_fopen(&f, 0, 0, found_name.c_str(), "rb", 0);
             if (f)
                 std::fclose(f);
             return static_cast<long>(opened);
         },
         0},
        {"get_cfg_value",
         [&] {
             return get_cfg_value("S", "Name", buffer, sizeof buffer, deflt) == deflt ? 0L : 1L;
         },
         0},
        {"set_cfg_value", [] { return static_cast<long>(set_cfg_value("S", "Other", "x")); }, -1},
        {"find_file",
         [&] { return static_cast<long>(find_file("cmr10.tfm", tree.c_str(), buffer)); },
         0},
        {"find_listed_file",
         [&] { return static_cast<long>(find_listed_file("cmr10.tfm", tree.c_str(), buffer)); },
         -1},
        {"olopentfmfil", [&] { return static_cast<long>(open_font(olopentfmfil, "cmr10")); }, 0},
        {"olopenvffile", [&] { return static_cast<long>(open_font(olopenvffile, "cmr10")); }, 0},
        {"find_pk_file",
         [&] { return static_cast<long>(find_pk_file("cmr10", "ljfour", 600, buffer)); }, 0},
        {"get_metafont_modes", [&] { return release_modes(get_metafont_modes(modes, 4)); }, -1,
         true},
        {"set_metafont_mode", [&] { return static_cast<long>(set_metafont_mode(&mode)); }, -1},
        {"get_home_directory", [&] { return get_home_directory(buffer) == buffer ? 1L : 0L; }, 1},
        {"open_file",
         [&] {
             FILE *f = open_file(found_name.c_str(), "rb");
             if (f)
                 std::fclose(f);
             return f ? 1L : 0L;
         },
         0},
    };
    for (const Export &e : exports) {
        SCOPED_TRACE(e.name);
        const long normal = e.call();
        for (long n = 0;; ++n) {
            failed_one = false;
            long result = 0;
            bool threw = false;
            allocations_left = n;
            try {
                result = e.call();
            } catch (...) {
                threw = true;
            }
            allocations_left = -1;
            EXPECT_FALSE(threw) << "an exception left " << e.name << " at allocation " << n;
            if (threw)
                break;
            EXPECT_TRUE(result == e.failure || result == normal ||
                        (e.counts && result >= 0 && result < normal))
                << "allocation " << n << " failed: " << result;
            if (!failed_one)
                break;
        }
    }
}

} // namespace
