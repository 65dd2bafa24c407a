// events.cpp - SDL's events on the first thread: the window's own keys (fullscreen,
// screenshot, help, volume, Q), the mouse, closing, and every other key to the machine's
// thread as scan codes.
#include "host/window/window_parts.h"

// Key repeats come every few tens of milliseconds.
constexpr Uint32 ESCAPE_REPEAT_GAP_MS = 500;

static bool swallow_return_release = false;
static Uint32 last_escape_ms = 0;  // SDL's time of the last Esc event

static void toggle_fullscreen(SDL_Window* window)
{
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    present_request_redraw();
}

// Closing ends the show as Esc would, at the intro's next checkpoint; the clock turns
// virtual so that the rest (music stop, credits) takes no time and nothing is shown.
void events_begin_ending(SDL_Window* window)
{
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        if (shared.closing) return;
        shared.closing = true;
        ending = true;
        // Under the lock, so that a wait that has just found it false is already waiting.
        shared.changed.notify_all();
    }
    sound_silence();
    SDL_HideWindow(window);
    pc_host_switch_to_virtual_time();
}

static PlayerMode player_mode()
{
    const std::lock_guard<std::mutex> lock(shared.lock);
    return shared.mode;
}

// Keys go to the machine's thread, which tells the player's from the machine's.
static void send_key(const SDL_KeyboardEvent& event)
{
    const SDL_Scancode key = event.keysym.scancode;
    const bool pressed = event.type == SDL_KEYDOWN;
    // SDL numbers the keys by their USB usage numbers; larger ones are not keyboard keys.
    if (key > USAGE_LAST_KEYBOARD) return;
    TypedKey typed{};
    typed.count = host_scan_codes(static_cast<std::uint16_t>(key), pressed, typed.codes);
    if (typed.count == 0) return;
    // A pause stops the picture and the sound at once, not when the machine's thread comes to
    // the key: the picture on the screen is the one the player stays on.
    const bool pause_key = (key == SDL_SCANCODE_SPACE || key == SDL_SCANCODE_P) && pressed &&
                           !event.repeat;
    bool froze = false;
    {
        const std::lock_guard<std::mutex> lock(shared.lock);
        if (pause_key && shared.mode == PlayerMode::PLAYING && !shared.freeze &&
            present_shown(&shared.frozen_number, &shared.frozen_power_on)) {
            shared.freeze = true;
            froze = true;
        }
        shared.typed_keys.push_back(typed);
        keys_waiting = 1;
        shared.changed.notify_all();
    }
    if (froze) sound_silence();
}

// The help (? or F1) and the volume (M, + or =, -) go by the character the layout gives
// the key, so that they are where their letters are printed.
static bool take_display_key(const SDL_KeyboardEvent& key)
{
    const bool pressed = key.type == SDL_KEYDOWN;
    const SDL_Keycode symbol = key.keysym.sym;
    if (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
    if (symbol == SDLK_F1 || symbol == SDLK_SLASH || symbol == SDLK_QUESTION) {
        if (pressed && !key.repeat) present_toggle_help();
        return true;
    }
    if (symbol == SDLK_m) {
        if (pressed && !key.repeat) sound_toggle_mute();
    } else if (symbol == SDLK_PLUS || symbol == SDLK_EQUALS || symbol == SDLK_KP_PLUS) {
        if (pressed) sound_change_volume(1);
    } else if (symbol == SDLK_MINUS || symbol == SDLK_KP_MINUS) {
        if (pressed) sound_change_volume(-1);
    } else {
        return false;
    }
    if (pressed) present_osd_activity();
    return true;
}

// Alt+Enter, F11, F12, L (the look) and Q belong to the window, both going down and coming
// up, and so do the display's keys, and Esc once the show has ended.
static bool take_window_key(SDL_Window* window, const SDL_KeyboardEvent& key)
{
    const bool pressed = key.type == SDL_KEYDOWN;
    const SDL_Scancode code = key.keysym.scancode;
    if (take_display_key(key)) return true;
    if (code == SDL_SCANCODE_Q) {
        if (pressed && !key.repeat) events_begin_ending(window);
        return true;
    }
    if (code == SDL_SCANCODE_ESCAPE) {
        // A repeat is Esc still held from ending the show: the credits stay. A press long
        // after the last one is the user's, even while the system thinks Esc is still down.
        const bool new_press =
            pressed && (!key.repeat || key.timestamp - last_escape_ms > ESCAPE_REPEAT_GAP_MS);
        last_escape_ms = key.timestamp;
        if (player_mode() == PlayerMode::ENDED) {
            if (new_press) events_begin_ending(window);
            return true;
        }
    }
    if (code == SDL_SCANCODE_RETURN) {
        if (pressed && (key.keysym.mod & KMOD_ALT)) {
            if (!key.repeat) toggle_fullscreen(window);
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
        if (pressed && !key.repeat) toggle_fullscreen(window);
        return true;
    }
    if (code == SDL_SCANCODE_F12) {
        if (pressed && !key.repeat) screenshot_start(window);
        return true;
    }
    if (code == SDL_SCANCODE_L && (key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
        if (pressed && !key.repeat) {
            if (present_cycle_look()) {
                window_show_title_message(window, std::string("look: ") + present_look_name());
            } else {
                window_show_title_message(window, "the vga look needs OpenGL");
            }
        }
        return true;
    }
    return false;
}

void events_handle(SDL_Window* window, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        events_begin_ending(window);
        break;
    case SDL_WINDOWEVENT:
        present_request_redraw();
        break;
    case SDL_MOUSEMOTION:
        present_osd_activity();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!take_window_key(window, event.key)) {
            send_key(event.key);
        }
        break;
    default:
        break;
    }
}
