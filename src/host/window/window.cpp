// window.cpp - the window host over SDL2: opens the window and its parts, runs the first
// thread's loop (events, pictures, the title) beside the machine's thread, and closes them.
#include "host/window/window.h"

#include "host/captures/interrupts.h"
#include "host/osd.h"
#include "host/scale.h"
#include "host/window/window_parts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>

constexpr int MIN_WINDOW_WIDTH = 320;
constexpr int MIN_WINDOW_HEIGHT = 240;
constexpr int EVENT_WAIT_MS = 5;  // the longest the first thread sleeps between looks
constexpr Uint64 TITLE_MESSAGE_MS = 2000;

WindowShared shared;
WindowSettings window_settings;
std::atomic<bool> ending{false};
std::atomic<int> keys_waiting{0};
Uint32 wake_event = 0;

// The first thread's own.
static SDL_Window* window = nullptr;
static std::string plain_title = WINDOW_TITLE;  // the title while no message is shown
static Uint64 title_message_until = 0;  // SDL ticks; 0 while the title is the plain one

void window_wake_first_thread()
{
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
}

void window_show_title_message(SDL_Window* shown_in, const std::string& message)
{
    const std::string title = plain_title + " - " + message;
    SDL_SetWindowTitle(shown_in, title.c_str());
    title_message_until = SDL_GetTicks64() + TITLE_MESSAGE_MS;
}

// Waits until the machine's thread has finished the show and asks to power off, serving its
// requests meanwhile; then says that the window is closed. SDL's video is not touched.
[[noreturn]] static void close_when_the_machine_is_done()
{
    {
        std::unique_lock<std::mutex> lock(shared.lock);
        for (;;) {
            sound_answer_request(lock);
            if (shared.powering_off) break;
            shared.changed.wait_for(lock, std::chrono::milliseconds(EVENT_WAIT_MS));
        }
    }
    sound_close_device();
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.closed = true;
        shared.changed.notify_all();
    }
    // The machine's thread ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// --- losing the display ---

// Xlib calls this when the connection to the X server is gone, inside an X call on the first
// thread, and ends the process with exit() if it returns, while the machine's thread still
// runs. It never returns: the show ends as on closing, through the machine's own shutdown.
static int display_lost(void*)
{
    std::fputs("window: the display has gone away: the show ends\n", stderr);
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        shared.closing = true;
        ending = true;
        shared.changed.notify_all();
    }
    sound_silence();
    pc_host_switch_to_virtual_time();
    close_when_the_machine_is_done();
    return 0;
}

// SDL loads Xlib itself (when it uses X at all), so the handler goes in through the library
// already loaded.
static void catch_display_loss()
{
    using IoErrorHandler = int (*)(void* display);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    const auto set_handler =
        reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set_handler != nullptr) set_handler(display_lost);
    dlclose(xlib);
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

// The window manager's borders are known once the window is shown: the largest 4:3 window
// whose borders fit the usable area too (never under a panel), centred in that area.
static void fit_usable_area(SDL_Window* shown, const SDL_Rect& usable)
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(shown, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    const int inner_width = usable.w - left - right, inner_height = usable.h - top - bottom;
    int width = 0, height = 0;
    host_default_window_size(inner_width, inner_height, &width, &height);
    SDL_SetWindowSize(shown, width, height);
    SDL_SetWindowPosition(shown, usable.x + left + (inner_width - width) / 2,
                          usable.y + top + (inner_height - height) / 2);
}

bool host_window_open(const WindowSettings& chosen, std::string* error)
{
    window_settings = chosen;
    window_settings.keys.next = 0;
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
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, window_settings.vsync ? "1" : "0");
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
    if (window_settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // OpenGL draws the picture where it can be had; without it, SDL's renderer does.
    const int x = usable.x + (usable.w - width) / 2, y = usable.y + (usable.h - height) / 2;
    window = SDL_CreateWindow(WINDOW_TITLE, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    if (window == nullptr) window = SDL_CreateWindow(WINDOW_TITLE, x, y, width, height, flags);
    if (window == nullptr) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(window, MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    if (!window_settings.fullscreen) fit_usable_area(window, usable);
    if (!present_open(window, window_settings.vsync, error)) {
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return false;
    }
    wake_event = SDL_RegisterEvents(1);
    catch_display_loss();
    machine_thread_open_player(window_settings);
    // The keys that matter, before the program's own lines.
    std::fprintf(stderr, "%s\n", OSD_KEY_HINT);
    return true;
}

// --- running ---

void host_window_run(void (*machine)())
{
    std::thread(machine).detach();
    std::string shown_title = plain_title;
    bool paused = false;
    std::uint64_t activity = 0, refresh = 0;
    std::int64_t time_ns = 0;
    for (;;) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, EVENT_WAIT_MS)) {
            do {
                if (event.type != wake_event && !ending) events_handle(window, event);
            } while (SDL_PollEvent(&event));
        }
        if (host_interrupted()) events_begin_ending(window);
        bool frozen = false;
        {
            std::unique_lock<std::mutex> lock(shared.lock);
            sound_answer_request(lock);
            if (shared.powering_off) break;
            plain_title = shared.player_title;
            frozen = shared.freeze;
            paused = shared.player_paused;
            if (shared.player_activity != activity) present_osd_activity();
            activity = shared.player_activity;
            refresh = shared.shown_refresh;
            time_ns = shared.shown_time_ns;
        }
        if (!frozen) present_take_newest();
        present_update_osd(paused, refresh, time_ns);
        // Drawn before the title changes, so that a title saying "paused" names what the
        // window shows.
        if (present_redraw_needed() && !ending) present_draw();
        // The player's news (paused, playing) replaces a message still showing.
        if (plain_title != shown_title) {
            SDL_SetWindowTitle(window, plain_title.c_str());
            title_message_until = 0;
        }
        shown_title = plain_title;
        screenshot_collect(window, false);
        if (title_message_until != 0 && SDL_GetTicks64() >= title_message_until) {
            SDL_SetWindowTitle(window, plain_title.c_str());
            title_message_until = 0;
        }
    }

    // --- closing ---
    // A screenshot under way is finished, not cut off.
    screenshot_collect(window, true);
    present_close();
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    close_when_the_machine_is_done();
}
