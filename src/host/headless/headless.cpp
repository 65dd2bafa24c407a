// headless.cpp - the headless host: refreshes to PNG files, sound to a WAV file, both to a
// video, keys from the script, all in virtual time so that every run gives the same files.
#include "host/headless/headless.h"

#include "file/output_file.h"
#include "host/captures/interrupts.h"
#include "host/captures/png_file.h"
#include "host/captures/video_encoder.h"
#include "host/captures/wav_file.h"
#include "host/gpu/offscreen.h"
#include "host/headless/frame_folder.h"
#include "host/headless/progress.h"
#include "host/picture.h"
#include "host/text_render.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

constexpr std::uint8_t ESC_MAKE = 0x01;
constexpr int FRAME_NAME_BYTES = 32;
// How long the show runs on the machine's clock with its own data files, from power-on to
// the end of the credits: the progress bar's estimate. Other data or an early Esc end it
// elsewhere; past the estimate the bar gives way to the time alone.
constexpr double EXPECTED_SHOW_SECONDS = 22.1;
constexpr double PROGRESS_INTERVAL_SECONDS = 0.1;

static HeadlessSettings settings;
static WavFile wav;
static bool capturing_sound = false;
static VideoEncoder video;
static bool recording = false;
static std::atomic<std::uint64_t> frames_written{0};  // read by the interrupt report
static std::uint64_t sound_frames_seen = 0;  // every sound frame pushed from t = 0
static std::vector<std::uint8_t> frame_png;  // the last refresh written, to repeat it cheaply
static std::uint64_t frame_png_refresh = 0;  // the refresh frame_png shows
static std::vector<std::uint8_t> shown_indices(TEXT_PICTURE_BYTES);
// The video's frames drawn with a look other than sharp, off screen at the video's size.
static OffscreenLook look_drawing;
static std::vector<std::uint32_t> look_frame;
static bool look_frame_drawn = false;
static std::uint64_t look_frame_refresh = 0;  // the refresh look_frame shows
static std::chrono::steady_clock::time_point record_began, progress_shown;
static bool failed = false;        // a failure was reported: the run is ending with status 1
static bool powered_off = false;
// Which outputs have their names, for the line of a run stopped at once.
static std::atomic<bool> wav_published{false}, video_published{false};
static bool stderr_is_terminal = false;

// --- stopped at once ---

static void append_output(char* line, std::size_t size, bool* first, const std::string& what)
{
    host_interrupt_append(line, size, *first ? " " : ", ");
    host_interrupt_append(line, size, what.c_str());
    *first = false;
}

// The line for a second signal: the frames written so far are whole files and stay; the WAV
// and the video stay only if they already have their names.
static void report_stopped_at_once(char* line, std::size_t size)
{
    if (stderr_is_terminal) host_interrupt_append(line, size, "\r\033[K");
    host_interrupt_append(line, size, "headless: stopped at once by a second signal");
    const bool frames = !settings.frames_folder.empty();
    const bool sound = !settings.wav_path.empty(), video_file = !settings.video_path.empty();
    if (!frames && !sound && !video_file) return;
    host_interrupt_append(line, size, "; kept:");
    bool first = true;
    if (frames) {
        host_interrupt_append(line, size, " ");
        host_interrupt_append_number(line, size, frames_written.load());
        host_interrupt_append(line, size, " frames in ");
        host_interrupt_append(line, size, settings.frames_folder.c_str());
        first = false;
    }
    if (sound && wav_published.load()) append_output(line, size, &first, settings.wav_path);
    if (video_file && video_published.load()) {
        append_output(line, size, &first, settings.video_path);
    }
    if (first) host_interrupt_append(line, size, " nothing");
    if ((sound && !wav_published.load()) || (video_file && !video_published.load())) {
        host_interrupt_append(line, size, "; not kept (unfinished):");
        first = true;
        if (sound && !wav_published.load()) append_output(line, size, &first, settings.wav_path);
        if (video_file && !video_published.load()) {
            append_output(line, size, &first, settings.video_path);
        }
    }
}

// --- the end of a capture ---

// Closes the captures; once only. show_whole: the show reached its end, so the outputs hold
// all of it. The video gets its name only when it is whole and is dropped otherwise; a WAV
// cut short keeps its name only where no earlier file had it, and a line says so, as one
// does for frames cut short. A failure here is reported unless an earlier one already was.
static void finish_captures(bool show_whole)
{
    host_progress_end();
    if (recording) {
        recording = false;
        if (!show_whole) {
            video.abandon();
        } else if (video.finish()) {
            video_published = true;
        } else {
            std::fprintf(stderr, "%s\n", video.error().c_str());
            failed = true;
        }
    }
    if (capturing_sound) {
        capturing_sound = false;
        std::string error;
        if (show_whole && host_wav_finish(wav, &error)) {
            wav_published = true;
        } else {
            if (show_whole) std::fprintf(stderr, "headless: %s\n", error.c_str());
            failed = true;
            std::string report;
            host_wav_keep_cut(wav, &report);
            if (!report.empty()) std::fprintf(stderr, "headless: %s\n", report.c_str());
        }
    }
    if (!show_whole && frames_written > 0) {
        std::fprintf(stderr,
                     "headless: %s holds %llu frames only: the capture was cut short\n",
                     settings.frames_folder.c_str(),
                     static_cast<unsigned long long>(frames_written.load()));
    }
}

// What was captured so far is kept before the machine is left, since leaving may not come
// back to power_off when the failure happened on the way out. The line is printed as given.
[[noreturn]] static void fail_with_line(const std::string& line)
{
    std::fflush(stdout);
    host_progress_end();
    std::fprintf(stderr, "%s\n", line.c_str());
    failed = true;
    finish_captures(false);
    std::fflush(stderr);
    pc_host_exit(1);
}

[[noreturn]] static void fail(const std::string& message)
{
    fail_with_line("headless: " + message);
}

// --- refreshes ---

// The refresh as an indexed PNG in frame_png: 320 x 200 through the DAC, or the text screen
// at 720 x 400 in its 16 colours.
static void encode_frame_png(const RefreshPicture& picture)
{
    std::string error;
    std::uint8_t palette[PALETTE_RGB_BYTES];
    bool encoded;
    if (picture.graphics) {
        host_frame_as_shown(picture, shown_indices.data());
        host_palette_rgb(picture.dac, palette);
        encoded = host_encode_indexed_png(GRAPHICS_WIDTH, GRAPHICS_HEIGHT, shown_indices.data(),
                                          palette, PALETTE_ENTRIES, &frame_png, &error);
    } else {
        host_text_render(picture.text, picture.cursor_column, picture.cursor_row, picture.number,
                         shown_indices.data());
        for (int i = 0; i < TEXT_COLOURS * 3; ++i) {
            palette[i] = host_widen_component(TEXT_PALETTE[i / 3][i % 3]);
        }
        encoded = host_encode_indexed_png(TEXT_PICTURE_WIDTH, TEXT_PICTURE_HEIGHT,
                                          shown_indices.data(), palette, TEXT_COLOURS,
                                          &frame_png, &error);
    }
    if (!encoded) {
        frame_png.clear();
        fail("cannot encode a frame: " + error);
    }
}

static void write_frame_file(const RefreshPicture& picture)
{
    if (frame_png.empty() || !host_refresh_repeats(picture, frame_png_refresh)) {
        encode_frame_png(picture);
    }
    frame_png_refresh = picture.number;
    char name[FRAME_NAME_BYTES];
    std::snprintf(name, sizeof name, "/frame-%06llu.png",
                  static_cast<unsigned long long>(picture.number));
    std::string error;
    if (!output_file_write_unsynced(settings.frames_folder + name, frame_png.data(),
                                    frame_png.size(), settings.force, &error)) {
        fail(error);
    }
    ++frames_written;
}

static double seconds_since(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - then).count();
}

// The machine time recorded against the show's expected length, redrawn a few times a
// second of wall time.
static void show_progress(std::int64_t time_ns)
{
    if (seconds_since(progress_shown) < PROGRESS_INTERVAL_SECONDS) return;
    progress_shown = std::chrono::steady_clock::now();
    const double done = static_cast<double>(time_ns) / 1e9;
    const double total = done < EXPECTED_SHOW_SECONDS ? EXPECTED_SHOW_SECONDS : 0;
    host_progress_show(host_progress_line(done, total, seconds_since(record_began)));
}

// The clip is over: the run ends as if the show had, with what was captured.
static void end_clip_at(std::int64_t time_ns)
{
    if (settings.to_ns >= 0 && time_ns >= settings.to_ns) pc_host_exit(0);
}

// The refresh through the look's shader; a refresh that repeats the last one drawn is not
// drawn again, and the encoder sees the same picture.
static void write_video_with_look(const RefreshPicture& picture)
{
    if (!look_frame_drawn || !host_refresh_repeats(picture, look_frame_refresh)) {
        std::string error;
        if (!look_drawing.render(picture, settings.video_look, look_frame.data(), &error)) {
            fail_with_line("record: cannot draw the picture with the look " +
                           std::string(host_look_name(settings.video_look)) + ": " + error);
        }
        look_frame_drawn = true;
    }
    look_frame_refresh = picture.number;
    if (!video.write_frame(look_frame.data(), look_drawing.width(), look_drawing.height())) {
        fail_with_line(video.error());
    }
}

static void headless_show_refresh(const RefreshPicture& picture)
{
    end_clip_at(picture.time_ns);
    if (failed || picture.time_ns < settings.from_ns) return;
    if (!settings.frames_folder.empty()) write_frame_file(picture);
    if (recording) {
        if (settings.video_look != Look::sharp) {
            write_video_with_look(picture);
        } else if (!video.write_refresh(picture)) {
            fail_with_line(video.error());
        }
        show_progress(picture.time_ns);
    }
}

static void headless_poll(std::int64_t time_ns)
{
    end_clip_at(time_ns);
    host_key_script_deliver(settings.keys, time_ns, pc_host_key);
    if (host_interrupted()) pc_host_key(ESC_MAKE);
}

// The first sound frame at or after time_ns: frame n sounds at n / AUDIO_RATE_HZ.
static std::uint64_t sound_frame_at(std::int64_t time_ns)
{
    const std::int64_t whole = time_ns / 1000000000, part = time_ns % 1000000000;
    return static_cast<std::uint64_t>(whole * AUDIO_RATE_HZ +
                                      (part * AUDIO_RATE_HZ + 999999999) / 1000000000);
}

static void headless_write_audio(const std::int16_t* stereo, std::uint32_t frames)
{
    // Only the clip's part of what comes: the frames from from_ns up to to_ns.
    const std::uint64_t first = sound_frame_at(settings.from_ns);
    const std::uint64_t end = settings.to_ns >= 0 ? sound_frame_at(settings.to_ns) : UINT64_MAX;
    const std::uint64_t start = sound_frames_seen;
    sound_frames_seen += frames;
    const std::uint64_t keep_from = start > first ? start : first;
    const std::uint64_t keep_to = sound_frames_seen < end ? sound_frames_seen : end;
    if (failed || keep_from >= keep_to) return;
    stereo += (keep_from - start) * 2;
    frames = static_cast<std::uint32_t>(keep_to - keep_from);
    std::string error;
    if (capturing_sound && !host_wav_write(wav, stereo, frames, &error)) fail(error);
    if (recording && !video.write_audio(stereo, frames)) fail_with_line(video.error());
}

static void headless_power_off(int)
{
    if (powered_off) return;
    powered_off = true;
    const double end_seconds = static_cast<double>(pc_time_ns()) / 1e9;
    // The show is over: its length is known now, whatever the estimate was.
    if (recording && !failed) {
        host_progress_show(
            host_progress_line(end_seconds, end_seconds, seconds_since(record_began)));
    }
    finish_captures(!failed);
    if (!failed && (!settings.frames_folder.empty() || !settings.wav_path.empty() ||
                    !settings.video_path.empty())) {
        std::fprintf(stderr, "headless: the show ended at %.6f s of machine time", end_seconds);
        if (!settings.frames_folder.empty()) {
            std::fprintf(stderr, "; %llu frames in %s",
                         static_cast<unsigned long long>(frames_written.load()),
                         settings.frames_folder.c_str());
        }
        if (!settings.wav_path.empty()) {
            std::fprintf(stderr, "; sound in %s", settings.wav_path.c_str());
        }
        if (!settings.video_path.empty()) {
            std::fprintf(stderr, "; video in %s", settings.video_path.c_str());
        }
        std::fprintf(stderr, "\n");
    }
    // The status the machine passes on cannot carry a failure found here.
    if (failed) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// With force, the hidden temporaries that an interrupted run left beside path.
static void remove_leftovers_beside(const std::string& path)
{
    const std::filesystem::path output(path);
    const std::string folder = output.has_parent_path() ? output.parent_path().string() : ".";
    for (const OutputLeftover& leftover : output_file_find_leftovers(folder)) {
        if (leftover.name == output.filename().string()) unlink(leftover.path.c_str());
    }
}

static bool same_file_named(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) return false;
    std::error_code ignored;
    return std::filesystem::weakly_canonical(a, ignored) ==
           std::filesystem::weakly_canonical(b, ignored);
}

// Every output is checked before any is made: a refused start leaves everything as it was.
static bool check_outputs(const VideoSettings& video_settings, std::string* error)
{
    if (same_file_named(settings.wav_path, settings.video_path)) {
        *error = "--wav and --record both name " + settings.wav_path;
        return false;
    }
    if (!settings.video_path.empty() && !video.check(video_settings)) {
        *error = video.error();
        return false;
    }
    if (!settings.frames_folder.empty() &&
        !host_check_frame_folder(settings.frames_folder, settings.force, error)) {
        return false;
    }
    if (!settings.wav_path.empty() && !output_file_check(settings.wav_path, settings.force,
                                                         error)) {
        return false;
    }
    return true;
}

// Makes the outputs once all are known to be good; on a failure, what was made is taken
// back. Earlier output is removed last, when nothing else can fail.
static bool make_outputs(const VideoSettings& video_settings, std::string* error)
{
    std::vector<std::string> created_folders;
    if (!settings.frames_folder.empty() &&
        !host_make_frame_folder(settings.frames_folder, &created_folders, error)) {
        return false;
    }
    if (!settings.video_path.empty()) {
        if (!video.start(video_settings)) {
            *error = video.error();
            host_unmake_frame_folder(created_folders);
            return false;
        }
        recording = true;
    }
    if (!settings.wav_path.empty()) {
        if (!host_wav_open(wav, settings.wav_path, AUDIO_RATE_HZ, settings.force, error)) {
            recording = false;
            video.abandon();
            host_unmake_frame_folder(created_folders);
            return false;
        }
        capturing_sound = true;
    }
    if (!settings.force) return true;
    if (!settings.wav_path.empty()) remove_leftovers_beside(settings.wav_path);
    if (!settings.video_path.empty()) remove_leftovers_beside(settings.video_path);
    if (!settings.frames_folder.empty() &&
        !host_clear_frame_folder(settings.frames_folder, error)) {
        recording = capturing_sound = false;
        video.abandon();
        host_wav_abandon(wav);
        return false;
    }
    return true;
}

// A video with a look other than sharp needs OpenGL without a display; without it the run is
// refused before any output is made.
static bool start_look(std::string* error)
{
    if (settings.video_path.empty() || settings.video_look == Look::sharp) return true;
    std::string reason;
    if (!look_drawing.start(settings.video_width, settings.video_height, &reason)) {
        *error = "--look " + std::string(host_look_name(settings.video_look)) +
                 " cannot be recorded: " + reason;
        return false;
    }
    look_frame.assign(static_cast<std::size_t>(settings.video_width) * settings.video_height, 0);
    look_frame_drawn = false;
    return true;
}

bool host_headless_start(const HeadlessSettings& chosen, std::string* error)
{
    settings = chosen;
    settings.keys.next = 0;
    std::string& folder = settings.frames_folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    stderr_is_terminal = isatty(STDERR_FILENO) != 0;
    // From the first output made on, a signal can no longer leave anything half-made.
    host_interrupts_catch(report_stopped_at_once);
    VideoSettings video_settings;
    video_settings.path = settings.video_path;
    video_settings.width = settings.video_width;
    video_settings.height = settings.video_height;
    video_settings.force = settings.force;
    video_settings.every_refresh = settings.video_every_refresh;
    if (!check_outputs(video_settings, error) || !start_look(error) ||
        !make_outputs(video_settings, error)) {
        return false;
    }
    record_began = std::chrono::steady_clock::now();
    progress_shown = record_began - std::chrono::seconds(1);
    return true;
}

Host host_headless()
{
    Host host{};
    host.real_time = false;
    // Without frames to write the machine need not make pictures at all.
    const bool pictures = !settings.frames_folder.empty() || !settings.video_path.empty();
    host.show_refresh = pictures ? headless_show_refresh : nullptr;
    host.poll = headless_poll;
    host.open_audio = nullptr;  // always a device: the kit never finds the sound missing
    host.close_audio = nullptr;
    // The kit mixes only when someone listens: without a capture it just keeps time.
    const bool sound = !settings.wav_path.empty() || !settings.video_path.empty();
    host.write_audio = sound ? headless_write_audio : nullptr;
    host.power_off = headless_power_off;
    return host;
}
