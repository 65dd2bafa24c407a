// present_schedule.cpp - the three slots between the machine's refreshes and the display's.
#include "host/present_schedule.h"

#include <utility>

void present_offer(PresentSchedule& schedule, std::int64_t number)
{
    // Refreshes come in order; one that is not newer than what is shown would go backwards.
    if (number <= schedule.shown_number) return;
    std::swap(schedule.filling, schedule.ready);
    schedule.ready_number = number;
}

bool present_take(PresentSchedule& schedule, int* slot)
{
    if (schedule.ready_number <= schedule.shown_number) return false;
    std::swap(schedule.ready, schedule.shown);
    schedule.shown_number = schedule.ready_number;
    schedule.ready_number = -1;
    *slot = schedule.shown;
    return true;
}

void present_restart(PresentSchedule& schedule)
{
    schedule.ready_number = -1;
    schedule.shown_number = -1;
}
