// gdm_writer_test.cpp - the GDM writer: modules read back by libxmp and libopenmpt, refusals.
#include "common/test_files.h"
#include "gdm/gdm_writer.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// --- readers ---

struct XmpReader {
    // The context lives as long as the reader. The destructor releases the module first, and only
    // if a load succeeded.
    xmp_context context = xmp_create_context();
    xmp_module* module = nullptr;
    ~XmpReader()
    {
        if (module) xmp_release_module(context);
        xmp_free_context(context);
    }
};

bool xmp_read(XmpReader& reader, std::vector<std::uint8_t>& bytes)
{
    const long size = static_cast<long>(bytes.size());
    // On a non-zero return, module stays null, so the destructor releases nothing.
    if (xmp_load_module_from_memory(reader.context, bytes.data(), size) != 0) return false;
    xmp_module_info info;
    xmp_get_module_info(reader.context, &info);
    // This pointer belongs to the context and is read only while the reader lives.
    reader.module = info.mod;
    return true;
}

const xmp_event& xmp_cell(const xmp_module* module, int pattern, int row, int channel)
{
    // libxmp keeps each pattern as one track index per channel, so the cell is found through the
    // pattern's index for that channel, then by row within that track.
    return module->xxt[module->xxp[pattern]->index[channel]]->event[row];
}

struct OpenmptReader {
    openmpt_module* module = nullptr;
    ~OpenmptReader()
    {
        if (module) openmpt_module_destroy(module);
    }
};

bool openmpt_read(OpenmptReader& reader, const std::vector<std::uint8_t>& bytes)
{
    // Logging, error and control arguments are all null; a null module means OpenMPT refused the
    // bytes.
    reader.module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    return reader.module != nullptr;
}

std::string openmpt_text(openmpt_module* module, const char* key)
{
    // Missing metadata reads as an empty string, and the library's string is freed once copied.
    const char* value = openmpt_module_get_metadata(module, key);
    std::string text = value ? value : "";
    openmpt_free_string(value);
    return text;
}

int openmpt_command(openmpt_module* module, int pattern, int row, int channel, int command)
{
    // Returns the raw number OpenMPT holds for one column of a cell, such as the note or the
    // instrument.
    return openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel, command);
}

std::string openmpt_format(openmpt_module* module, int pattern, int row, int channel,
                           int command)
{
    const char* text = openmpt_module_format_pattern_row_channel_command(module, pattern, row,
                                                                         channel, command);
    std::string copy = text ? text : "";
    openmpt_free_string(text);
    return copy;
}

// The volume and effect columns as OpenMPT shows them, in S3M letters: "v30 J37".
std::string openmpt_columns(openmpt_module* module, int pattern, int row, int channel)
{
    // The volume letter and value, a space, then the effect letter and parameter; for an empty
    // cell this gives EMPTY_COLUMNS.
    return openmpt_format(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT) +
           openmpt_format(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_VOLUME) + " " +
           openmpt_format(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT) +
           openmpt_format(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_PARAMETER);
}

// --- a small module touching every corner the writer has ---

constexpr int CHANNELS = 3;

// Where each effect lands, and how each reader holds it: libxmp's own effect numbers (S3M
// speed A3, S3M BPM AB, S3M arpeggio B4, set pan as ProTracker E8x), and OpenMPT's volume and
// effect columns in S3M letters, volumes in hex. OpenMPT moves a pan with nothing in the
// volume column there, on its 0..64 scale (4 -> 11h).
struct CellCase {
    // The cell's place. No two entries may share one, because find_case returns only the first
    // match.
    int pattern, row, channel;
    GdmCell cell;
    // The effect and parameter libxmp reports, taken from the second slot when the cell has a
    // volume.
    std::uint8_t xmp_effect, xmp_parameter;
    // What openmpt_columns must return for this cell.
    const char* openmpt_columns;
};

// Used for several cells and for the channel_without_pan refusal below.
constexpr std::uint8_t A4 = gdm_note(4, 9);
// How OpenMPT shows a cell with no volume and no effect.
constexpr const char* EMPTY_COLUMNS = " .. ...";

// Rows are spread unevenly from 0 to 63 across both patterns, so a reader that loses its place
// shows a mismatch somewhere. Extended effects join a sub-command with its tick, so GDM_NOTE_CUT |
// 3 reads back in libxmp as 0xC3. BPM 140 shows in OpenMPT as T8C.
const CellCase CELL_CASES[] = {
    {0, 0, 0, {gdm_note(0, 0), 1, 64, GDM_NO_EFFECT, 0}, 0, 0, "v40 ..."},
    {0, 1, 1, {gdm_note(7, 11), 2, 0, GDM_PORTAMENTO_UP, 0x10}, 0x01, 0x10, "v00 F10"},
    {0, 2, 2, {A4, 0, GDM_NO_VOLUME, GDM_PORTAMENTO_DOWN, 0xDF}, 0x02, 0xDF, " .. EDF"},
    {0, 3, 0, {gdm_note(5, 4), 1, GDM_NO_VOLUME, GDM_TONE_PORTAMENTO, 0x08}, 0x03, 0x08, " .. G08"},
    {0, 5, 1, {GDM_NO_NOTE, 0, 20, GDM_VIBRATO, 0x63}, 0x04, 0x63, "v14 H63"},
    {0, 8, 2, {A4, 2, 33, GDM_SAMPLE_OFFSET, 0x02}, 0x09, 0x02, "v21 O02"},
    {0, 13, 0, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_VOLUME_SLIDE, 0x40}, 0x0A, 0x40, " .. D40"},
    {0, 21, 1, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_VOLUME_SLIDE, 0x0E}, 0x0A, 0x0E, " .. D0E"},
    {0, 34, 2, {A4, 1, 64, GDM_EXTENDED, GDM_NOTE_CUT | 3}, 0x0E, 0xC3, "v40 SC3"},
    {0, 55, 0, {A4, 1, GDM_NO_VOLUME, GDM_EXTENDED, GDM_NOTE_DELAY | 2}, 0x0E, 0xD2, " .. SD2"},
    {0, 63, 2, {gdm_note(3, 0), 2, 48, GDM_ARPEGGIO, 0x37}, 0xB4, 0x37, "v30 J37"},
    {1, 0, 1, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_SET_PAN, GDM_PAN_TO | 4}, 0x0E, 0x84, "p11 ..."},
    {1, 1, 0, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_SET_SPEED, 3}, 0xA3, 0x03, " .. A03"},
    {1, 2, 2, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_SET_BPM, 140}, 0xAB, 0x8C, " .. T8C"},
    {1, 40, 0, {GDM_NO_NOTE, 0, 32, GDM_NO_EFFECT, 0}, 0, 0, "v20 ..."},
    {1, 62, 1, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_JUMP_TO_ORDER, 2}, 0x0B, 0x02, " .. B02"},
    {1, 63, 2, {GDM_NO_NOTE, 0, GDM_NO_VOLUME, GDM_PATTERN_BREAK, 0}, 0x0D, 0x00, " .. C00"},
};

// Two patterns played in the order 0, 1, 0, three channels panned 3, 12 and 8, speed 5 and 140
// BPM, matching what the header test expects. Pattern 0, row 4, channel 0 stays empty, and many
// refusals below spoil that cell.
GdmModule small_module()
{
    GdmModule module;
    module.title = "Round trip";
    module.musician = "Tester";
    module.channel_pans = {3, 12, 8};
    module.ticks_per_row = 5;
    module.bpm = 140;
    module.orders = {0, 1, 0};
    module.patterns.resize(2);
    for (const CellCase& c : CELL_CASES) {
        module.patterns[c.pattern].cells[c.row][c.channel] = c.cell;
    }

    GdmSample tone;
    tone.name = "tone";
    // 48 bytes of a sawtooth that climbs by 16 from -128 to 112 and repeats every 16 bytes. The
    // loop starts at 16 and, as the sample test checks, runs to the end.
    for (int i = 0; i < 48; ++i) tone.data.push_back(static_cast<std::int8_t>((i % 16) * 16 - 128));
    tone.looped = true;
    tone.loop_start = 16;
    tone.c4_rate_hz = 16000;
    tone.volume = 50;
    GdmSample click;
    click.name = "click";
    // 20 bytes falling by 13 from 127 to -120, all within the signed 8-bit range; click is not
    // looped.
    for (int i = 0; i < 20; ++i) click.data.push_back(static_cast<std::int8_t>(127 - i * 13));
    module.samples = {tone, click};
    return module;
}

std::vector<std::uint8_t> encode(const GdmModule& module)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // refused module still returns bytes as gdm_encode left them.
    EXPECT_TRUE(gdm_encode(module, bytes, error)) << error;
    return bytes;
}

// A null result means the cell is absent from the table and must read back empty.
const CellCase* find_case(int pattern, int row, int channel)
{
    for (const CellCase& c : CELL_CASES) {
        if (c.pattern == pattern && c.row == row && c.channel == channel) return &c;
    }
    return nullptr;
}

// --- round trip ---

TEST(GdmWriter, HeaderReadsBackInBothReaders)
{
    std::vector<std::uint8_t> bytes = encode(small_module());
    XmpReader xmp;
    ASSERT_TRUE(xmp_read(xmp, bytes));
    EXPECT_STREQ(xmp.module->name, "Round trip");
    // Three channels, because small_module gives three pans.
    EXPECT_EQ(xmp.module->chn, CHANNELS);
    EXPECT_EQ(xmp.module->len, 3);
    EXPECT_EQ(xmp.module->pat, 2);
    EXPECT_EQ(xmp.module->smp, 2);
    EXPECT_EQ(xmp.module->spd, 5);
    EXPECT_EQ(xmp.module->bpm, 140);
    const int pans[CHANNELS] = {3, 12, 8};
    for (int channel = 0; channel < CHANNELS; ++channel) {
        // libxmp scales the 0..15 pan by 16, so pan 12 reads back as 192.
        EXPECT_EQ(xmp.module->xxc[channel].pan, 16 * pans[channel]) << "channel " << channel;
    }

    OpenmptReader openmpt;
    ASSERT_TRUE(openmpt_read(openmpt, bytes));
    EXPECT_EQ(openmpt_text(openmpt.module, "title"), "Round trip");
    EXPECT_EQ(openmpt_text(openmpt.module, "artist"), "Tester");
    EXPECT_EQ(openmpt_module_get_num_channels(openmpt.module), CHANNELS);
    EXPECT_EQ(openmpt_module_get_num_orders(openmpt.module), 3);
    EXPECT_EQ(openmpt_module_get_num_patterns(openmpt.module), 2);
    EXPECT_EQ(openmpt_module_get_num_samples(openmpt.module), 2);
    EXPECT_EQ(openmpt_module_get_current_speed(openmpt.module), 5);
    EXPECT_EQ(openmpt_module_get_current_tempo(openmpt.module), 140);

    // The sound kit reads the pan map straight from the file: 255 marks the unused channels.
    for (int channel = 0; channel < GDM_MAX_CHANNELS; ++channel) {
        // The pan map starts at byte 81, with one byte for each of GDM_MAX_CHANNELS; here it holds
        // 3, 12, 8, then 255 for the rest.
        EXPECT_EQ(bytes[81 + channel], channel < CHANNELS ? pans[channel] : 255) << channel;
    }
}

TEST(GdmWriter, EveryCellReadsBackInBothReaders)
{
    std::vector<std::uint8_t> bytes = encode(small_module());
    XmpReader xmp;
    ASSERT_TRUE(xmp_read(xmp, bytes));
    OpenmptReader openmpt;
    ASSERT_TRUE(openmpt_read(openmpt, bytes));

    // Every cell, so that a row read out of step shows up wherever it lands.
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (int row = 0; row < GDM_ROWS; ++row) {
            for (int channel = 0; channel < CHANNELS; ++channel) {
                SCOPED_TRACE("pattern " + std::to_string(pattern) + " row " + std::to_string(row) +
                             " channel " + std::to_string(channel));
                const CellCase* c = find_case(pattern, row, channel);
                // A default cell stands for every cell not in the table: no note, sample 0, no
                // volume and no effect.
                const GdmCell empty;
                const GdmCell& cell = c ? c->cell : empty;
                // Both readers number notes from an octave below C-0.
                const int note = cell.note == GDM_NO_NOTE ? 0 : cell.note + 12;

                const xmp_event& event = xmp_cell(xmp.module, pattern, row, channel);
                EXPECT_EQ(event.note, note);
                EXPECT_EQ(event.ins, cell.sample);
                const bool has_volume = cell.volume != GDM_NO_VOLUME;
                // libxmp reads a cell's volume as effect 0x0C in the first slot and moves the
                // cell's own effect to the second. The effect is therefore taken from whichever
                // slot holds it.
                EXPECT_EQ(event.fxt == 0x0C, has_volume);
                if (has_volume) {
                    EXPECT_EQ(event.fxp, cell.volume);
                }
                const int effect = has_volume ? event.f2t : event.fxt;
                const int parameter = has_volume ? event.f2p : event.fxp;

                EXPECT_EQ(openmpt_command(openmpt.module, pattern, row, channel,
                                          OPENMPT_MODULE_COMMAND_NOTE), note);
                EXPECT_EQ(openmpt_command(openmpt.module, pattern, row, channel,
                                          OPENMPT_MODULE_COMMAND_INSTRUMENT), cell.sample);
                EXPECT_EQ(effect, c ? c->xmp_effect : 0);
                EXPECT_EQ(parameter, c ? c->xmp_parameter : 0);
                // Cells without a table entry must show EMPTY_COLUMNS, so a stray effect anywhere
                // fails.
                EXPECT_EQ(openmpt_columns(openmpt.module, pattern, row, channel),
                          c ? c->openmpt_columns : EMPTY_COLUMNS);
            }
        }
    }
}

TEST(GdmWriter, SampleDataAndLoopsReadBack)
{
    const GdmModule module = small_module();
    std::vector<std::uint8_t> bytes = encode(module);
    XmpReader xmp;
    ASSERT_TRUE(xmp_read(xmp, bytes));
    OpenmptReader openmpt;
    ASSERT_TRUE(openmpt_read(openmpt, bytes));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(module.samples[i].name);
        const GdmSample& written = module.samples[i];
        const xmp_sample& read = xmp.module->xxs[i];
        // ASSERT on the length first, so that memcmp never reads past libxmp's data.
        ASSERT_EQ(read.len, static_cast<int>(written.data.size()));
        EXPECT_EQ(std::memcmp(read.data, written.data.data(), written.data.size()), 0);
        EXPECT_EQ((read.flg & XMP_SAMPLE_LOOP) != 0, written.looped);
        if (written.looped) {
            // The loop start for tone is 16; click is unlooped, so only its flag is checked.
            EXPECT_EQ(read.lps, static_cast<int>(written.loop_start));
            EXPECT_EQ(read.lpe, read.len);  // the loop runs to the end of the data
        }
        // The sample volume is read from the first sub-instrument of the matching instrument.
        EXPECT_EQ(xmp.module->xxi[i].sub[0].vol, written.volume);
        const char* name = openmpt_module_get_sample_name(openmpt.module, i);
        EXPECT_STREQ(name, written.name.c_str());
        openmpt_free_string(name);
    }
}

TEST(GdmWriter, TheFormatsLimitsLoadInBothReaders)
{
    // Every count at its largest, where the readers must report 256 orders, 256 patterns and 255
    // samples. Orders run from 255 down to 0, so each pattern is played exactly once.
    GdmModule module;
    module.title = std::string(GDM_TEXT_BYTES, 'T');  // no room for a closing zero
    module.musician = std::string(GDM_TEXT_BYTES, 'M');
    module.channel_pans.assign(GDM_MAX_CHANNELS, 15);
    module.patterns.resize(GDM_MAX_PATTERNS);
    for (std::size_t i = 0; i < GDM_MAX_ORDERS; ++i) {
        module.orders.push_back(static_cast<std::uint8_t>(GDM_MAX_ORDERS - 1 - i));
    }
    GdmSample sample;
    sample.data.assign(4, 0);
    module.samples.assign(GDM_MAX_SAMPLES, sample);
    // Only the last cell of the last pattern is set, on the last channel with the highest note and
    // the last sample, so that the far end of the pattern data is read.
    GdmCell& last = module.patterns[255].cells[63][GDM_MAX_CHANNELS - 1];
    last.note = gdm_note(7, 11);
    last.sample = GDM_MAX_SAMPLES;

    std::vector<std::uint8_t> bytes = encode(module);
    XmpReader xmp;
    ASSERT_TRUE(xmp_read(xmp, bytes));
    // With the title filling all GDM_TEXT_BYTES and no closing zero, both readers must still stop
    // at its end.
    EXPECT_EQ(std::string(xmp.module->name), module.title);
    EXPECT_EQ(xmp.module->chn, GDM_MAX_CHANNELS);
    EXPECT_EQ(xmp.module->len, 256);
    EXPECT_EQ(xmp.module->pat, 256);
    EXPECT_EQ(xmp.module->smp, 255);
    EXPECT_EQ(xmp_cell(xmp.module, 255, 63, GDM_MAX_CHANNELS - 1).ins, 255);

    OpenmptReader openmpt;
    ASSERT_TRUE(openmpt_read(openmpt, bytes));
    EXPECT_EQ(openmpt_text(openmpt.module, "title"), module.title);
    EXPECT_EQ(openmpt_module_get_num_channels(openmpt.module), GDM_MAX_CHANNELS);
    EXPECT_EQ(openmpt_module_get_num_orders(openmpt.module), 256);
    EXPECT_EQ(openmpt_module_get_num_patterns(openmpt.module), 256);
    EXPECT_EQ(openmpt_module_get_num_samples(openmpt.module), 255);
    EXPECT_EQ(openmpt_command(openmpt.module, 255, 63, GDM_MAX_CHANNELS - 1,
                              OPENMPT_MODULE_COMMAND_INSTRUMENT), 255);
}

// --- refusals ---

void title_too_long(GdmModule& m) { m.title = std::string(33, 'x'); }
void title_with_control_byte(GdmModule& m) { m.title = "tab\there"; }
void title_with_trailing_space(GdmModule& m) { m.title = "space "; }
void musician_too_long(GdmModule& m) { m.musician = std::string(40, 'x'); }
void no_channels(GdmModule& m) { m.channel_pans.clear(); }
void too_many_channels(GdmModule& m) { m.channel_pans.assign(33, 8); }
void surround_pan(GdmModule& m) { m.channel_pans[1] = 16; }
void zero_ticks(GdmModule& m) { m.ticks_per_row = 0; }
void slow_bpm(GdmModule& m) { m.bpm = 31; }
void no_orders(GdmModule& m) { m.orders.clear(); }
void too_many_orders(GdmModule& m) { m.orders.assign(257, 0); }
void order_past_patterns(GdmModule& m) { m.orders[1] = 2; }
void too_many_patterns(GdmModule& m) { m.patterns.resize(257); }
void no_samples(GdmModule& m) { m.samples.clear(); }
void too_many_samples(GdmModule& m) { m.samples.resize(256, m.samples[1]); }
// The tone sample has 48 bytes, so a loop starting at 48 would hold nothing.
void loop_past_data(GdmModule& m) { m.samples[0].loop_start = 48; }
// With no data, even loop start 0 lies past the end.
void loop_in_empty_sample(GdmModule& m) { m.samples[0].data.clear(); m.samples[0].loop_start = 0; }
void loud_sample(GdmModule& m) { m.samples[1].volume = 65; }
void zero_rate(GdmModule& m) { m.samples[1].c4_rate_hz = 0; }
void sample_name_too_long(GdmModule& m) { m.samples[1].name = std::string(33, 's'); }
// Channel index 3 is the fourth channel, but only three channels have pans.
void channel_without_pan(GdmModule& m) { m.patterns[1].cells[5][3].note = A4; }
// Pattern 0, row 4, channel 0 is empty in CELL_CASES, so each of these cases changes one column of
// a clean cell.
void note_above_range(GdmModule& m) { m.patterns[0].cells[4][0].note = gdm_note(7, 11) + 1; }
void missing_sample(GdmModule& m) { m.patterns[0].cells[4][0].sample = 3; }
void loud_cell(GdmModule& m) { m.patterns[0].cells[4][0].volume = 65; }
void parameter_alone(GdmModule& m) { m.patterns[0].cells[4][0].parameter = 0x20; }
void porta_from_memory(GdmModule& m) { m.patterns[0].cells[4][0].effect = GDM_PORTAMENTO_UP; }
void extra_fine_porta(GdmModule& m)
{
    m.patterns[0].cells[4][0].effect = GDM_PORTAMENTO_DOWN;
    m.patterns[0].cells[4][0].parameter = 0xE1;
}
void vibrato_without_depth(GdmModule& m)
{
    m.patterns[0].cells[4][0].effect = GDM_VIBRATO;
    m.patterns[0].cells[4][0].parameter = 0x40;
}
void slide_both_ways(GdmModule& m)
{
    m.patterns[0].cells[4][0].effect = GDM_VOLUME_SLIDE;
    m.patterns[0].cells[4][0].parameter = 0x21;
}
void fine_slide(GdmModule& m)
{
    m.patterns[0].cells[4][0].effect = GDM_VOLUME_SLIDE;
    m.patterns[0].cells[4][0].parameter = 0xF0;
}
// The pattern break at pattern 1, row 63 gets parameter 10h, which the case name reads as row 10.
void break_to_row(GdmModule& m) { m.patterns[1].cells[63][2].parameter = 0x10; }
// The module has orders 0 to 2, so order 3 lies past them.
void jump_past_orders(GdmModule& m) { m.patterns[1].cells[62][1].parameter = 3; }
void fine_porta_extended(GdmModule& m)
{
    m.patterns[0].cells[34][2].parameter = 0x13;
}
void cut_at_once(GdmModule& m) { m.patterns[0].cells[34][2].parameter = GDM_NOTE_CUT; }
void speed_zero(GdmModule& m) { m.patterns[1].cells[1][0].parameter = 0; }
void slow_bpm_effect(GdmModule& m) { m.patterns[1].cells[2][2].parameter = 31; }
// The set-pan cell at pattern 1, row 0, channel 1 gets parameter 01h in place of its GDM_PAN_TO
// value.
void surround_effect(GdmModule& m) { m.patterns[1].cells[0][1].parameter = 0x01; }
void internal_flag_effect(GdmModule& m) { m.patterns[1].cells[0][1].effect = 0x11; }
void set_volume_as_effect(GdmModule& m)
{
    m.patterns[0].cells[4][0].effect = 0x0C;
    m.patterns[0].cells[4][0].parameter = 0x20;
}
// Clears channel 2 in every pattern while its pan stays in channel_pans.
void last_channel_unused(GdmModule& m)
{
    for (GdmPattern& pattern : m.patterns) {
        for (auto& row : pattern.cells) row[2] = GdmCell();
    }
}

struct RejectCase {
    const char* name;
    void (*spoil)(GdmModule&);
    const char* message;  // a part of the error
};

// Messages number samples from 1 but patterns, rows and channels from 0. Spoiling samples[0]
// reports sample 1, while pattern 0, row 4, channel 0 is reported as row 4, channel 0.
const RejectCase REJECT_CASES[] = {
    {"title over 32 bytes", title_too_long, "title is 33 bytes"},
    {"title with a control byte", title_with_control_byte, "title has byte 09h at 3"},
    {"title ending in a space", title_with_trailing_space, "title ends in a space"},
    {"musician over 32 bytes", musician_too_long, "musician is 40 bytes"},
    {"no channels", no_channels, "0 channels"},
    {"33 channels", too_many_channels, "33 channels"},
    {"surround pan", surround_pan, "channel 1: pan 16"},
    {"0 ticks a row", zero_ticks, "0 ticks per row"},
    {"BPM 31", slow_bpm, "BPM 31"},
    {"no orders", no_orders, "0 orders"},
    {"257 orders", too_many_orders, "257 orders"},
    {"an order past the patterns", order_past_patterns, "order 1 plays pattern 2 of 2"},
    {"257 patterns", too_many_patterns, "257 patterns"},
    {"no samples", no_samples, "0 samples"},
    {"256 samples", too_many_samples, "256 samples"},
    {"loop start at the end", loop_past_data, "sample 1: loop start 48"},
    {"loop in an empty sample", loop_in_empty_sample, "sample 1: loop start 0"},
    {"sample volume 65", loud_sample, "sample 2: volume 65"},
    {"C4 rate 0", zero_rate, "sample 2: C4 rate 0"},
    {"sample name over 32 bytes", sample_name_too_long, "sample 2 name is 33 bytes"},
    {"a channel without a pan", channel_without_pan, "pattern 1, row 5, channel 3: channel"},
    {"note above B-7", note_above_range, "row 4, channel 0: note 97"},
    {"a sample the module lacks", missing_sample, "sample 3 of 2"},
    {"cell volume 65", loud_cell, "volume 65 above 64"},
    {"a parameter without an effect", parameter_alone, "parameter 20h without an effect"},
    {"portamento from memory", porta_from_memory, "effect 01h 00h"},
    {"extra-fine portamento", extra_fine_porta, "effect 02h E1h"},
    {"vibrato without depth", vibrato_without_depth, "effect 04h 40h"},
    {"volume slide both ways", slide_both_ways, "effect 0Ah 21h"},
    {"fine volume slide", fine_slide, "effect 0Ah F0h"},
    {"pattern break to row 10", break_to_row, "effect 0Dh 10h"},
    {"jump past the orders", jump_past_orders, "effect 0Bh 03h"},
    {"fine portamento as extended", fine_porta_extended, "effect 0Eh 13h"},
    {"note cut after 0 ticks", cut_at_once, "effect 0Eh C0h"},
    {"speed 0", speed_zero, "effect 0Fh 00h"},
    {"BPM effect 31", slow_bpm_effect, "effect 1Fh 1Fh"},
    {"surround", surround_effect, "effect 1Eh 01h"},
    {"internal flag", internal_flag_effect, "effect 11h"},
    {"set volume as an effect", set_volume_as_effect, "effect 0Ch"},
    {"a mapped channel no pattern uses", last_channel_unused, "channel 2 has a pan but no pattern"},
};

TEST(GdmWriter, RefusesWhatTheFormatCannotHold)
{
    for (const RejectCase& c : REJECT_CASES) {
        SCOPED_TRACE(c.name);
        GdmModule module = small_module();
        // Each case spoils a fresh module, so only one rule is broken at a time.
        c.spoil(module);
        // The output starts non-empty, so the check below shows a refusal clears it rather than
        // leaving the old contents.
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(gdm_encode(module, bytes, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << "error: " << error;
        EXPECT_TRUE(bytes.empty());
    }
}

// --- files ---

class GdmSave : public ::testing::Test {
protected:

    std::vector<std::uint8_t> read(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }
    // Counts every entry in the scratch folder, so a temporary or any other file left by gdm_save
    // pushes the count above what the test expects.
    std::size_t files_in_folder()
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                      std::filesystem::directory_iterator()));
    }

    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path;
};

TEST_F(GdmSave, WritesTheEncodedBytesAndNothingElse)
{
    const std::filesystem::path path = folder / "song.gdm";
    {
        // An older file stands at the path first, so passing shows it was replaced, and the count
        // of one shows nothing was left beside it.
        std::ofstream old(path, std::ios::binary);
        old << "an older song";
    }
    std::string error;
    ASSERT_TRUE(gdm_save(small_module(), path, error)) << error;
    EXPECT_EQ(read(path), encode(small_module()));
    EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(GdmSave, ARefusedModuleLeavesTheEarlierFileWhole)
{
    const std::filesystem::path path = folder / "song.gdm";
    {
        std::ofstream old(path, std::ios::binary);
        old << "an older song";
    }
    GdmModule module = small_module();
    module.title = std::string(33, 'x');
    std::string error;
    EXPECT_FALSE(gdm_save(module, path, error));
    // gdm_save puts the path in front of gdm_encode's message.
    EXPECT_NE(error.find(path.string() + ": title is 33 bytes"), std::string::npos) << error;
    const std::vector<std::uint8_t> kept = read(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older song");
    EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(GdmSave, AFolderThatIsMissingIsNamedInTheError)
{
    const std::filesystem::path path = folder / "missing" / "song.gdm";
    std::string error;
    EXPECT_FALSE(gdm_save(small_module(), path, error));
    EXPECT_NE(error.find("cannot write " + path.string() + ": No such file or directory"),
              std::string::npos) << error;
    // Neither the missing folder nor any file is created, so the scratch folder stays empty.
    EXPECT_EQ(files_in_folder(), 0u);
}

}  // namespace
