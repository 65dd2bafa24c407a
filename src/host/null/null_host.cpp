// null_host.cpp - the host with nothing attached.
#include "host/null/null_host.h"

Host host_null()
{
    Host host{};
    host.real_time = false;
    return host;
}
