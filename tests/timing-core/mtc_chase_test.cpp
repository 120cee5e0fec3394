/*
 * Feeds synthetic MIDI timecode into the chase logic and checks the playhead reports that come
 * out. A timeline pairs a start timecode with a rate; one stands for the master and one for the
 * cue. The master's quarter frames become messages with arrival times, which are pushed one by one
 * through an MtcChaseState. That state carries what was heard so far, so messages must go in by
 * arrival time, and feeding the same state again continues the stream.
 */
#include "timing-core/mtc_chase.h"

#include <gtest/gtest.h>

#include <vector>

namespace velvane {
namespace {

// A master's stream as the generator makes it, with each message's arrival time in ms.
struct Timed {
    std::vector<std::uint8_t> bytes;
    double ms = 0;
};

std::vector<Timed> rolling(const MtcTimeline& master, double fromSeconds, double seconds, double atMs) {
    // Scratch room for the generator, which fills no more than it is given; the resize then cuts
    // it to the count returned. At 30 fps there are 120 quarter frames a second, so 4000 covers
    // about 33 s.
    std::vector<MtcQuarterFrame> due(4000);
    due.resize(quarterFramesDue(master, fromSeconds, fromSeconds + seconds, due));
    std::vector<Timed> out;
    for (const MtcQuarterFrame& q : due)
        out.push_back({{MTC_QUARTER_FRAME_STATUS, q.data}, atMs + (q.atSeconds - fromSeconds) * 1000.0});
    return out;
}

// Keeps just the messages that produced a report, so the result can be shorter than the stream.
// The state is changed in place and can be passed to a later call.
std::vector<MtcChaseReport> feed(MtcChaseState& state, const MtcTimeline& cue, const std::vector<Timed>& stream) {
    std::vector<MtcChaseReport> reports;
    for (const Timed& m : stream)
        if (auto r = chaseMessage(state, cue, m.bytes, m.ms)) reports.push_back(*r);
    return reports;
}

TEST(MtcChase, RollingCodeReportsThePlayheadAtEachArrival) {
    struct Case {
        RateKey rate;
        Timecode masterStart;
        Timecode cueStart;
    };
    // The first master starts 10 s into its cue, the second rolls over the tenth minute, where no
    // labels are dropped, and the third rolls over midnight.
    const Case cases[] = {{RateKey::R25, {1, 0, 10, 0}, {1, 0, 0, 0}},
                          {RateKey::R29_97df, {0, 9, 58, 0}, {0, 9, 0, 0}},
                          {RateKey::R24, {23, 59, 59, 0}, {23, 59, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rateKeyText(c.rate)));
        const MtcTimeline master{c.masterStart, c.rate};
        const MtcTimeline cue{c.cueStart, c.rate};
        const double offset = mtcPlayheadSeconds(cue, c.masterStart); // the master's 0 on the cue's playhead
        MtcChaseState state;
        const std::vector<MtcChaseReport> reports = feed(state, cue, rolling(master, 0.0, 3.0, 1000.0));
        // Three seconds at 24 fps, the slowest case, hold 288 quarter frames or 36 sets of eight,
        // so even one report a set passes.
        ASSERT_GE(reports.size(), 30U);
        for (const MtcChaseReport& r : reports) {
            EXPECT_TRUE(r.playing);
            EXPECT_FALSE(r.jump);
            EXPECT_FALSE(r.rateMismatch);
            // The master's playhead when the message arrived.
            EXPECT_NEAR(r.seconds, offset + (r.atMs - 1000.0) / 1000.0, 1e-6);
        }
    }
}

TEST(MtcChase, SilenceStopsWhereTheCodeStopped) {
    const MtcTimeline cue{{1, 0, 0, 0}, RateKey::R25};
    MtcChaseState state;
    const std::vector<Timed> stream = rolling(cue, 10.0, 1.0, 0.0);
    ASSERT_FALSE(feed(state, cue, stream).empty());
    const double last = stream.back().ms;
    // Silence is counted from the last message and ends the roll at 250 ms, not yet at 249.
    EXPECT_FALSE(chaseSilence(state, last + 249));
    const std::optional<MtcChaseReport> stop = chaseSilence(state, last + 250);
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->playing);
    EXPECT_NEAR(stop->seconds, 10.0 + last / 1000.0, 0.011); // within a quarter frame of the last message
    EXPECT_FALSE(chaseSilence(state, last + 500));           // once
}

TEST(MtcChase, AJumpInRollingCodeIsALocate) {
    const MtcTimeline cue{{1, 0, 0, 0}, RateKey::R25};
    MtcChaseState state;
    // This stream's last message comes near 990 ms and the next stream starts at 1000 ms, so there
    // is no silence between them and the jump has to be told from the positions alone.
    ASSERT_FALSE(feed(state, cue, rolling(cue, 0.0, 1.0, 0.0)).empty());
    // The master jumps to 30 s and rolls on; its first report is a jump, the rest are not.
    const std::vector<MtcChaseReport> after = feed(state, cue, rolling(cue, 30.0, 0.5, 1000.0));
    ASSERT_GE(after.size(), 2U);
    EXPECT_TRUE(after.front().jump);
    EXPECT_NEAR(after.front().seconds, 30.0 + (after.front().atMs - 1000.0) / 1000.0, 1e-6);
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_FALSE(after[i].jump);
}

TEST(MtcChase, AFullFrameIsAStoppedLocateAndOtherMessagesAreIgnored) {
    const MtcTimeline cue{{1, 0, 0, 0}, RateKey::R29_97df};
    MtcChaseState state;
    const MtcFullFrame full = encodeFullFrame({1, 1, 0, 2}, MtcRate::fps29_97df);
    const std::optional<MtcChaseReport> r = chaseMessage(state, cue, full, 5.0);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->playing);
    EXPECT_NEAR(r->seconds, 1800 * 1001.0 / 30000.0, 1e-9); // 01:01:00;02 follows 01:00:59;29
    EXPECT_EQ(r->seq, 1);
    const std::vector<std::uint8_t> noteOn{0x90, 60, 100};
    EXPECT_FALSE(chaseMessage(state, cue, noteOn, 6.0));
    // Code of another type is still read, and said to be of another type.
    const std::optional<MtcChaseReport> other =
        chaseMessage(state, cue, encodeFullFrame({1, 0, 0, 0}, MtcRate::fps25), 7.0);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->rateMismatch);
    // Reports are numbered from 1. The note-on gave no report and took no number, so this one is
    // the second.
    EXPECT_EQ(other->seq, 2);
}

} // namespace
} // namespace velvane
