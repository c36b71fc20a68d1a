// The firmware restart of a map reading and the wait for the firmware to answer again.
#pragma once

#include <cstdint>

// The restart wait: 201 polls 200 ms apart, about 40 s in all.
inline constexpr uint32_t kRestartPollMs = 200;
inline constexpr uint32_t kRestartWaitMs = 201 * kRestartPollMs;
// No poll waits less than this for its answer, however little of the wait is left.
inline constexpr uint32_t kShortestPollTimeoutMs = 100;

// Sends the restart request and polls the firmware version until it reads. 0 once it does;
// the request's failure when it failed other than with -3210 (the device dropping off during
// the restart); -3204 at once when the device is gone; else, when the wait is over, the last
// poll's code. The whole wait ends by its deadline: each poll's control time-out is cut to
// what is left of it, so a silent device cannot stretch it.
int16_t RestartFirmwareAndWait(int dev);
