// present.cpp - the window's presentation: the machine's refreshes handed to the display
// through three picture slots on the schedule, and drawn by the presenter with the on-screen
// display over them.
#include "host/osd.h"
#include "host/picture.h"
#include "host/present_schedule.h"
#include "host/window/presenter.h"
#include "host/window/window_parts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A refresh kept past the call that gave it: its own copies of what the pointers showed.
struct StoredRefresh {
    RefreshPicture picture{};
    std::uint64_t power_on = 0;  // which power-on made it
    std::vector<std::uint8_t> frame;
    std::array<std::uint8_t, PALETTE_RGB_BYTES> dac{};
    std::vector<std::uint16_t> text;
};

static std::mutex slots_lock;  // guards schedule; each slot is the schedule's owner's
static PresentSchedule schedule;
static StoredRefresh slots[3];

// The machine's thread's own.
static std::uint64_t last_offered = 0;
static bool offered_any = false;
static bool kept_any = false;  // the filling slot holds a refresh kept, not offered
static std::uint64_t power_on = 0;  // counts the power-ons

// The first thread's own.
static const Presenter* presenter = &SDL_RENDERER_PRESENTER;
static Look look = Look::sharp;
static int shown_slot = -1;  // the slot on the screen
static std::uint64_t shown_power_on = 0;
static bool redraw_needed = true;

// The on-screen display, the first thread's too: what it shows, drawn at the frame's size.
static std::vector<OsdItem> osd_items;
static int osd_width = 0, osd_height = 0;
static std::vector<std::uint32_t> osd_argb;  // transparent but where osd_items are drawn
static Uint64 last_activity_ms = 0;  // SDL ticks
static bool help_shown = false;

static void store_refresh(const RefreshPicture& picture, StoredRefresh* into)
{
    into->power_on = power_on;
    into->picture = picture;
    into->picture.frame = nullptr;
    into->picture.text = nullptr;
    if (picture.graphics && picture.frame != nullptr) {
        into->frame.assign(picture.frame, picture.frame + FRAME_BYTES);
        into->picture.frame = into->frame.data();
    }
    if (picture.text != nullptr) {
        into->text.assign(picture.text, picture.text + TEXT_COLUMNS * TEXT_ROWS);
        into->picture.text = into->text.data();
    }
    if (picture.dac != nullptr) std::copy(picture.dac, picture.dac + PALETTE_RGB_BYTES,
                                          into->dac.begin());
    into->picture.dac = into->dac.data();
}

static StoredRefresh& filling_slot()
{
    const std::lock_guard<std::mutex> lock(slots_lock);
    return slots[schedule.filling];
}

static void offer_filling_slot(std::uint64_t number)
{
    kept_any = false;
    last_offered = number;
    offered_any = true;
    {
        const std::lock_guard<std::mutex> lock(slots_lock);
        present_offer(schedule, static_cast<std::int64_t>(number));
    }
    window_wake_first_thread();
}

// The refresh goes into the slot the display is not showing, then becomes the newest.
void present_offer_refresh(const RefreshPicture& picture)
{
    // The text screen's cursor blinks while nothing else changes.
    if (offered_any && host_refresh_repeats(picture, last_offered)) return;
    store_refresh(picture, &filling_slot());
    offer_filling_slot(picture.number);
}

void present_keep_refresh(const RefreshPicture& picture)
{
    StoredRefresh& kept = filling_slot();
    // What it shows is what the slot holds: only the numbers move on.
    if (kept_any && picture.unchanged && picture.number == kept.picture.number + 1) {
        kept.picture.number = picture.number;
        kept.picture.time_ns = picture.time_ns;
        kept.picture.cursor_column = picture.cursor_column;
        kept.picture.cursor_row = picture.cursor_row;
        return;
    }
    store_refresh(picture, &kept);
    kept_any = true;
}

void present_offer_kept()
{
    if (kept_any) offer_filling_slot(filling_slot().picture.number);
}

void present_restart_pictures()
{
    offered_any = false;
    kept_any = false;
    ++power_on;
    const std::lock_guard<std::mutex> lock(slots_lock);
    present_restart(schedule);
}

// OpenGL where the window has it, unless TAVREL_RENDERER=sdl asks for SDL's renderer (to
// compare the two); otherwise SDL's renderer as before, and one line says why.
bool present_open(SDL_Window* window, bool vsync, std::string* error)
{
    const char* asked = std::getenv("TAVREL_RENDERER");
    const bool sdl_asked = asked != nullptr && std::strcmp(asked, "sdl") == 0;
    presenter = &SDL_RENDERER_PRESENTER;
    std::string reason = "TAVREL_RENDERER=sdl";
    if (!sdl_asked && OPENGL_PRESENTER.open(window, vsync, &reason)) {
        presenter = &OPENGL_PRESENTER;
    } else if (!presenter->open(window, vsync, error)) {
        return false;
    }
    look = window_settings.look;
    if (!presenter->set_look(look)) {
        std::fprintf(stderr, "window: the %s look needs OpenGL (%s): drawing sharp through "
                             "SDL's renderer\n", host_look_name(look), reason.c_str());
        look = Look::sharp;
        presenter->set_look(look);
    } else if (presenter == &SDL_RENDERER_PRESENTER && !sdl_asked) {
        std::fprintf(stderr, "window: %s: drawing through SDL's renderer, sharp only\n",
                     reason.c_str());
    }
    present_draw();
    return true;
}

bool present_cycle_look()
{
    const Look next = host_look_next(look);
    if (!presenter->set_look(next)) return false;
    look = next;
    redraw_needed = true;
    present_osd_activity();
    return true;
}

const char* present_look_name()
{
    return host_look_name(look);
}

bool present_drawn_argb(std::vector<std::uint32_t>* argb, int* width, int* height)
{
    return shown_slot >= 0 && presenter->read_picture != nullptr &&
           presenter->read_picture(argb, width, height);
}

void present_close()
{
    presenter->close();
    shown_slot = -1;
}

bool present_take_newest()
{
    int slot = -1;
    {
        const std::lock_guard<std::mutex> lock(slots_lock);
        if (!present_take(schedule, &slot)) return false;
    }
    shown_power_on = slots[slot].power_on;
    presenter->upload(slots[slot].picture);
    shown_slot = slot;
    redraw_needed = true;
    return true;
}

bool present_shown(std::uint64_t* number, std::uint64_t* made_by)
{
    if (shown_slot < 0) return false;
    *number = slots[shown_slot].picture.number;
    *made_by = shown_power_on;
    return true;
}

bool present_adopt_shown(std::uint64_t number, std::uint64_t made_by)
{
    if (made_by != power_on || !offered_any || number > last_offered) return false;
    // What is ready and not yet taken is newer than the refresh the player stays on.
    const std::lock_guard<std::mutex> lock(slots_lock);
    schedule.ready_number = -1;
    return true;
}

bool present_shown_argb(std::vector<std::uint32_t>* argb, int* width, int* height)
{
    if (shown_slot < 0) return false;
    const RefreshPicture& picture = slots[shown_slot].picture;
    host_refresh_size(picture, width, height);
    argb->resize(static_cast<std::size_t>(*width) * *height);
    host_refresh_to_argb(picture, argb->data());
    return true;
}

void present_request_redraw()
{
    redraw_needed = true;
}

bool present_redraw_needed()
{
    return redraw_needed && shown_slot >= 0;
}

void present_draw()
{
    WindowOverlay overlay;
    overlay.argb = osd_argb.data();
    overlay.width = osd_width;
    overlay.height = osd_height;
    presenter->draw(osd_items.empty() ? nullptr : &overlay);
    redraw_needed = false;
}

// --- the on-screen display ---

void present_osd_activity()
{
    last_activity_ms = SDL_GetTicks64();
}

void present_toggle_help()
{
    help_shown = !help_shown;
    present_osd_activity();
}

void present_update_osd(bool paused, std::uint64_t refresh, std::int64_t time_ns)
{
    OsdState state;
    state.paused = paused;
    state.refresh = refresh;
    state.time_s = static_cast<double>(time_ns) / 1e9;
    state.length_s = SHOW_LENGTH_S;
    state.volume_percent = sound_volume_percent();
    state.muted = sound_muted();
    state.help_shown = help_shown;
    // The look is named where it can be changed.
    if (presenter == &OPENGL_PRESENTER) state.look = host_look_name(look);
    state.since_activity_s = static_cast<double>(SDL_GetTicks64() - last_activity_ms) / 1e3;
    const ScreenRect frame = presenter->frame();
    std::vector<OsdItem> items = osd_describe(state, frame.width, frame.height);
    if (items == osd_items && frame.width == osd_width && frame.height == osd_height) return;
    redraw_needed = true;
    if (frame.width != osd_width || frame.height != osd_height) {
        osd_width = frame.width;
        osd_height = frame.height;
        osd_argb.assign(static_cast<std::size_t>(osd_width) * osd_height, 0);
        osd_items.clear();
    }
    // Only where the display was and is changes: a bar over a big window costs little.
    osd_render_argb(osd_items, items, osd_width, osd_height, osd_argb.data());
    osd_items = std::move(items);
}
