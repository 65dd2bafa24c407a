// keys_fuzz.cpp - any text as a --keys script: parsed, then delivered at each event's moment
// and at the end of time.
#include "host/key_script.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

static void drop_key(std::uint8_t) {}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string spec(reinterpret_cast<const char*>(data), size);
    KeyScript script;
    std::string error;
    if (!host_key_script_parse(spec, &script, &error)) return 0;
    const std::vector<KeyEvent> events = script.events;
    for (const KeyEvent& event : events) host_key_script_deliver(script, event.time_ns, drop_key);
    host_key_script_deliver(script, std::numeric_limits<std::int64_t>::max(), drop_key);
    return 0;
}
