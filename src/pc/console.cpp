// console.cpp - printing to stdout and the text screen, ending the process, stopping loudly.
#include "pc/machine_parts.h"

#include "pc/pc.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

constexpr int FATAL_STATUS = 3;

static bool leaving = false;  // pc_exit or pc_fatal is on its way out

void console_release_program()
{
    leaving = false;
}

static std::string format_text(const char* format, std::va_list arguments)
{
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Code page 437's glyphs for the control bytes 00h..1Fh, then for 7Fh, in UTF-8.
static const char* const CONTROL_GLYPHS[] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂",
};
constexpr std::uint8_t DELETE_BYTE = 0x7F;

// The terminal is not the text screen: text from a file (a module's title) could carry escape
// sequences that retitle, clear or recolour it. Control bytes and 7Fh reach it as the glyphs
// the PC shows for them; line feed, carriage return, tab and backspace, which the text screen
// also takes as moves, stay moves.
static std::string for_terminal(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char byte : text) {
        const std::uint8_t code = static_cast<std::uint8_t>(byte);
        const bool move = byte == '\n' || byte == '\r' || byte == '\t' || byte == '\b';
        if (code < 0x20 && !move) {
            shown += CONTROL_GLYPHS[code];
        } else if (code == DELETE_BYTE) {
            shown += CONTROL_GLYPHS[0x20];
        } else {
            shown += byte;
        }
    }
    return shown;
}

void pc_print(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = format_text(format, arguments);
    va_end(arguments);
    const std::string shown = for_terminal(text);
    const Host& host = pc_host();
    if (host.console != nullptr) {
        host.console(shown.data(), shown.size());
    } else {
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    if (vga_mode() == MODE_TEXT) text_screen_write(text.data(), text.size());
    if (machine_recorder != nullptr) machine_recorder->console_printed(text.data(), text.size());
}

[[noreturn]] static void power_off(int status)
{
    const Host& host = pc_host();
    if (host.power_off != nullptr) host.power_off(status);
    std::fflush(nullptr);
    std::_Exit(status);
}

// A failure on the way out (the host's last call, the sound's last push) ends the process
// at once, with what was flushed so far. A program run through pc_run returns there on exit;
// a fatal stop or a host that cannot go on ends the process from where it stands.
[[noreturn]] static void leave(int status, bool from_here)
{
    if (leaving) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    leaving = true;
    pc_audio_catch_up();
    if (!from_here && machine_running_program()) machine_end_program(status);
    power_off(status);
}

void pc_exit(int status)
{
    leave(status, false);
}

void pc_power_off(int status)
{
    leaving = true;
    power_off(status);
}

void pc_host_exit(int status)
{
    leave(status, true);
}

void pc_fatal(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::string message = format_text(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
    std::fprintf(stderr, "tavrel: machine: %s\n", message.c_str());
    leave(FATAL_STATUS, true);
}
