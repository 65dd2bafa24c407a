// gdm_writer.h - writes GDM music modules, in the subset that libxmp and libopenmpt play alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr int GDM_ROWS = 64;  // every pattern has 64 rows
constexpr int GDM_MAX_CHANNELS = 32;
constexpr std::size_t GDM_MAX_ORDERS = 256;
constexpr std::size_t GDM_MAX_PATTERNS = 256;
constexpr std::size_t GDM_MAX_SAMPLES = 255;  // the format counts 256, libxmp refuses that many
constexpr std::size_t GDM_TEXT_BYTES = 32;    // title, musician and sample names
constexpr int GDM_OCTAVES = 8;                // notes C-0 .. B-7
constexpr std::uint8_t GDM_NO_NOTE = 0;
constexpr std::uint8_t GDM_NO_VOLUME = 255;  // the cell leaves the channel's volume alone
constexpr std::uint8_t GDM_MAX_VOLUME = 64;
constexpr std::uint8_t GDM_MAX_PAN = 15;      // 0 left, 8 about the centre, 15 right
constexpr std::uint8_t GDM_CHANNEL_NOT_USED = 255;
constexpr std::uint16_t GDM_STANDARD_C4_RATE_HZ = 8363;

// The effects the writer accepts, each with the parameters both readers play the same way.
// A parameter of 0 ("the last one again") is refused: the two players remember differently.
enum GdmEffect : std::uint8_t {
    GDM_NO_EFFECT = 0x00,
    GDM_PORTAMENTO_UP = 0x01,    // 01..DF
    GDM_PORTAMENTO_DOWN = 0x02,  // 01..DF
    GDM_TONE_PORTAMENTO = 0x03,  // speed, not 0
    GDM_VIBRATO = 0x04,          // x speed, y depth, neither 0
    GDM_SAMPLE_OFFSET = 0x09,    // start at xx * 256 bytes, not 0
    GDM_VOLUME_SLIDE = 0x0A,     // x0 up or 0y down, the nibble 1..E
    GDM_JUMP_TO_ORDER = 0x0B,    // an order of the module
    GDM_PATTERN_BREAK = 0x0D,    // 00 only: the next order from its first row
    GDM_EXTENDED = 0x0E,         // Cy note cut, Dy note delay, after y = 1..F ticks
    GDM_SET_SPEED = 0x0F,        // ticks per row, 1..255
    GDM_ARPEGGIO = 0x10,         // x and y semitones above the note, not both 0
    GDM_SET_PAN = 0x1E,          // 80..8F: pan 0..15
    GDM_SET_BPM = 0x1F,          // 32..255
};

constexpr std::uint8_t GDM_NOTE_CUT = 0xC0;    // GDM_EXTENDED with GDM_NOTE_CUT | ticks
constexpr std::uint8_t GDM_NOTE_DELAY = 0xD0;  // GDM_EXTENDED with GDM_NOTE_DELAY | ticks
constexpr std::uint8_t GDM_PAN_TO = 0x80;      // GDM_SET_PAN with GDM_PAN_TO | pan

// One channel of one row. An all-default cell is empty and takes no bytes.
struct GdmCell {
    std::uint8_t note = GDM_NO_NOTE;  // gdm_note(octave, semitone)
    std::uint8_t sample = 0;          // 1-based; 0 keeps the channel's sample
    std::uint8_t volume = GDM_NO_VOLUME;
    std::uint8_t effect = GDM_NO_EFFECT;
    std::uint8_t parameter = 0;
};

struct GdmPattern {
    GdmCell cells[GDM_ROWS][GDM_MAX_CHANNELS];  // [row][channel]
};

struct GdmSample {
    std::string name;                // as the module's title
    std::vector<std::int8_t> data;   // signed 8-bit mono
    bool looped = false;             // then data[loop_start..end) repeats until the note ends
    std::uint32_t loop_start = 0;
    std::uint16_t c4_rate_hz = GDM_STANDARD_C4_RATE_HZ;  // the rate that plays note C-4
    std::uint8_t volume = GDM_MAX_VOLUME;                // 0..64, used when a note names it
};

struct GdmModule {
    // Up to 32 printable ASCII bytes and no trailing space: what both players show unchanged.
    std::string title;
    std::string musician;
    // One pan 0..15 per channel in use: channels 0 .. size - 1, at most 32. The file's other
    // map entries say "not used". The last channel must appear in some pattern.
    std::vector<std::uint8_t> channel_pans;
    std::uint8_t ticks_per_row = 6;  // 1..255
    std::uint8_t bpm = 125;          // 32..255; a tick lasts 2.5 / bpm seconds
    std::vector<std::uint8_t> orders;  // 1..256 pattern numbers, played in turn, then again
    std::vector<GdmPattern> patterns;  // 1..256
    std::vector<GdmSample> samples;    // 1..255
};

// Note numbers as cells hold them: semitone 0 = C .. 11 = B, octave 0..7; C-4 plays a
// sample at its C4 rate.
constexpr std::uint8_t gdm_note(int octave, int semitone)
{
    return static_cast<std::uint8_t>(1 + 12 * octave + semitone);
}

// The module as file bytes. On false, `error` says what the format cannot hold, where, and
// `bytes` is left empty.
bool gdm_encode(const GdmModule& module, std::vector<std::uint8_t>& bytes, std::string& error);

// Writes the module to `path` whole (output_file_write), so that an earlier file stays whole
// when anything fails. On false, `error` names the file and why.
bool gdm_save(const GdmModule& module, const std::filesystem::path& path, std::string& error);
