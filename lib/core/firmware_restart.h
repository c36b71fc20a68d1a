// The firmware restart of a map reading and the wait for the firmware to answer again.
#pragma once

#include <cstdint>

// The restart wait: 201 polls 200 ms apart, about 40 s in all.
inline constexpr uint32_t kRestartPollMs = 200;
inline constexpr uint32_t kRestartWaitMs = 201 * kRestartPollMs;
// A poll's control time-out. A running firmware answers the version read within milliseconds,
// and a poll sent while it restarts gets no answer at all: waiting the whole control time-out
// for it would keep the wait seconds past the restart.
inline constexpr uint32_t kRestartPollTimeoutMs = 100;

// Sends the restart request and polls the firmware version until it reads. 0 once it does;
// the request's failure when it failed other than with -3210 (the device dropping off during
// the restart); -3204 at once when the device is gone; else, when the wait is over, the last
// poll's code. The whole wait ends by its deadline plus one poll's time-out, so a silent
// device cannot stretch it.
int16_t RestartFirmwareAndWait(int dev);
