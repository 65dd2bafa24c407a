// key_script.cpp - parsing and delivering the --keys script.
#include "host/key_script.h"

#include <algorithm>
#include <cctype>
#include <utility>

struct ScriptKey {
    const char* name;
    std::uint8_t make_code;
};

// The main-block keys: the arrows are the numeric keypad's, as an XT keyboard sends them.
constexpr ScriptKey SCRIPT_KEYS[] = {
    {"esc", 0x01},   {"enter", 0x1C}, {"space", 0x39}, {"tab", 0x0F},  {"ctrl", 0x1D},
    {"alt", 0x38},   {"up", 0x48},    {"down", 0x50},  {"left", 0x4B}, {"right", 0x4D},
};
// Set on a make code to form the release code; host_key_script_deliver clears it again to find
// which held key a code belongs to.
constexpr std::uint8_t BREAK_BIT = 0x80;
constexpr int MAX_WHOLE_SECOND_DIGITS = 9;  // up to 31 years: far past any show, and no overflow
// A whole second is this many decimal digits of nanoseconds: fraction digits past it are ignored,
// and shorter fractions are scaled up to it.
constexpr int NANOSECOND_DIGITS = 9;

// Strips whitespace at both ends. An all-space text yields an empty string, which
// host_parse_seconds, find_key and the empty-item check each reject.
static std::string trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// The cast to unsigned char keeps tolower defined for bytes above 127.
static std::string lower_case(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool host_parse_seconds(const std::string& text, std::int64_t* time_ns)
{
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int whole_digits = 0;
    int fraction_digits = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Nine digits at most keeps whole * 1000000000 below 10^18, well inside int64_t.
        if (++whole_digits > MAX_WHOLE_SECOND_DIGITS) return false;
        whole = whole * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            // Digits past the ninth are still consumed, so the text stays valid, but they no
            // longer change the value: "0.1234567899" gives 123456789 ns.
            if (fraction_digits < NANOSECOND_DIGITS) {
                fraction = fraction * 10 + (text[i] - '0');
                ++fraction_digits;
            }
        }
        if (whole_digits == 0 && fraction_digits == 0) return false;
    }
    // Anything left over (a sign, a second dot, a letter) fails, as does an empty text or a lone
    // ".".
    if (i != text.size() || (whole_digits == 0 && fraction_digits == 0)) return false;
    // Pads the fraction to nine digits. For "1.5", fraction 5 with one digit becomes 500000000, so
    // the result is 1500000000 ns; ".25" gives 250000000.
    for (int d = fraction_digits; d < NANOSECOND_DIGITS; ++d) fraction *= 10;
    *time_ns = whole * 1000000000 + fraction;
    return true;
}

// Case-insensitive, exact-name lookup: "ESC" finds esc, "escape" finds nothing. *make_code is
// written only on success.
static bool find_key(const std::string& name, std::uint8_t* make_code)
{
    const std::string wanted = lower_case(name);
    for (const ScriptKey& key : SCRIPT_KEYS) {
        if (wanted == key.name) {
            *make_code = key.make_code;
            return true;
        }
    }
    return false;
}

// The names in table order, joined by single spaces, for the unknown-key message.
static std::string key_names()
{
    std::string names;
    for (const ScriptKey& key : SCRIPT_KEYS) {
        if (!names.empty()) names += ' ';
        names += key.name;
    }
    return names;
}

// One item; on failure, *reason says what is wrong with it.
static bool parse_item(const std::string& item, std::vector<KeyEvent>* events,
                       std::string* reason)
{
    // The key is everything before the first '@'. The times after it split at the first '-'.
    const std::size_t at = item.find('@');
    if (at == std::string::npos) {
        *reason = "expected KEY@SECONDS or KEY@START-END";
        return false;
    }
    std::uint8_t make_code = 0;
    if (!find_key(trimmed(item.substr(0, at)), &make_code)) {
        *reason = "unknown key (one of: " + key_names() + ")";
        return false;
    }
    const std::string times = item.substr(at + 1);
    const std::size_t dash = times.find('-');
    std::int64_t pressed_ns = 0;
    // With no dash, substr(0, npos) takes the whole rest as the press time.
    if (!host_parse_seconds(trimmed(times.substr(0, dash)), &pressed_ns)) {
        *reason = "times are decimal seconds from the start, e.g. esc@1.5 or esc@1-2.5";
        return false;
    }
    // The press goes in before the release is checked. If the release then fails, the caller drops
    // the whole vector, so the press never reaches a script.
    events->push_back({pressed_ns, make_code});
    if (dash == std::string::npos) return true;
    std::int64_t released_ns = 0;
    if (!host_parse_seconds(trimmed(times.substr(dash + 1)), &released_ns)) {
        *reason = "times are decimal seconds from the start, e.g. esc@1.5 or esc@1-2.5";
        return false;
    }
    // Equal times are refused too: esc@1-1 fails, esc@1-1.001 passes.
    if (released_ns <= pressed_ns) {
        *reason = "the release must come after the press";
        return false;
    }
    // For example, esc@1-2.5 adds {1000000000, 01h} and then {2500000000, 81h}.
    events->push_back({released_ns, static_cast<std::uint8_t>(make_code | BREAK_BIT)});
    return true;
}

// The first empty or bad item ends the parse with a message, and *script is left unchanged. A
// trailing comma gives an empty last item, so it fails.
bool host_key_script_parse(const std::string& spec, KeyScript* script, std::string* error)
{
    std::vector<KeyEvent> events;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = spec.find(',', start);
        // On the last item comma is npos, and npos - start still reaches the end of spec.
        const std::string item = trimmed(spec.substr(start, comma - start));
        std::string reason;
        if (item.empty()) {
            *error = "--keys: empty item in \"" + spec + "\" (expected KEY@SECONDS, ...)";
            return false;
        }
        if (!parse_item(item, &events, &reason)) {
            *error = "--keys: bad item \"" + item + "\": " + reason;
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The sort is stable, so events at equal times keep their written order. A press cannot tie
    // with its own release, because the release must come later.
    std::stable_sort(events.begin(), events.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.time_ns < b.time_ns; });
    script->events = std::move(events);
    // Only events and next are set here; held and last_delivery_ns keep the values they had.
    script->next = 0;
    return true;
}

void host_key_script_deliver(KeyScript& script, std::int64_t now_ns,
                             void (*send)(std::uint8_t scan_code))
{
    // Held keys repeat once per distinct now_ns, so a second call at the same time sends only
    // newly due events. Because the initial value is -1, a first call at time 0 already counts as
    // a new moment.
    if (now_ns > script.last_delivery_ns) {
        for (std::uint8_t make_code : script.held) send(make_code);
        script.last_delivery_ns = now_ns;
    }
    while (script.next < script.events.size() && script.events[script.next].time_ns <= now_ns) {
        const std::uint8_t scan_code = script.events[script.next].scan_code;
        send(scan_code);
        // Clearing the break bit maps both press and release to the make code. The erase keeps
        // each key in held at most once, and only a press (no break bit) adds it back.
        const std::uint8_t make_code = scan_code & ~BREAK_BIT;
        std::erase(script.held, make_code);
        if (make_code == scan_code) script.held.push_back(make_code);
        ++script.next;
    }
}
