// Stand-in for the process and system services until they land.
#include "zev.h"

#include <chrono>
#include <thread>

int ZEV_sleep(float secs)
{
    if (!(secs > 0.0f)) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(secs * 1e6f)));
    return 0;
}
