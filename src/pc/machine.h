// machine.h - what the machine's parts share; the intro and the hosts never include it.
#pragma once

#include "pc/host.h"

#include <cstdint>

const Host& pc_host();
bool pc_ems_configured();  // an expanded-memory manager is installed (tests turn it on)

// The sound device, as the kit's driver opens and closes it through the host.
bool pc_audio_open();
void pc_audio_close();
// Virtual-time capture: pushes the sound up to the present, so that a change of what plays
// lands on the exact sample of the machine's clock. Does nothing in real time.
void pc_audio_catch_up();

// The machine is busy for that long (a disk read, say): the clock moves on, and the host
// gets its pictures and its polls meanwhile.
void pc_busy_ns(std::int64_t nanoseconds);

// The intro did something the machine does not model: say so and stop.
[[noreturn]] void pc_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
