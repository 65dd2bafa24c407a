// headless.cpp - the headless host: refreshes to PNG files, sound to a WAV file, keys from
// the script, all in virtual time so that every run gives the same files.
#include "host/headless.h"

#include "host/output_file.h"
#include "host/picture.h"
#include "host/png_file.h"
#include "host/wav_file.h"
#include "pc/pc.h"  // pc_exit: a failed capture ends the run through the machine

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

constexpr std::uint8_t ESC_MAKE = 0x01;
constexpr int FRAME_NAME_BYTES = 32;

static HeadlessSettings settings;
static WavFile wav;
static bool capturing_sound = false;
static std::uint64_t frames_written = 0;
static std::vector<std::uint8_t> frame_png;  // the last refresh written, to repeat it cheaply
static std::vector<std::uint8_t> shown_indices(FRAME_BYTES);
static bool failed = false;        // a failure was reported: the run is ending with status 1
static bool powered_off = false;
static volatile std::sig_atomic_t interrupted = 0;

static void on_interrupt(int)
{
    interrupted = 1;
}

// Ctrl+C ends the show through its normal shutdown, as Esc does; a second one stops at once.
static void catch_interrupts()
{
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Closes the captures, keeping what they hold; once only. A failure to do so is reported
// unless an earlier one already was.
static void finish_captures()
{
    if (!capturing_sound) return;
    capturing_sound = false;
    std::string error;
    if (!wav_finish(wav, &error)) {
        if (!failed) std::fprintf(stderr, "headless: %s\n", error.c_str());
        failed = true;
    }
}

// What was captured so far is kept before the machine is left, since leaving may not come
// back to power_off when the failure happened on the way out.
[[noreturn]] static void fail(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "headless: %s\n", message.c_str());
    failed = true;
    finish_captures();
    std::fflush(stderr);
    pc_exit(1);
}

static void headless_show_refresh(const RefreshPicture& picture)
{
    if (settings.frames_folder.empty() || !picture.graphics || failed) return;
    std::string error;
    if (!picture.unchanged || frame_png.empty()) {
        std::uint8_t palette[PALETTE_RGB_BYTES];
        host_frame_as_shown(picture, shown_indices.data());
        host_palette_rgb(picture.dac, palette);
        if (!host_encode_indexed_png(GRAPHICS_WIDTH, GRAPHICS_HEIGHT, shown_indices.data(),
                                     palette, PALETTE_ENTRIES, &frame_png, &error)) {
            fail("cannot encode a frame: " + error);
        }
    }
    char name[FRAME_NAME_BYTES];
    std::snprintf(name, sizeof name, "/frame-%06llu.png",
                  static_cast<unsigned long long>(frames_written));
    if (!host_write_output(settings.frames_folder + name, frame_png.data(), frame_png.size(),
                           settings.force, &error)) {
        fail(error);
    }
    ++frames_written;
}

static void headless_poll(std::int64_t time_ns)
{
    key_script_deliver(settings.keys, time_ns, pc_host_key);
    if (interrupted) pc_host_key(ESC_MAKE);
}

static void headless_write_audio(const std::int16_t* stereo, std::uint32_t frames)
{
    if (!capturing_sound || failed) return;
    std::string error;
    if (!wav_write(wav, stereo, frames, &error)) fail(error);
}

static void headless_power_off(int)
{
    if (powered_off) return;
    powered_off = true;
    const double end_seconds = static_cast<double>(pc_time_ns()) / 1e9;
    finish_captures();
    if (!failed && (!settings.frames_folder.empty() || !settings.wav_path.empty())) {
        std::fprintf(stderr, "headless: the show ended at %.6f s of machine time", end_seconds);
        if (!settings.frames_folder.empty()) {
            std::fprintf(stderr, "; %llu frames in %s",
                         static_cast<unsigned long long>(frames_written),
                         settings.frames_folder.c_str());
        }
        if (!settings.wav_path.empty()) {
            std::fprintf(stderr, "; sound in %s", settings.wav_path.c_str());
        }
        std::fprintf(stderr, "\n");
    }
    // The status the machine passes on cannot carry a failure found here.
    if (failed) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

bool headless_start(const HeadlessSettings& chosen, std::string* error)
{
    settings = chosen;
    settings.keys.next = 0;
    std::string& folder = settings.frames_folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!settings.frames_folder.empty() &&
        !host_prepare_frame_folder(settings.frames_folder, settings.force, error)) {
        return false;
    }
    if (!settings.wav_path.empty()) {
        if (!wav_open(wav, settings.wav_path, AUDIO_RATE_HZ, settings.force, error)) return false;
        capturing_sound = true;
    }
    catch_interrupts();
    return true;
}

Host headless_host()
{
    Host host{};
    host.real_time = false;
    // Without frames to write the machine need not make pictures at all.
    host.show_refresh = settings.frames_folder.empty() ? nullptr : headless_show_refresh;
    host.poll = headless_poll;
    host.open_audio = nullptr;  // always a device: the kit never finds the sound missing
    host.close_audio = nullptr;
    // The kit mixes only when someone listens: without a WAV it just keeps time.
    host.write_audio = settings.wav_path.empty() ? nullptr : headless_write_audio;
    host.power_off = headless_power_off;
    return host;
}
