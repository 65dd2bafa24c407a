// intro_module_test.cpp - the intro loaded afresh for every power-on: a run after restarts in
// one process gives exactly the refreshes and the sound of the first run.
#include "app/intro_interface.h"
#include "app/intro_module.h"
#include "common/test_files.h"
#include "host/refresh_hash.h"
#include "kit/kit_xmp.h"
#include "pc/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct RunRecord {
    std::vector<std::uint64_t> refresh_hashes;  // one per refresh, in order
    std::uint64_t sound_hash = FNV1A_START;
    std::uint64_t sound_frames = 0;
};

RunRecord run;
std::int64_t reset_at_ns = -1;  // the host presses reset at the first poll from then on

void hash_refresh(const RefreshPicture& picture)
{
    run.refresh_hashes.push_back(host_refresh_hash(picture));
}

void hash_sound(const std::int16_t* stereo, std::uint32_t frames)
{
    run.sound_hash = fnv1a(stereo, frames * 2 * sizeof(std::int16_t), run.sound_hash);
    run.sound_frames += frames;
}

void reset_when_due(std::int64_t time_ns)
{
    if (reset_at_ns >= 0 && time_ns >= reset_at_ns) pc_host_reset();
}

// One power-on of a freshly loaded intro, to its end or to a reset at reset_ns.
int run_intro(std::int64_t reset_ns, RunRecord* record)
{
    IntroModule intro;
    std::string error;
    EXPECT_TRUE(intro_module_load(TAVREL_INTRO_MODULE, &intro, &error)) << error;
    if (intro.entry == nullptr) return -2;
    Host host{};
    host.real_time = false;
    host.show_refresh = hash_refresh;
    host.write_audio = hash_sound;
    host.poll = reset_when_due;
    run = RunRecord{};
    reset_at_ns = reset_ns;
    pc_power_on(host, &XMP_SOUND_KIT);
    const int status = pc_run(intro.entry);
    EXPECT_TRUE(intro_module_unload(&intro, &error)) << error;
    *record = run;
    return status;
}

TEST(IntroModule, TheThirdRestartPlaysExactlyAsTheFirstRun)
{
    ASSERT_EQ(chdir(TAVREL_DATA_DIR), 0);
    RunRecord first;
    ASSERT_EQ(run_intro(-1, &first), 0);
    ASSERT_GT(first.refresh_hashes.size(), 1400u);
    ASSERT_GT(first.sound_frames, 900000u);

    // Each cut in a different scene: the title, the square, the greetings.
    const std::int64_t RESETS_NS[] = {2000000000, 9500000000, 15300000000};
    for (const std::int64_t reset_ns : RESETS_NS) {
        SCOPED_TRACE(reset_ns);
        RunRecord cut;
        EXPECT_EQ(run_intro(reset_ns, &cut), PC_RESET);
        const std::size_t refreshes = cut.refresh_hashes.size();
        EXPECT_NEAR(static_cast<double>(refreshes), reset_ns * 70.086e-9, 2.0);
        ASSERT_LE(refreshes, first.refresh_hashes.size());
        EXPECT_TRUE(std::equal(cut.refresh_hashes.begin(), cut.refresh_hashes.end(),
                               first.refresh_hashes.begin()));
    }

    RunRecord again;
    EXPECT_EQ(run_intro(-1, &again), 0);
    ASSERT_EQ(again.refresh_hashes.size(), first.refresh_hashes.size());
    for (std::size_t i = 0; i < first.refresh_hashes.size(); ++i) {
        ASSERT_EQ(again.refresh_hashes[i], first.refresh_hashes[i]) << "refresh " << i;
    }
    EXPECT_EQ(again.sound_frames, first.sound_frames);
    EXPECT_EQ(again.sound_hash, first.sound_hash);
}

TEST(IntroModule, AMissingModuleIsNamed)
{
    IntroModule intro;
    std::string error;
    EXPECT_FALSE(intro_module_load("/nonexistent/tavrel-intro.so", &intro, &error));
    EXPECT_NE(error.find("/nonexistent/tavrel-intro.so"), std::string::npos) << error;
    EXPECT_EQ(intro.handle, nullptr);
}

// The module shows the loader one name, its entry; the intro's own names (demo_main among
// them) stay inside, and an entry handed a table of another version refuses it. The program
// exports nothing either: this test program does not, and the restart test above runs the
// whole intro in it.
TEST(IntroModule, ExportsOnlyItsEntryAndChecksTheTableItIsHanded)
{
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_Z10pc_port_int"), nullptr) << "the machine is exported";
    void* handle = dlopen(TAVREL_INTRO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlsym(handle, "_Z9demo_mainv"), nullptr);
    EXPECT_EQ(dlsym(handle, "pc_port_in"), nullptr);
    EXPECT_EQ(dlsym(handle, "_Z10pc_port_int"), nullptr);
    using Connect = const IntroExports* (*)(const IntroImports*);
    const auto connect = reinterpret_cast<Connect>(dlsym(handle, INTRO_ENTRY_NAME));
    ASSERT_NE(connect, nullptr);
    IntroImports other{};
    other.version = INTRO_INTERFACE_VERSION + 1;
    other.size = sizeof(IntroImports);
    EXPECT_EQ(connect(&other), nullptr);
    other.version = INTRO_INTERFACE_VERSION;
    other.size = sizeof(IntroImports) - 8;
    EXPECT_EQ(connect(&other), nullptr);
    EXPECT_EQ(connect(nullptr), nullptr);
    dlclose(handle);
}

}  // namespace
