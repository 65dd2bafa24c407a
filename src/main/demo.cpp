// demo.cpp - start-up checks, the show's timeline with its Esc checkpoints, shutdown, credits.
#include "main/demo.h"

#include "effects/balls.h"
#include "effects/fire.h"
#include "effects/greetings.h"
#include "effects/reveal.h"
#include "effects/square.h"
#include "input/keyboard.h"
#include "music/music.h"
#include "pc/pc.h"
#include "video/offscreen.h"
#include "video/pcx.h"
#include "video/trig.h"
#include "video/vga.h"

constexpr const char* TITLE_PICTURE = "tavrel01.pcx";
constexpr const char* CLOSING_PICTURE = "D3_200.pcx";

// Every line 46 characters wide and its line break.
static const char* const CREDITS[] = {
    "[--------------------------------------------]\n",
    "[             Tavrel Industries              ]\n",
    "[--------------------------------------------]\n",
    "[   Our first contribution to the demoscene  ]\n",
    "[        Presented at Vernal Rally 98        ]\n",
    "[              March 20-23 ORLO              ]\n",
    "[--------------------------------------------]\n",
    "[  Code........Quillion (quill@example.org)  ]\n",
    "[  Graphics....Tessaly (tessaly@example.org) ]\n",
    "[--------------------------------------------]\n",
    "[   Contact us at www.tavrel.example.org     ]\n",
    "[    Copyright (c) 1998 Tavrel Industries    ]\n",
    "[--------------------------------------------]\n",
};

// Only the file's presence is checked here; the picture is read when it is shown.
static void require_picture(const char* file_name, const char* message)
{
    const int handle = pc_file_open(file_name);
    if (handle < 0) {
        pc_print("%s", message);
        pc_exit(1);
    }
    pc_file_close(handle);
}

// The scenes in show order. Each checkpoint ends the show when Esc is held at that moment;
// a press that comes and goes between two of them is not seen.
static void run_timeline()
{
    bool done = false;
    while (!done) {
        show_picture(TITLE_PICTURE, 1, PICTURE_TO_SCREEN);
        if (escape_pressed) break;
        delay_ticks(60);
        set_fire_palette();
        run_fire(57);
        spinning_square(320);
        if (escape_pressed) break;
        run_fire(30);
        if (escape_pressed) break;
        ball_spiral(320);
        if (escape_pressed) break;
        run_fire(30);
        if (escape_pressed) break;
        draw_greeting_page(0);
        if (escape_pressed) break;
        run_fire(30);
        draw_greeting_page(1);
        if (escape_pressed) break;
        run_fire(10);
        draw_greeting_page(2);
        if (escape_pressed) break;
        run_fire(20);
        draw_greeting_page(3);
        if (escape_pressed) break;
        run_fire(20);
        if (escape_pressed) break;
        draw_greeting_page(4);
        if (escape_pressed) break;
        run_fire(20);
        draw_greeting_page(5);
        run_fire(20);
        // A blank screen at once, no retrace wait; the closing palette then lands on it.
        offscreen_fill(double_buffer, 0);
        offscreen_present(double_buffer);
        show_picture(CLOSING_PICTURE, 1, PICTURE_TO_SCRATCH);
        if (escape_pressed) break;
        reveal_closing_picture();
        if (escape_pressed) break;
        delay_ticks(20);
        done = true;
    }
}

void demo_main()
{
    // Fatal failures all come before the keyboard handler and the graphics mode, so there is
    // nothing to undo when they end the program.
    require_picture(TITLE_PICTURE, "TAVREL01.PCX not found\n");
    require_picture(CLOSING_PICTURE, "D3_200.PCX not found\n");
    if (!offscreen_create(double_buffer, SCREEN_HEIGHT)) {
        pc_print("\nNot enough memory to create double buffer.");
        pc_exit(1);
    }
    if (!offscreen_create(scratch_buffer, SCREEN_HEIGHT)) {
        pc_print("\nNot enough memory to create scratch double buffer.");
        pc_exit(1);
    }
    music_start();
    keyboard_install();
    set_video_mode(GRAPHICS_MODE);
    offscreen_fill(double_buffer, 0);
    offscreen_fill(scratch_buffer, 0);
    build_trig_tables();

    run_timeline();

    if (music_enabled) music_stop();
    offscreen_free(scratch_buffer);
    offscreen_free(double_buffer);
    keyboard_remove();
    set_video_mode(TEXT_MODE);
    for (const char* line : CREDITS) pc_print("%s", line);
    delay_ticks(30);
}
