// key_script.h - timed key presses from the command line (--keys), handed to the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One scan code due at a time of the machine's clock.
struct KeyEvent {
    std::int64_t time_ns;
    std::uint8_t scan_code;  // set 1: make code, or make code | 80h for the release
};

// The events in time order (a tie keeps the order they were written in), how far
// delivery has got, and the keys held down at that point.
struct KeyScript {
    std::vector<KeyEvent> events;
    std::size_t next = 0;
    std::vector<std::uint8_t> held;  // make codes
    std::int64_t last_delivery_ns = -1;
};

// Parses "KEY@T" (pressed at T seconds and held) and "KEY@T1-T2" (pressed at T1, released
// at T2 > T1), comma-separated; KEY is esc enter space tab ctrl alt up down left right
// (any case), T decimal seconds from t = 0. The keys are those of the main block: no E0h
// prefix. On a bad spec, returns false and a message naming the bad item in *error.
bool host_key_script_parse(const std::string& spec, KeyScript* script, std::string* error);

// Decimal seconds ("2", "1.5", ".25", "3.") to nanoseconds; digits past the ninth decimal
// are dropped. False for anything else, signs included.
bool host_parse_seconds(const std::string& text, std::int64_t* time_ns);

// Hands every event due at now_ns (time_ns <= now_ns) that has not gone yet to send,
// in order. Before them, once per moment of the clock, every key still held sends its make
// code again, as a keyboard repeats a held key: a handler put in place after the press
// still learns that the key is down.
void host_key_script_deliver(KeyScript& script, std::int64_t now_ns,
                             void (*send)(std::uint8_t scan_code));
