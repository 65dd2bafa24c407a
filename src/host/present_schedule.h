// present_schedule.h - which of the machine's refreshes the display shows at each of its own:
// the newest complete one, never one older than what it shows. Three picture slots, so that
// the machine never waits for the display nor the display for the machine.
#pragma once

#include <cstdint>

// The slots are numbered 0..2; the caller keeps the pictures and guards the record with a
// lock when the machine and the display run on threads of their own.
struct PresentSchedule {
    int filling = 0;  // the machine draws its next refresh here
    int ready = 1;    // the newest complete refresh, not shown yet
    int shown = 2;    // what the display shows
    std::int64_t ready_number = -1;  // -1: nothing new since the display last took
    std::int64_t shown_number = -1;  // -1: nothing shown yet
};

// The machine finished refresh `number` in the filling slot: it becomes the newest complete
// one, replacing a ready one the display never took (dropped).
void present_offer(PresentSchedule& schedule, std::int64_t number);

// At one of the display's refreshes: true, with the slot to show, when a complete refresh
// newer than the one shown is there; false to keep showing what is shown.
bool present_take(PresentSchedule& schedule, int* slot);

// Forget everything: a new power-on numbers its refreshes from 0 again.
void present_restart(PresentSchedule& schedule);
