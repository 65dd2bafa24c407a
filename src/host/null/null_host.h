// null_host.h - the host that shows and plays nothing: virtual time, for benchmarks.
#pragma once

#include "pc/host.h"

// Virtual time, no pictures, no sound, no keys: the machine only runs the intro.
Host host_null();
