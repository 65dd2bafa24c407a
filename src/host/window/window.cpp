// window.cpp - the window host over SDL2: refreshes through the DAC into a sharp 4:3 frame,
// shown on the display's own refreshes; keys as scan codes; the player's controls; the sound
// device pulling from the kit; screenshots; a prompt end on close.
//
// Two threads: the program's first thread owns SDL (events, drawing, presenting, the sound
// device's lifetime); the machine runs on a thread of its own, so that a slow present drops
// pictures and never slows the machine's clock. They meet in the presentation schedule's
// three picture slots, a queue of keys, and the player's state, all under one lock.
#include "host/window/window.h"

#include "host/captures/interrupts.h"
#include "host/picture.h"
#include "host/player.h"
#include "host/present_schedule.h"
#include "host/scale.h"
#include "host/window/scan_codes.h"
#include "host/window/screenshot.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

constexpr const char* WINDOW_TITLE = "tavrel";
constexpr int MIN_WINDOW_WIDTH = 320;
constexpr int MIN_WINDOW_HEIGHT = 240;
constexpr std::uint8_t ESC_MAKE = 0x01;
constexpr std::uint16_t AUDIO_BUFFER_FRAMES = 1024;  // about 23 ms at 45 kHz
constexpr int EVENT_WAIT_MS = 5;  // the longest the first thread sleeps between looks

static WindowSettings settings;
static SDL_Window* window = nullptr;
static SDL_Renderer* renderer = nullptr;
static SDL_Texture* picture_texture = nullptr;  // the refresh as it is, scaled nearest
static SDL_Texture* prescaled_texture = nullptr;  // whole-number blow-up, scaled smoothly
static int picture_width = 0, picture_height = 0;
static int prescaled_width = 0, prescaled_height = 0;
static bool targets_supported = false;
static int max_texture_width = 0, max_texture_height = 0;
static bool have_picture = false;
static bool redraw_needed = true;
static bool swallow_return_release = false;
static SDL_AudioDeviceID audio_device = 0;
static std::string plain_title = WINDOW_TITLE;  // the title while no message is shown
static Uint32 wake_event = 0;  // pushed by the machine's thread when it has news

// --- what the two threads share, under shared_lock ---

struct PictureSlot {
    std::vector<std::uint32_t> argb;
    int width = 0, height = 0;
};

static std::mutex shared_lock;
static std::condition_variable shared_changed;
static PresentSchedule schedule;
static PictureSlot slots[3];
static int shown_slot = -1;  // the first thread's: the slot on the screen
static std::vector<std::vector<std::uint8_t>> typed_keys;  // scan code sequences, in order
static bool powering_off = false;  // the machine's thread asks the first thread to close
static bool closed = false;        // and the first thread answers that it did
static std::atomic<bool> ending{false};  // closed: Esc is held and nothing more is shown
static std::atomic<bool> sound_live{false};  // the device plays the kit, else silence
static std::atomic<int> keys_waiting{0};     // typed_keys holds some: a cheap look per poll

// The machine's thread's own.
static Player player;
static bool clock_held = false;
constexpr Uint64 TITLE_MESSAGE_MS = 2000;
static Uint64 title_message_until = 0;  // SDL ticks; 0 while the title is the plain one

// --- picture ---

static void destroy_textures()
{
    if (prescaled_texture != nullptr) SDL_DestroyTexture(prescaled_texture);
    if (picture_texture != nullptr) SDL_DestroyTexture(picture_texture);
    prescaled_texture = picture_texture = nullptr;
    picture_width = picture_height = prescaled_width = prescaled_height = 0;
}

static bool ensure_picture_texture(int width, int height)
{
    if (picture_texture != nullptr && width == picture_width && height == picture_height) {
        return true;
    }
    destroy_textures();
    // Palettized textures are refused by today's renderers: the DAC lookup is done here.
    picture_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, width, height);
    if (picture_texture == nullptr) return false;
    SDL_SetTextureScaleMode(picture_texture, SDL_ScaleModeNearest);
    picture_width = width;
    picture_height = height;
    return true;
}

static bool ensure_prescaled_texture(int width, int height)
{
    if (prescaled_texture != nullptr && width == prescaled_width && height == prescaled_height) {
        return true;
    }
    if (prescaled_texture != nullptr) SDL_DestroyTexture(prescaled_texture);
    prescaled_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, width, height);
    prescaled_width = prescaled_texture != nullptr ? width : 0;
    prescaled_height = prescaled_texture != nullptr ? height : 0;
    if (prescaled_texture == nullptr) return false;
    SDL_SetTextureScaleMode(prescaled_texture, SDL_ScaleModeLinear);
    return true;
}

// Sharp pixels at any size: each pixel is first repeated a whole number of times (nearest),
// then the blow-up is shrunk smoothly into the 4:3 frame, so that only the edges between
// pixels are blended, never the pixels themselves.
static void draw()
{
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer, &output_width, &output_height);
    const ScreenRect frame = host_frame_rect(output_width, output_height);
    const SDL_Rect target{frame.x, frame.y, frame.width, frame.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (have_picture && picture_texture != nullptr) {
        const int across = host_prescale_factor(picture_width, frame.width, max_texture_width);
        const int down = host_prescale_factor(picture_height, frame.height, max_texture_height);
        const bool exact =
            picture_width * across == frame.width && picture_height * down == frame.height;
        if (!exact && targets_supported &&
            ensure_prescaled_texture(picture_width * across, picture_height * down) &&
            SDL_SetRenderTarget(renderer, prescaled_texture) == 0) {
            SDL_RenderCopy(renderer, picture_texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, prescaled_texture, nullptr, &target);
        } else {
            SDL_RenderCopy(renderer, picture_texture, nullptr, &target);
        }
    }
    SDL_RenderPresent(renderer);
    redraw_needed = false;
}

// --- the machine's thread: pictures ---

static std::string player_title = WINDOW_TITLE;  // under shared_lock: the title to show
static std::uint64_t last_offered = 0;
static bool offered_any = false;
static bool kit_wants_sound = false;    // the kit's driver has the device open
static bool machine_in_virtual_time = false;  // a seek runs to its target

static void wake_first_thread()
{
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
}

static void publish_title(const std::string& title)
{
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        player_title = title;
    }
    wake_first_thread();
}

static void update_sound()
{
    sound_live = kit_wants_sound && !player.seeking && !player.paused && !ending;
}

// The refresh goes into the slot the display is not showing, then becomes the newest.
static void offer_picture(const RefreshPicture& picture)
{
    // The text screen's cursor blinks while nothing else changes.
    if (offered_any && host_refresh_repeats(picture, last_offered)) return;
    last_offered = picture.number;
    offered_any = true;
    int slot = 0;
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        slot = schedule.filling;
    }
    PictureSlot& into = slots[slot];
    host_refresh_size(picture, &into.width, &into.height);
    into.argb.resize(static_cast<std::size_t>(into.width) * into.height);
    host_refresh_to_argb(picture, into.argb.data());
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        present_offer(schedule, static_cast<std::int64_t>(picture.number));
    }
    wake_first_thread();
}

static void go_on_in_real_time()
{
    if (machine_in_virtual_time) {
        pc_host_switch_to_real_time();
        machine_in_virtual_time = false;
    }
    update_sound();
}

static void pause_here(std::int64_t time_ns);

static std::uint64_t last_refresh_made = 0;  // this power-on's newest, shown or not

static void window_show_refresh(const RefreshPicture& picture)
{
    last_refresh_made = picture.number;
    if (ending) return;
    const bool was_seeking = player.seeking;
    if (!player_refresh(player, picture.number, picture.time_ns)) return;
    offer_picture(picture);
    if (!was_seeking) return;
    // The seek's target: the show goes on from here, or stays paused on it.
    if (player.paused) {
        pause_here(picture.time_ns);
    } else {
        publish_title(WINDOW_TITLE);
        go_on_in_real_time();
    }
}

// --- screenshots ---

// One screenshot being saved beside the show: scaling and encoding take longer than a
// refresh, so they run on a thread of their own over a copy of the picture.
struct ScreenshotJob {
    std::vector<std::uint32_t> argb;
    int width = 0, height = 0, first_number = 1;
    bool saved = false;
    int number = 0;
    std::string path, error;
    std::atomic<bool> done{false};
    std::thread worker;
};

static std::vector<std::unique_ptr<ScreenshotJob>> screenshot_jobs;
static int next_screenshot_number = 1;

static void save_screenshot(ScreenshotJob* job)
{
    job->saved = host_save_screenshot(job->argb.data(), job->width, job->height, "",
                                      job->first_number, &job->path, &job->number, &job->error);
    job->done = true;
}

static void show_title_message(const std::string& message)
{
    const std::string title = plain_title + " - " + message;
    SDL_SetWindowTitle(window, title.c_str());
    title_message_until = SDL_GetTicks64() + TITLE_MESSAGE_MS;
}

static void start_screenshot()
{
    if (!have_picture || shown_slot < 0) {
        show_title_message("no picture to save yet");
        return;
    }
    auto job = std::make_unique<ScreenshotJob>();
    job->argb = slots[shown_slot].argb;
    job->width = slots[shown_slot].width;
    job->height = slots[shown_slot].height;
    job->first_number = next_screenshot_number++;
    job->worker = std::thread(save_screenshot, job.get());
    screenshot_jobs.push_back(std::move(job));
}

static std::string current_folder()
{
    std::vector<char> name(4096);
    if (getcwd(name.data(), name.size()) == nullptr) return ".";
    return name.data();
}

// Says in the title where each finished screenshot went, or why it did not.
static void collect_screenshots(bool wait)
{
    for (std::size_t i = 0; i < screenshot_jobs.size();) {
        ScreenshotJob& job = *screenshot_jobs[i];
        if (!wait && !job.done) {
            ++i;
            continue;
        }
        job.worker.join();
        if (job.saved) {
            if (job.number >= next_screenshot_number) next_screenshot_number = job.number + 1;
            if (window != nullptr) {
                show_title_message("screenshot saved as " + current_folder() + "/" + job.path);
            }
        } else {
            std::fprintf(stderr, "window: screenshot: %s\n", job.error.c_str());
            if (window != nullptr) show_title_message("cannot save a screenshot: " + job.error);
        }
        screenshot_jobs.erase(screenshot_jobs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (window != nullptr && title_message_until != 0 && SDL_GetTicks64() >= title_message_until) {
        SDL_SetWindowTitle(window, plain_title.c_str());
        title_message_until = 0;
    }
}

// --- events ---

static void toggle_fullscreen()
{
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_needed = true;
}

// Closing ends the show as Esc would, at the intro's next checkpoint; the clock turns
// virtual so that the rest (music stop, credits) takes no time and nothing is shown.
static void begin_ending()
{
    if (ending) return;
    ending = true;
    sound_live = false;
    SDL_HideWindow(window);
    pc_host_switch_to_virtual_time();
    shared_changed.notify_all();
}

// Keys go to the machine's thread, which tells the player's from the machine's.
static void send_key(SDL_Scancode key, bool pressed)
{
    std::uint8_t codes[MAX_SCAN_CODE_BYTES];
    const int count = host_scan_codes(key, pressed, codes);
    if (count == 0) return;
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        typed_keys.emplace_back(codes, codes + count);
        keys_waiting = 1;
    }
    shared_changed.notify_all();
}

// Alt+Enter, F11 and F12 belong to the window, both going down and coming up.
static bool take_host_key(const SDL_KeyboardEvent& key)
{
    const bool pressed = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    if (code == SDL_SCANCODE_RETURN) {
        if (pressed && (key.keysym.mod & KMOD_ALT)) {
            if (!key.repeat) toggle_fullscreen();
            swallow_return_release = true;
            return true;
        }
        if (!pressed && swallow_return_release) {
            swallow_return_release = false;
            return true;
        }
        return false;
    }
    if (code == SDL_SCANCODE_F11) {
        if (pressed && !key.repeat) toggle_fullscreen();
        return true;
    }
    if (code == SDL_SCANCODE_F12) {
        if (pressed && !key.repeat) start_screenshot();
        return true;
    }
    return false;
}

static void handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        begin_ending();
        break;
    case SDL_WINDOWEVENT:
        redraw_needed = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!take_host_key(event.key)) {
            send_key(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
        }
        break;
    default:
        break;
    }
}

// --- the machine's thread: keys, pause and seeks ---

// A fresh machine runs to the target in virtual time; this one ends here.
[[noreturn]] static void start_seek(const PlayerSeek& seek)
{
    player_begin_seek(player, seek);
    sound_live = false;
    if (clock_held) pc_host_hold_clock(false);
    clock_held = false;
    pc_host_reset();
}

// The keys typed since the last look: the player's act, the rest go to the machine and are
// kept for a later seek's replay.
static void take_typed_keys(std::int64_t time_ns)
{
    std::vector<std::vector<std::uint8_t>> keys;
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        keys.swap(typed_keys);
        keys_waiting = 0;
    }
    for (const std::vector<std::uint8_t>& codes : keys) {
        PlayerSeek seek;
        if (player_take_key(player, codes.data(), static_cast<int>(codes.size()), &seek)) {
            if (seek.wanted) start_seek(seek);
            continue;
        }
        for (const std::uint8_t code : codes) {
            player_keep_key(player, time_ns, code);
            pc_host_key(code);
        }
    }
}

// Paused: the machine's thread waits here with its clock held and the sound silent, the
// picture staying, until a key resumes, steps or seeks, or the window closes.
static void pause_here(std::int64_t time_ns)
{
    sound_live = false;
    if (!machine_in_virtual_time) {
        pc_host_hold_clock(true);
        clock_held = true;
    }
    publish_title(std::string(WINDOW_TITLE) + " - " + player_paused_title(player));
    std::unique_lock<std::mutex> lock(shared_lock);
    while (player.paused && !ending) {
        if (typed_keys.empty()) {
            shared_changed.wait(lock);
            continue;
        }
        lock.unlock();
        take_typed_keys(time_ns);
        lock.lock();
    }
    lock.unlock();
    if (clock_held) pc_host_hold_clock(false);
    clock_held = false;
    publish_title(WINDOW_TITLE);
    go_on_in_real_time();
}

static void window_poll(std::int64_t time_ns)
{
    host_key_script_deliver(settings.keys, time_ns, pc_host_key);
    player_replay_keys(player, time_ns, pc_host_key);
    // Held at every poll: the BIOS routine drops keys until the intro's handler is in.
    if (ending) {
        pc_host_key(ESC_MAKE);
        return;
    }
    // Keys typed during a seek wait for its target.
    if (player.seeking || keys_waiting == 0) return;
    take_typed_keys(time_ns);
    if (player.paused) pause_here(time_ns);
}
// --- sound ---

static void pull_sound(void*, Uint8* stream, int bytes)
{
    // Paused, seeking or ending: silence, and the music does not move on.
    if (!sound_live) {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        return;
    }
    pc_audio_render(reinterpret_cast<std::int16_t*>(stream),
                    static_cast<std::uint32_t>(bytes) / (2 * sizeof(std::int16_t)));
}

// Opens the default device; SDL converts to whatever rate and format it takes.
static SDL_AudioDeviceID open_device(std::uint32_t rate_hz)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_hz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = AUDIO_BUFFER_FRAMES;
    wanted.callback = pull_sound;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

// The device stays open from the first time the kit asks until the window closes, so that a
// seek, which powers on a fresh machine, does not wait for the sound system.
static bool window_open_audio(std::uint32_t rate_hz)
{
    if (audio_device != 0) {
        kit_wants_sound = true;
        update_sound();
        return true;
    }
    // Without a sound card, alsa-lib prints a dozen lines of its own on stderr; the one
    // line below says what happened.
    std::fflush(stderr);
    const int saved_stderr = dup(STDERR_FILENO);
    const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null_output >= 0) dup2(null_output, STDERR_FILENO);
    audio_device = open_device(rate_hz);
    if (saved_stderr >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
    }
    if (null_output >= 0) close(null_output);
    if (audio_device == 0) {
        std::fprintf(stderr, "window: no sound: %s\n", SDL_GetError());
        return false;
    }
    kit_wants_sound = true;
    update_sound();
    SDL_PauseAudioDevice(audio_device, 0);
    return true;
}

static void window_close_audio()
{
    kit_wants_sound = false;
    sound_live = false;
}

// While a seek runs to its target in virtual time the kit mixes what would have played, so
// that the music stands at the right sample when the show goes on; that sound is dropped.
static void window_write_audio(const std::int16_t*, std::uint32_t) {}

static void close_sound_device()
{
    if (audio_device == 0) return;
    // Returns once the callback has finished: the kit is not read after this.
    SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Called on the machine's thread as the process ends: the first thread closes the window
// and the sound device, and answers.
static void window_power_off(int)
{
    sound_live = false;
    std::unique_lock<std::mutex> lock(shared_lock);
    powering_off = true;
    wake_first_thread();
    shared_changed.wait(lock, [] { return closed; });
}

// --- opening ---

static bool no_display(const char* driver)
{
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0;
}

// An empty reason: no display is named in the environment.
static std::string no_display_message(const char* reason)
{
    std::string message = "no display to open a window on (";
    message += *reason != '\0' ? reason : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    message += "); use --headless to run without a window";
    return message;
}

bool host_window_open(const WindowSettings& chosen, std::string* error)
{
    settings = chosen;
    settings.keys.next = 0;
    // Without a display SDL would probe its drivers (and say so on stderr) only to settle
    // on one that shows nothing. A driver named by the user is theirs to try.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        *error = no_display_message("");
        return false;
    }
    // Only the displays the environment names are tried, so that a display that does not
    // answer is reported as such rather than replaced by SDL's off-screen driver.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        std::string drivers = std::getenv("WAYLAND_DISPLAY") != nullptr ? "wayland" : "";
        if (std::getenv("DISPLAY") != nullptr) drivers += drivers.empty() ? "x11" : ",x11";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // With vsync, each present waits for the display's refresh and shows the newest
    // complete picture; the machine's clock runs on its own thread regardless.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, settings.vsync ? "1" : "0");
    // Signals are ours (a second one ends the program at once), not SDL's quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    host_interrupts_catch(nullptr);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = no_display_message(SDL_GetError());
        SDL_Quit();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (no_display(driver)) {
        std::string reason = "SDL's video driver is ";
        reason += driver != nullptr ? driver : "missing";
        *error = no_display_message(reason.c_str());
        SDL_Quit();
        return false;
    }
    SDL_Rect usable{0, 0, MAX_DEFAULT_WINDOW_WIDTH, MAX_DEFAULT_WINDOW_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = {0, 0, MAX_DEFAULT_WINDOW_WIDTH, MAX_DEFAULT_WINDOW_HEIGHT};
    }
    int width = 0, height = 0;
    host_default_window_size(usable.w, usable.h, &width, &height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, flags);
    if (window == nullptr) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(window, MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) {
        *error = std::string("cannot draw into the window: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // Where the display can follow the machine's own rate (adaptive sync), it does.
    if (settings.vsync && std::strncmp(info.name, "opengl", 6) == 0) SDL_GL_SetSwapInterval(-1);
    wake_event = SDL_RegisterEvents(1);
    if (settings.from_ns > 0) {
        PlayerSeek seek;
        seek.wanted = true;
        seek.target_refresh = player_first_refresh_at(settings.from_ns);
        player_begin_seek(player, seek);
    }
    targets_supported = SDL_RenderTargetSupported(renderer);
    max_texture_width = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    max_texture_height = info.max_texture_height > 0 ? info.max_texture_height : 4096;
    draw();
    return true;
}

Host host_window()
{
    // Each power-on: the key script from its start, pictures numbered from 0 again.
    settings.keys.next = 0;
    settings.keys.held.clear();
    settings.keys.last_delivery_ns = -1;
    offered_any = false;
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        present_restart(schedule);
    }
    machine_in_virtual_time = player.seeking;
    Host host{};
    host.real_time = !player.seeking;
    host.show_refresh = window_show_refresh;
    host.poll = window_poll;
    host.open_audio = window_open_audio;
    host.close_audio = window_close_audio;
    host.write_audio = window_write_audio;
    host.power_off = window_power_off;
    return host;
}

bool host_window_ended_in_seek()
{
    if (!player.seeking || ending) return false;
    PlayerSeek seek;
    seek.wanted = true;
    seek.target_refresh = last_refresh_made;
    seek.paused = true;
    player_begin_seek(player, seek);
    return true;
}

// --- the first thread ---

static void show_taken_picture(int slot)
{
    const PictureSlot& picture = slots[slot];
    if (!ensure_picture_texture(picture.width, picture.height)) return;
    SDL_UpdateTexture(picture_texture, nullptr, picture.argb.data(),
                      picture.width * static_cast<int>(sizeof(std::uint32_t)));
    shown_slot = slot;
    have_picture = true;
    redraw_needed = true;
}

void host_window_run(void (*machine)())
{
    std::thread(machine).detach();
    std::string shown_title = plain_title;
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, EVENT_WAIT_MS)) {
            do {
                if (event.type != wake_event && !ending) handle_event(event);
            } while (SDL_PollEvent(&event));
        }
        if (host_interrupted()) begin_ending();
        int slot = -1;
        bool taken = false;
        {
            const std::lock_guard<std::mutex> lock(shared_lock);
            if (powering_off) break;
            taken = present_take(schedule, &slot);
            plain_title = player_title;
        }
        if (taken) show_taken_picture(slot);
        // The player's news (paused, playing) replaces a message still showing.
        if (plain_title != shown_title) {
            SDL_SetWindowTitle(window, plain_title.c_str());
            title_message_until = 0;
        }
        shown_title = plain_title;
        collect_screenshots(false);
        // With vsync the present waits for the display's next refresh.
        if (redraw_needed && !ending && have_picture) draw();
    }
    // A screenshot under way is finished, not cut off.
    collect_screenshots(true);
    close_sound_device();
    destroy_textures();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    {
        const std::lock_guard<std::mutex> lock(shared_lock);
        closed = true;
    }
    shared_changed.notify_all();
    // The machine's thread ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
