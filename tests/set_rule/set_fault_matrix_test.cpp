// One set call of every family, failed at each of its transfers in turn (a stall, then a short
// reply): afterwards what the library answers, what it answers after a fresh module map (the
// module memory) and what the module puts out are either all as before the call or all as
// after the call without fault, and the failure is returned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "set_cases.h"

namespace {

using namespace setcases;

bool Failed(const sim::Transfer& t) { return t.result < 0 || t.result < int(t.wLength); }

// The path selection closes the multiplexers that could put another module on the bus; those
// not reachable from the path open now do not answer, so no closing write is checked.
bool ClosesMultiplexer(const sim::Transfer& t) {
    const unsigned address8 = unsigned(t.wValue) << 1;
    return !t.in() && t.bRequest == sim::kI2c && address8 >= 0xE0 && address8 <= 0xEE &&
           t.data == std::vector<uint8_t>{0};
}

class SetFaultMatrix : public SetFixture {
protected:
    void Run(const SetCase& c) {
        SCOPED_TRACE(c.name);
        // Before, and after the call without fault.
        sim::Device* d = &Fresh();
        Prepare(c, c.slot);
        d->log().clear();
        const Seen before = Observe(c, *d, c.slot);
        ASSERT_EQ(before.answer, before.remapped);
        ASSERT_EQ(c.set(c.slot), 0);
        const std::vector<sim::Transfer> clean = d->log().all();
        const Seen after = Observe(c, *d, c.slot);
        ASSERT_NE(after, before) << "the set changes nothing";
        ASSERT_FALSE(clean.empty());

        for (size_t i = 0; i < clean.size(); ++i) {
            for (bool stall : {true, false}) {
                if (!stall && clean[i].wLength == 0) continue;  // nothing to cut short
                SCOPED_TRACE("transfer " + std::to_string(i + 1) + " of " + std::to_string(clean.size()) + " (" +
                             sim::describe(clean[i]) + ") " + (stall ? "stalled" : "cut short"));
                d = &Fresh();
                Prepare(c, c.slot);
                d->log().clear();
                if (stall)
                    d->faults().stallNth(i + 1);
                else
                    d->faults().shortReplyNth(i + 1, clean[i].wLength - 1u);
                const int result = c.set(c.slot);
                const std::vector<sim::Transfer> seen = d->log().all();
                d->faults().clear();
                ASSERT_GT(seen.size(), i) << "the call ended before the faulted transfer";
                ASSERT_TRUE(Failed(seen[i]));
                const Seen now = Observe(c, *d, c.slot);
                const std::string report = "result " + std::to_string(result) + "\nbefore: " + Text(before) +
                                           "\nafter:  " + Text(after) + "\nnow:    " + Text(now) + "\ntraffic:\n" +
                                           sim::describe(seen);
                if ((ClosesMultiplexer(clean[i]) || (c.passesOver && c.passesOver(clean, i))) && result == 0) {
                    EXPECT_TRUE(now == after) << "a failure passed over\n" << report;
                    continue;
                }
                EXPECT_TRUE(now == before || now == after) << report;
                EXPECT_NE(result, 0) << "the failure is not returned\n" << report;
            }
        }
    }
};

TEST_F(SetFaultMatrix, EveryTransferOfEveryFamilysSetFailedOnce) {
    for (const SetCase& c : Cases()) Run(c);
}

}  // namespace
