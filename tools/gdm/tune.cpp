// tune.cpp - "Lumacor": a minute of A minor at 128 beats a minute, eight channels.
//
// Eight patterns of four bars, one chord a bar, played once each and then from the top:
//   0:00 theme       Am F C G   the whole band from the first beat, crash
//   0:07 answer      Am F C G
//   0:15 bridge      Dm Am F E  syncopated bass, crash, snare fill
//   0:22 theme       Am F C G   lead in harmony, crash
//   0:30 breakdown   Am F C G   no kick or snare, held bass, soft lead, crash
//   0:37 build       Dm Am F E  kick back, snare roll
//   0:45 theme       Am F C G   lead in harmony, crash
//   0:52 finale      Am F G E   the answer again, turning to E to lead back to the top
// Four rows make a beat: with 6 ticks a row at 128 BPM a row lasts 117.1875 ms and the whole
// tune exactly 60 s.
#include "gdm/tune.h"

#include "gdm/instruments.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// --- instruments, channels, mix ---

enum Instrument : std::uint8_t {
    KICK = 1,
    SNARE,
    CLOSED_HAT,
    OPEN_HAT,
    CRASH,
    BASS,
    CHIP,
    LEAD,
    PAD_MINOR,
    PAD_MAJOR,
};

enum Channel {
    KICK_CHANNEL,
    SNARE_CHANNEL,
    HAT_CHANNEL,
    BASS_CHANNEL,
    CHIP_CHANNEL,
    LEAD_CHANNEL,
    ECHO_CHANNEL,  // the lead three rows later, or a harmony under it
    PAD_CHANNEL,
    CHANNELS,
};

// 0 left .. 15 right: the drums and bass near the middle, the rest spread out.
constexpr std::uint8_t CHANNEL_PANS[CHANNELS] = {8, 7, 10, 8, 4, 9, 12, 6};

constexpr std::uint8_t TICKS_PER_ROW = 6;
constexpr std::uint8_t BPM = 128;
constexpr int ROWS_PER_BEAT = 4;
constexpr int ROWS_PER_BAR = 16;
constexpr int BARS = GDM_ROWS / ROWS_PER_BAR;
constexpr int ECHO_ROWS = 3;  // a dotted eighth

// Volumes, 0..64. Eight channels at once stay clear of clipping in both players.
constexpr std::uint8_t KICK_VOLUME = 58;
constexpr std::uint8_t PICKUP_KICK_VOLUME = 40;
constexpr std::uint8_t SNARE_VOLUME = 58;
constexpr std::uint8_t CRASH_VOLUME = 30;
constexpr std::uint8_t OPEN_HAT_VOLUME = 22;
constexpr std::uint8_t HAT_ON_BEAT_VOLUME = 18;
constexpr std::uint8_t HAT_OFF_BEAT_VOLUME = 12;
constexpr std::uint8_t BASS_LOW_VOLUME = 42;
constexpr std::uint8_t BASS_HIGH_VOLUME = 34;
constexpr std::uint8_t CHIP_VOLUME = 26;
constexpr std::uint8_t LEAD_VOLUME = 44;
constexpr std::uint8_t SOFT_LEAD_VOLUME = 34;
constexpr std::uint8_t ECHO_VOLUME = 16;
constexpr std::uint8_t HARMONY_VOLUME = 26;
constexpr std::uint8_t PAD_VOLUME = 22;

constexpr std::uint8_t LEAD_VIBRATO = 0x63;    // speed 6, depth 3: a slow, narrow wobble
constexpr std::uint8_t RELEASE_SLIDE = 0x0E;   // down 14 a tick: gone within the row
constexpr std::uint8_t PAD_FADE_SLIDE = 0x03;  // 22 down to 7 over the last row of a bar
constexpr int VIBRATO_AFTER_ROWS = 2;          // a held note starts to sing after this long

// --- harmony ---

struct Chord {
    int root;  // semitone, C = 0
    bool minor;
};

constexpr int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9;
constexpr Chord A_MINOR = {A, true};
constexpr Chord D_MINOR = {D, true};
constexpr Chord C_MAJOR = {C, false};
constexpr Chord E_MAJOR = {E, false};
constexpr Chord F_MAJOR = {F, false};
constexpr Chord G_MAJOR = {G, false};

constexpr int A_MINOR_SCALE[] = {A, 11, C, D, E, F, G};

static int third_of(const Chord& chord)
{
    return (chord.root + (chord.minor ? 3 : 4)) % 12;
}

static bool in_chord(int pitch_class, const Chord& chord)
{
    return pitch_class == chord.root || pitch_class == third_of(chord) ||
           pitch_class == (chord.root + 7) % 12;
}

// The note a harmony part sings under `note`: the nearest tone of the chord at least a minor
// third down, or for a passing note, a third down the A minor scale.
static std::uint8_t harmony_below(std::uint8_t note, const Chord& chord)
{
    const int pitch_class = (note - 1) % 12;
    if (in_chord(pitch_class, chord)) {
        for (int down = 3; down <= 12; ++down) {
            if (in_chord((pitch_class - down + 24) % 12, chord)) {
                return static_cast<std::uint8_t>(note - down);
            }
        }
    }
    // A raised seventh (G#) counts as the scale's G.
    int degree = 0;
    for (int i = 0; i < 7; ++i) {
        if (A_MINOR_SCALE[i] == pitch_class || (A_MINOR_SCALE[i] + 1) % 12 == pitch_class) {
            degree = i;
        }
    }
    const int target = A_MINOR_SCALE[(degree + 5) % 7];
    const int down = (pitch_class - target + 12) % 12;
    return static_cast<std::uint8_t>(note - down);
}

// --- the score ---

enum Drums { FULL_DRUMS, BREAKDOWN_DRUMS, BUILD_DRUMS };
enum Fill { NO_FILL, SNARE_FILL, SNARE_ROLL };
enum BassLine { BOUNCING_BASS, SYNCOPATED_BASS, HELD_BASS };
enum SecondVoice { ECHO, HARMONY };

struct Section {
    Chord chords[BARS];
    const char* melody;  // the lead, one token a row: a note (A4, G#5), "." holds, "-" ends
    Drums drums;
    Fill fill;
    BassLine bass;
    SecondVoice second_voice;
    bool crash;  // on the first beat
    bool soft;   // the lead held back
};

constexpr const char* THEME =
    "A4 .  C5 .  E5 .  .  D5 E5 .  .  .  G5 .  E5 . |"
    "F5 .  .  .  .  .  E5 .  C5 .  .  .  A4 .  .  . |"
    "G4 .  C5 .  E5 .  .  D5 E5 .  .  .  G5 .  C6 . |"
    "B5 .  .  .  .  .  A5 .  G5 .  .  .  D5 .  .  .";
constexpr const char* ANSWER =
    "C6 .  .  .  B5 .  A5 .  .  .  E5 .  A5 .  B5 . |"
    "C6 .  .  .  A5 .  F5 .  .  .  A5 .  G5 .  F5 . |"
    "E5 .  .  .  G5 .  C6 .  .  .  G5 .  E5 .  C5 . |"
    "D5 .  .  .  .  .  .  .  B4 .  .  .  D5 .  G5 .";
constexpr const char* BRIDGE =
    "A5 .  .  A5 .  .  F5 .  D5 .  F5 .  A5 .  D6 . |"
    "C6 .  .  .  .  .  B5 .  A5 .  .  .  E5 .  .  . |"
    "F5 .  .  F5 .  .  A5 .  C6 .  .  .  A5 .  C6 . |"
    "B5 .  .  .  .  .  G#5 . E5 .  .  .  D5 .  B4 .";
constexpr const char* CALM =
    "E5 .  .  .  .  .  .  .  .  .  .  .  C5 .  D5 . |"
    "C5 .  .  .  .  .  .  .  A4 .  .  .  .  .  .  . |"
    "G4 .  .  .  .  .  .  .  C5 .  .  .  E5 .  .  . |"
    "D5 .  .  .  .  .  .  .  .  .  .  .  -  .  .  .";
constexpr const char* FINALE =
    "C6 .  .  .  B5 .  A5 .  .  .  E5 .  A5 .  B5 . |"
    "C6 .  .  .  A5 .  F5 .  .  .  A5 .  G5 .  F5 . |"
    "G5 .  .  .  B5 .  D6 .  .  .  B5 .  G5 .  F5 . |"
    "E5 .  .  .  .  .  .  .  D5 .  .  .  B4 .  G#4 .";

constexpr Section SECTIONS[] = {
    {{A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR}, THEME, FULL_DRUMS, NO_FILL, BOUNCING_BASS, ECHO,
     true, false},
    {{A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR}, ANSWER, FULL_DRUMS, NO_FILL, BOUNCING_BASS, ECHO,
     false, false},
    {{D_MINOR, A_MINOR, F_MAJOR, E_MAJOR}, BRIDGE, FULL_DRUMS, SNARE_FILL, SYNCOPATED_BASS, ECHO,
     true, false},
    {{A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR}, THEME, FULL_DRUMS, NO_FILL, BOUNCING_BASS, HARMONY,
     true, false},
    {{A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR}, CALM, BREAKDOWN_DRUMS, NO_FILL, HELD_BASS, ECHO,
     true, true},
    {{D_MINOR, A_MINOR, F_MAJOR, E_MAJOR}, BRIDGE, BUILD_DRUMS, SNARE_ROLL, SYNCOPATED_BASS, ECHO,
     false, false},
    {{A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR}, THEME, FULL_DRUMS, NO_FILL, BOUNCING_BASS, HARMONY,
     true, false},
    {{A_MINOR, F_MAJOR, G_MAJOR, E_MAJOR}, FINALE, FULL_DRUMS, SNARE_FILL, BOUNCING_BASS, ECHO,
     false, false},
};
constexpr int SECTION_COUNT = static_cast<int>(std::size(SECTIONS));
static_assert(SECTION_COUNT * GDM_ROWS * TICKS_PER_ROW * 2.5 / BPM == TUNE_SECONDS,
              "a tick lasts 2.5 / BPM seconds");

// Syncopated parts strike on 3 + 3 + 2 sixteenths, twice a bar.
constexpr int OFF_GRID_ROWS[] = {0, 3, 6, 8, 11, 14};

// --- reading melodies ---

constexpr std::uint8_t HOLD = 0;
constexpr std::uint8_t RELEASE = 255;

// "A4", "C#5": scientific pitch, so C4 is middle C and the tracker's C-4.
static bool parse_note(const std::string& token, std::uint8_t& note)
{
    constexpr int LETTER_SEMITONES[] = {A, 11, C, D, E, F, G};  // A .. G
    if (token.size() < 2 || token.size() > 3 || token[0] < 'A' || token[0] > 'G') return false;
    int semitone = LETTER_SEMITONES[token[0] - 'A'];
    std::size_t at = 1;
    if (token[at] == '#') {
        ++semitone;
        ++at;
    }
    if (at + 1 != token.size() || !std::isdigit(static_cast<unsigned char>(token[at]))) {
        return false;
    }
    const int octave = token[at] - '0';
    if (octave >= GDM_OCTAVES || semitone > 11) return false;
    note = gdm_note(octave, semitone);
    return true;
}

// Appends one entry a row: a note, HOLD or RELEASE.
static bool parse_melody(const char* text, std::vector<std::uint8_t>& rows, std::string& error)
{
    const std::size_t first = rows.size();
    std::string token;
    for (const char* at = text;; ++at) {
        if (*at != '\0' && *at != ' ' && *at != '|') {
            token += *at;
            continue;
        }
        if (!token.empty()) {
            std::uint8_t note = HOLD;
            if (token == "-") {
                note = RELEASE;
            } else if (token != "." && !parse_note(token, note)) {
                error = "melody token \"" + token + "\" is not a note, \".\" or \"-\"";
                return false;
            }
            rows.push_back(note);
            token.clear();
        }
        if (*at == '\0') break;
    }
    if (rows.size() - first != GDM_ROWS) {
        error = "a melody has " + std::to_string(rows.size() - first) + " rows, not 64";
        return false;
    }
    return true;
}

// --- writing the parts ---

static GdmCell& cell_at(GdmPattern& pattern, int row, Channel channel)
{
    return pattern.cells[row][channel];
}

static void strike(GdmPattern& pattern, int row, Channel channel, std::uint8_t note,
                   Instrument instrument, std::uint8_t volume)
{
    GdmCell& cell = cell_at(pattern, row, channel);
    cell.note = note;
    cell.sample = instrument;
    cell.volume = volume;
}

constexpr std::uint8_t C4 = gdm_note(4, C);

static void write_drums(GdmPattern& pattern, const Section& section)
{
    for (int row = 0; row < GDM_ROWS; ++row) {
        const int bar = row / ROWS_PER_BAR;
        const int step = row % ROWS_PER_BAR;
        const bool on_beat = step % ROWS_PER_BEAT == 0;
        const bool last_bar = bar == BARS - 1;

        // Kick on every beat but in the breakdown, with a pickup before the next phrase.
        if (section.drums != BREAKDOWN_DRUMS) {
            if (on_beat) strike(pattern, row, KICK_CHANNEL, C4, KICK, KICK_VOLUME);
            if (section.fill == NO_FILL && last_bar && step == 14) {
                strike(pattern, row, KICK_CHANNEL, C4, KICK, PICKUP_KICK_VOLUME);
            }
        }

        // Snare on two and four; the fills and the roll take the end of the section.
        if (section.drums == FULL_DRUMS && (step == 4 || step == 12)) {
            strike(pattern, row, SNARE_CHANNEL, C4, SNARE, SNARE_VOLUME);
        }
        if (section.fill == SNARE_FILL && last_bar && (step == 10 || step >= 13)) {
            const std::uint8_t volume = static_cast<std::uint8_t>(24 + 4 * (step - 10));
            strike(pattern, row, SNARE_CHANNEL, C4, SNARE, volume);
        }
        if (section.fill == SNARE_ROLL && bar >= 2) {
            const bool sixteenths = last_bar;
            if (sixteenths || step % 2 == 0) {
                const int rise = (row - 2 * ROWS_PER_BAR) * 26 / (2 * ROWS_PER_BAR);
                strike(pattern, row, SNARE_CHANNEL, C4, SNARE,
                       static_cast<std::uint8_t>(20 + rise));
            }
        }

        // Hats: sixteenths with an open hat on the off-beat, only the off-beats in the
        // breakdown; a crash takes the place of the first.
        if (row == 0 && section.crash) {
            strike(pattern, row, HAT_CHANNEL, C4, CRASH, CRASH_VOLUME);
        } else if (section.drums == BREAKDOWN_DRUMS) {
            if (step % ROWS_PER_BEAT == 2) {
                strike(pattern, row, HAT_CHANNEL, C4, CLOSED_HAT, HAT_ON_BEAT_VOLUME);
            }
        } else if (step % ROWS_PER_BEAT == 2) {
            strike(pattern, row, HAT_CHANNEL, C4, OPEN_HAT, OPEN_HAT_VOLUME);
        } else if (section.drums == BUILD_DRUMS && bar < 2 && step % 2 == 1) {
            // Room before the roll: eighths only.
        } else {
            strike(pattern, row, HAT_CHANNEL, C4, CLOSED_HAT,
                   on_beat ? HAT_ON_BEAT_VOLUME : HAT_OFF_BEAT_VOLUME);
        }
    }
}

// The bass keeps to F1 .. E2, the chip chords to F4 .. E5, the pad roots to E3 .. D#4.
static std::uint8_t chord_note(const Chord& chord, int lowest_semitone, int octave)
{
    return gdm_note(chord.root >= lowest_semitone ? octave : octave + 1, chord.root);
}

static void write_bass(GdmPattern& pattern, const Section& section)
{
    for (int bar = 0; bar < BARS; ++bar) {
        const std::uint8_t low = chord_note(section.chords[bar], F, 1);
        const std::uint8_t high = static_cast<std::uint8_t>(low + 12);
        const int first = bar * ROWS_PER_BAR;
        switch (section.bass) {
        case BOUNCING_BASS:
            for (int step = 0; step < ROWS_PER_BAR; step += 2) {
                const bool up = step % ROWS_PER_BEAT == 2;
                strike(pattern, first + step, BASS_CHANNEL, up ? high : low, BASS,
                       up ? BASS_HIGH_VOLUME : BASS_LOW_VOLUME);
            }
            break;
        case SYNCOPATED_BASS:
            for (int step : OFF_GRID_ROWS) {
                const bool up = step == 14;
                strike(pattern, first + step, BASS_CHANNEL, up ? high : low, BASS,
                       up ? BASS_HIGH_VOLUME : BASS_LOW_VOLUME);
            }
            break;
        case HELD_BASS:
            strike(pattern, first, BASS_CHANNEL, low, BASS, BASS_LOW_VOLUME);
            strike(pattern, first + 10, BASS_CHANNEL, low, BASS, BASS_HIGH_VOLUME);
            break;
        }
    }
}

static void write_chords(GdmPattern& pattern, const Section& section)
{
    for (int bar = 0; bar < BARS; ++bar) {
        const Chord& chord = section.chords[bar];
        const int first = bar * ROWS_PER_BAR;

        // The chip plays the chord as a fast arpeggio, struck off the grid.
        const std::uint8_t arpeggio = chord.minor ? 0x37 : 0x47;
        for (int step = 0; step < ROWS_PER_BAR; ++step) {
            GdmCell& cell = cell_at(pattern, first + step, CHIP_CHANNEL);
            cell.effect = GDM_ARPEGGIO;
            cell.parameter = arpeggio;
        }
        if (section.drums == BREAKDOWN_DRUMS) {
            strike(pattern, first, CHIP_CHANNEL, chord_note(chord, F, 4), CHIP, CHIP_VOLUME - 4);
            strike(pattern, first + 8, CHIP_CHANNEL, chord_note(chord, F, 4), CHIP,
                   CHIP_VOLUME - 8);
        } else {
            for (int step : OFF_GRID_ROWS) {
                const std::uint8_t accent = step % ROWS_PER_BEAT == 0 ? 0 : 4;
                strike(pattern, first + step, CHIP_CHANNEL, chord_note(chord, F, 4), CHIP,
                       static_cast<std::uint8_t>(CHIP_VOLUME - accent));
            }
        }

        // The pad holds the chord through the bar and fades over its last row.
        strike(pattern, first, PAD_CHANNEL, chord_note(chord, E, 3),
               chord.minor ? PAD_MINOR : PAD_MAJOR, PAD_VOLUME);
        GdmCell& fade = cell_at(pattern, first + ROWS_PER_BAR - 1, PAD_CHANNEL);
        fade.effect = GDM_VOLUME_SLIDE;
        fade.parameter = PAD_FADE_SLIDE;
    }
}

// The lead over the whole tune, one cell a row, from the melody rows of every section.
static std::vector<GdmCell> write_lead(const std::vector<std::uint8_t>& rows)
{
    std::vector<GdmCell> lead(rows.size());
    int held = -1;  // rows since the sounding note began; -1 when silent
    for (std::size_t row = 0; row < rows.size(); ++row) {
        GdmCell& cell = lead[row];
        const bool soft = SECTIONS[row / GDM_ROWS].soft;
        if (rows[row] == RELEASE) {
            cell.effect = GDM_VOLUME_SLIDE;
            cell.parameter = RELEASE_SLIDE;
            held = -1;
        } else if (rows[row] != HOLD) {
            cell.note = rows[row];
            cell.sample = LEAD;
            cell.volume = soft ? SOFT_LEAD_VOLUME : LEAD_VOLUME;
            held = 0;
        } else if (held >= 0 && ++held >= VIBRATO_AFTER_ROWS) {
            cell.effect = GDM_VIBRATO;
            cell.parameter = LEAD_VIBRATO;
        }
    }
    return lead;
}

static void write_second_voice(GdmPattern& pattern, const Section& section,
                               const std::vector<GdmCell>& lead, int first_row)
{
    const int total = static_cast<int>(lead.size());
    for (int row = 0; row < GDM_ROWS; ++row) {
        GdmCell& cell = cell_at(pattern, row, ECHO_CHANNEL);
        if (section.second_voice == ECHO) {
            // Three rows behind, across the section's start too: the tune loops.
            cell = lead[(first_row + row - ECHO_ROWS + total) % total];
            if (cell.volume != GDM_NO_VOLUME) cell.volume = ECHO_VOLUME;
        } else {
            cell = lead[first_row + row];
            if (cell.note != GDM_NO_NOTE) {
                cell.note = harmony_below(cell.note, section.chords[row / ROWS_PER_BAR]);
                cell.volume = HARMONY_VOLUME;
            }
        }
    }
}

static std::vector<GdmSample> make_instruments()
{
    std::vector<GdmSample> samples;
    samples.push_back(make_kick());
    samples.push_back(make_snare());
    samples.push_back(make_closed_hat());
    samples.push_back(make_open_hat());
    samples.push_back(make_crash());
    samples.push_back(make_bass());
    samples.push_back(make_chip());
    samples.push_back(make_lead());
    samples.push_back(make_pad(true));
    samples.push_back(make_pad(false));
    return samples;
}

bool compose_tune(GdmModule& module, std::string& error)
{
    module = GdmModule();
    module.title = "Lumacor";
    module.musician = "Quillion";
    module.channel_pans.assign(CHANNEL_PANS, CHANNEL_PANS + CHANNELS);
    module.ticks_per_row = TICKS_PER_ROW;
    module.bpm = BPM;
    module.samples = make_instruments();

    std::vector<std::uint8_t> melody;
    for (const Section& section : SECTIONS) {
        if (!parse_melody(section.melody, melody, error)) return false;
    }
    const std::vector<GdmCell> lead = write_lead(melody);

    module.patterns.resize(SECTION_COUNT);
    for (int s = 0; s < SECTION_COUNT; ++s) {
        GdmPattern& pattern = module.patterns[s];
        const Section& section = SECTIONS[s];
        write_drums(pattern, section);
        write_bass(pattern, section);
        write_chords(pattern, section);
        for (int row = 0; row < GDM_ROWS; ++row) {
            pattern.cells[row][LEAD_CHANNEL] = lead[s * GDM_ROWS + row];
        }
        write_second_voice(pattern, section, lead, s * GDM_ROWS);
        module.orders.push_back(static_cast<std::uint8_t>(s));
    }
    return true;
}

bool write_tune(const std::filesystem::path& folder)
{
    GdmModule module;
    std::string error;
    if (!compose_tune(module, error) || !gdm_save(module, folder / TUNE_FILE, error)) {
        std::fprintf(stderr, "tavrel-assets: %s\n", error.c_str());
        return false;
    }
    return true;
}
