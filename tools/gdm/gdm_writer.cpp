// gdm_writer.cpp - GDM modules as bytes: checks everything first, then lays the file out.
#include "gdm/gdm_writer.h"

#include "file/output_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

constexpr std::size_t HEADER_BYTES = 157;
constexpr std::size_t SAMPLE_HEADER_BYTES = 62;
constexpr std::uint8_t MASTER_VOLUME = 64;
constexpr std::uint16_t ORIGIN_S3M = 3;  // S3M rules: C4 rates in Hz, volume column
constexpr std::uint8_t TRACKER_VERSION_MAJOR = 1;
constexpr std::uint8_t TRACKER_VERSION_MINOR = 0;

constexpr std::uint8_t CELL_NOTE_AND_SAMPLE = 0x20;
constexpr std::uint8_t CELL_EFFECTS = 0x40;
constexpr std::uint8_t EFFECT_FOLLOWS = 0x20;
constexpr int EFFECT_SLOT_SHIFT = 6;
constexpr std::uint8_t EFFECT_SET_VOLUME = 0x0C;  // written from the cell's volume, slot 0

constexpr std::uint8_t SAMPLE_LOOPED = 0x01;
constexpr std::uint8_t SAMPLE_USE_VOLUME = 0x04;
constexpr std::uint8_t SAMPLE_NO_PAN = 255;

constexpr std::uint8_t HIGHEST_PORTAMENTO = 0xDF;  // above, the players slide differently
constexpr std::uint8_t LOWEST_BPM = 32;

// --- checks ---

static void set_error(std::string& error, const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    error = text;
}

// libxmp turns control bytes into spaces and cuts trailing spaces, so only text that
// survives both unchanged is written.
static bool check_text(const char* what, const std::string& text, std::string& error)
{
    if (text.size() > GDM_TEXT_BYTES) {
        set_error(error, "%s is %zu bytes; the format holds at most %zu", what, text.size(),
                  GDM_TEXT_BYTES);
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte > 0x7E) {
            set_error(error, "%s has byte %02Xh at %zu; only printable ASCII is written", what,
                      byte, i);
            return false;
        }
    }
    if (!text.empty() && text.back() == ' ') {
        set_error(error, "%s ends in a space, which the players cut", what);
        return false;
    }
    return true;
}

// Why the players would read this effect differently, or nullptr when they agree.
static const char* effect_problem(std::uint8_t effect, std::uint8_t parameter,
                                  std::size_t order_count)
{
    const int high = parameter >> 4;
    const int low = parameter & 0x0F;
    switch (effect) {
    case GDM_PORTAMENTO_UP:
    case GDM_PORTAMENTO_DOWN:
        return parameter >= 1 && parameter <= HIGHEST_PORTAMENTO ? nullptr
                                                                 : "portamento needs 01..DF";
    case GDM_TONE_PORTAMENTO:
        return parameter != 0 ? nullptr : "tone portamento needs a speed";
    case GDM_VIBRATO:
        return high != 0 && low != 0 ? nullptr : "vibrato needs a speed and a depth";
    case GDM_SAMPLE_OFFSET:
        return parameter != 0 ? nullptr : "sample offset needs an offset";
    case GDM_VOLUME_SLIDE:
        if ((high == 0) == (low == 0)) return "volume slide needs exactly one of x0 and 0y";
        return high != 0x0F && low != 0x0F ? nullptr : "volume slide steps are 1..E";
    case GDM_JUMP_TO_ORDER:
        return parameter < order_count ? nullptr : "jump to an order the module lacks";
    case GDM_PATTERN_BREAK:
        return parameter == 0 ? nullptr : "pattern break only to row 0";
    case GDM_EXTENDED:
        if (high != (GDM_NOTE_CUT >> 4) && high != (GDM_NOTE_DELAY >> 4)) {
            return "only note cut (Cy) and note delay (Dy) among extended effects";
        }
        return low != 0 ? nullptr : "note cut and delay need 1..F ticks";
    case GDM_SET_SPEED:
        return parameter != 0 ? nullptr : "speed 0";
    case GDM_ARPEGGIO:
        return parameter != 0 ? nullptr : "arpeggio needs an interval";
    case GDM_SET_PAN:
        return high == (GDM_PAN_TO >> 4) ? nullptr : "pan needs 80..8F";
    case GDM_SET_BPM:
        return parameter >= LOWEST_BPM ? nullptr : "BPM below 32";
    default:
        return "not an effect both players read alike";
    }
}

static bool cell_is_empty(const GdmCell& cell)
{
    return cell.note == GDM_NO_NOTE && cell.sample == 0 && cell.volume == GDM_NO_VOLUME &&
           cell.effect == GDM_NO_EFFECT && cell.parameter == 0;
}

static bool check_cell(const GdmModule& module, const GdmCell& cell, int channel,
                       std::string& reason)
{
    char text[160];
    text[0] = '\0';
    if (channel >= static_cast<int>(module.channel_pans.size())) {
        std::snprintf(text, sizeof text, "channel beyond the %zu with a pan",
                      module.channel_pans.size());
    } else if (cell.note > gdm_note(GDM_OCTAVES - 1, 11)) {
        std::snprintf(text, sizeof text, "note %u is above B-7", cell.note);
    } else if (cell.sample > module.samples.size()) {
        std::snprintf(text, sizeof text, "sample %u of %zu", cell.sample, module.samples.size());
    } else if (cell.volume != GDM_NO_VOLUME && cell.volume > GDM_MAX_VOLUME) {
        std::snprintf(text, sizeof text, "volume %u above 64", cell.volume);
    } else if (cell.effect == GDM_NO_EFFECT && cell.parameter != 0) {
        std::snprintf(text, sizeof text, "parameter %02Xh without an effect", cell.parameter);
    } else if (cell.effect != GDM_NO_EFFECT) {
        const char* problem = effect_problem(cell.effect, cell.parameter, module.orders.size());
        if (problem) {
            std::snprintf(text, sizeof text, "effect %02Xh %02Xh: %s", cell.effect,
                          cell.parameter, problem);
        }
    }
    reason = text;
    return reason.empty();
}

static bool check_sample(const GdmSample& sample, std::size_t number, std::string& error)
{
    std::string what = "sample " + std::to_string(number) + " name";
    if (!check_text(what.c_str(), sample.name, error)) return false;
    if (sample.looped && sample.loop_start >= sample.data.size()) {
        set_error(error, "sample %zu: loop start %u is not inside its %zu bytes", number,
                  sample.loop_start, sample.data.size());
        return false;
    }
    if (sample.volume > GDM_MAX_VOLUME) {
        set_error(error, "sample %zu: volume %u above 64", number, sample.volume);
        return false;
    }
    if (sample.c4_rate_hz == 0) {
        set_error(error, "sample %zu: C4 rate 0 Hz", number);
        return false;
    }
    return true;
}

static bool check_module(const GdmModule& module, std::string& error)
{
    if (!check_text("title", module.title, error)) return false;
    if (!check_text("musician", module.musician, error)) return false;

    const std::size_t channels = module.channel_pans.size();
    if (channels < 1 || channels > GDM_MAX_CHANNELS) {
        set_error(error, "%zu channels; the format holds 1 to %d", channels, GDM_MAX_CHANNELS);
        return false;
    }
    for (std::size_t channel = 0; channel < channels; ++channel) {
        if (module.channel_pans[channel] > GDM_MAX_PAN) {
            set_error(error, "channel %zu: pan %u above 15", channel,
                      module.channel_pans[channel]);
            return false;
        }
    }
    if (module.ticks_per_row == 0) {
        set_error(error, "0 ticks per row");
        return false;
    }
    if (module.bpm < LOWEST_BPM) {
        set_error(error, "BPM %u below 32", module.bpm);
        return false;
    }

    if (module.orders.empty() || module.orders.size() > GDM_MAX_ORDERS) {
        set_error(error, "%zu orders; the format holds 1 to %zu", module.orders.size(),
                  GDM_MAX_ORDERS);
        return false;
    }
    if (module.patterns.empty() || module.patterns.size() > GDM_MAX_PATTERNS) {
        set_error(error, "%zu patterns; the format holds 1 to %zu", module.patterns.size(),
                  GDM_MAX_PATTERNS);
        return false;
    }
    if (module.samples.empty() || module.samples.size() > GDM_MAX_SAMPLES) {
        set_error(error, "%zu samples; the players load 1 to %zu", module.samples.size(),
                  GDM_MAX_SAMPLES);
        return false;
    }
    for (std::size_t i = 0; i < module.orders.size(); ++i) {
        if (module.orders[i] >= module.patterns.size()) {
            set_error(error, "order %zu plays pattern %u of %zu", i, module.orders[i],
                      module.patterns.size());
            return false;
        }
    }
    for (std::size_t i = 0; i < module.samples.size(); ++i) {
        if (!check_sample(module.samples[i], i + 1, error)) return false;
    }

    bool last_channel_used = false;
    std::string reason;
    for (std::size_t p = 0; p < module.patterns.size(); ++p) {
        for (int row = 0; row < GDM_ROWS; ++row) {
            for (int channel = 0; channel < GDM_MAX_CHANNELS; ++channel) {
                const GdmCell& cell = module.patterns[p].cells[row][channel];
                if (cell_is_empty(cell)) continue;
                if (!check_cell(module, cell, channel, reason)) {
                    set_error(error, "pattern %zu, row %d, channel %d: %s", p, row, channel,
                              reason.c_str());
                    return false;
                }
                if (channel + 1 == static_cast<int>(channels)) last_channel_used = true;
            }
        }
    }
    // libxmp counts channels from the pattern data, libopenmpt from the pan map.
    if (!last_channel_used) {
        set_error(error, "channel %zu has a pan but no pattern uses it", channels - 1);
        return false;
    }
    return true;
}

// --- layout ---

static void put_u16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

static void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    put_u16(bytes, at, value & 0xFFFF);
    put_u16(bytes, at + 2, value >> 16);
}

static void put_text(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text)
{
    std::memcpy(bytes.data() + at, text.data(), text.size());  // the rest stays zero
}

// The note byte: octave in bits 4-6, semitone + 1 in bits 0-3.
static std::uint8_t note_byte(std::uint8_t note)
{
    const int octave = (note - 1) / 12;
    const int semitone = (note - 1) % 12;
    return static_cast<std::uint8_t>(octave << 4 | (semitone + 1));
}

static void append_cell(std::vector<std::uint8_t>& bytes, const GdmCell& cell, int channel)
{
    const bool has_note = cell.note != GDM_NO_NOTE || cell.sample != 0;
    const bool has_volume = cell.volume != GDM_NO_VOLUME;
    const bool has_effect = cell.effect != GDM_NO_EFFECT;
    std::uint8_t head = static_cast<std::uint8_t>(channel);
    if (has_note) head |= CELL_NOTE_AND_SAMPLE;
    if (has_volume || has_effect) head |= CELL_EFFECTS;
    bytes.push_back(head);
    if (has_note) {
        bytes.push_back(cell.note == GDM_NO_NOTE ? 0 : note_byte(cell.note));
        bytes.push_back(cell.sample);
    }
    // The volume goes in slot 0, where 2GDM puts it; the effect in the next slot.
    int slot = 0;
    if (has_volume) {
        bytes.push_back(static_cast<std::uint8_t>(EFFECT_SET_VOLUME |
                                                  (has_effect ? EFFECT_FOLLOWS : 0)));
        bytes.push_back(cell.volume);
        slot = 1;
    }
    if (has_effect) {
        bytes.push_back(static_cast<std::uint8_t>(cell.effect | slot << EFFECT_SLOT_SHIFT));
        bytes.push_back(cell.parameter);
    }
}

static void append_pattern(std::vector<std::uint8_t>& bytes, const GdmPattern& pattern,
                           int channels)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + 2);  // the length, which counts itself
    for (int row = 0; row < GDM_ROWS; ++row) {
        for (int channel = 0; channel < channels; ++channel) {
            const GdmCell& cell = pattern.cells[row][channel];
            if (!cell_is_empty(cell)) append_cell(bytes, cell, channel);
        }
        bytes.push_back(0);
    }
    // At most 64 x (32 x 7 + 1) bytes: always fits the 16-bit length.
    put_u16(bytes, start, static_cast<std::uint32_t>(bytes.size() - start));
}

static void lay_out(const GdmModule& module, std::vector<std::uint8_t>& bytes)
{
    const int channels = static_cast<int>(module.channel_pans.size());
    bytes.assign(HEADER_BYTES, 0);
    const std::uint8_t magic[] = {'G', 'D', 'M', 0xFE};
    std::memcpy(bytes.data(), magic, sizeof magic);
    put_text(bytes, 4, module.title);
    put_text(bytes, 36, module.musician);
    const std::uint8_t dos_end[] = {0x0D, 0x0A, 0x1A, 'G', 'M', 'F', 'S', 1, 0};
    std::memcpy(bytes.data() + 68, dos_end, sizeof dos_end);
    bytes[79] = TRACKER_VERSION_MAJOR;
    bytes[80] = TRACKER_VERSION_MINOR;
    for (int channel = 0; channel < GDM_MAX_CHANNELS; ++channel) {
        bytes[81 + channel] = channel < channels ? module.channel_pans[channel]
                                                 : GDM_CHANNEL_NOT_USED;
    }
    bytes[113] = MASTER_VOLUME;
    bytes[114] = module.ticks_per_row;
    bytes[115] = module.bpm;
    put_u16(bytes, 116, ORIGIN_S3M);

    put_u32(bytes, 118, static_cast<std::uint32_t>(bytes.size()));
    bytes[122] = static_cast<std::uint8_t>(module.orders.size() - 1);
    bytes.insert(bytes.end(), module.orders.begin(), module.orders.end());

    put_u32(bytes, 128, static_cast<std::uint32_t>(bytes.size()));
    bytes[136] = static_cast<std::uint8_t>(module.samples.size() - 1);
    for (const GdmSample& sample : module.samples) {
        const std::size_t at = bytes.size();
        bytes.resize(at + SAMPLE_HEADER_BYTES, 0);
        const std::uint32_t length = static_cast<std::uint32_t>(sample.data.size());
        put_text(bytes, at, sample.name);
        put_u32(bytes, at + 45, length);
        // libxmp takes the loop end as exclusive, libopenmpt takes one off: length + 1 is
        // the end of the data for both.
        put_u32(bytes, at + 49, sample.looped ? sample.loop_start : 0);
        put_u32(bytes, at + 53, sample.looped ? length + 1 : 0);
        bytes[at + 57] = SAMPLE_USE_VOLUME | (sample.looped ? SAMPLE_LOOPED : 0);
        put_u16(bytes, at + 58, sample.c4_rate_hz);
        bytes[at + 60] = sample.volume;
        bytes[at + 61] = SAMPLE_NO_PAN;
    }

    put_u32(bytes, 123, static_cast<std::uint32_t>(bytes.size()));
    bytes[127] = static_cast<std::uint8_t>(module.patterns.size() - 1);
    for (const GdmPattern& pattern : module.patterns) append_pattern(bytes, pattern, channels);

    put_u32(bytes, 132, static_cast<std::uint32_t>(bytes.size()));
    for (const GdmSample& sample : module.samples) {
        for (std::int8_t value : sample.data) {
            bytes.push_back(static_cast<std::uint8_t>(value + 128));  // stored unsigned
        }
    }
}

bool gdm_encode(const GdmModule& module, std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    if (!check_module(module, error)) return false;

    // Offsets are 32-bit; everything before the sample data is small.
    std::uint64_t sample_bytes = 0;
    for (const GdmSample& sample : module.samples) sample_bytes += sample.data.size();
    if (sample_bytes > 0xF0000000u) {
        set_error(error, "%llu bytes of sample data; the format's offsets are 32-bit",
                  static_cast<unsigned long long>(sample_bytes));
        return false;
    }
    lay_out(module, bytes);
    return true;
}

// --- files ---

bool gdm_save(const GdmModule& module, const std::filesystem::path& path, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!gdm_encode(module, bytes, reason)) {
        set_error(error, "%s: %s", path.c_str(), reason.c_str());
        return false;
    }
    return output_file_write(path, bytes.data(), bytes.size(), true, &error);
}
