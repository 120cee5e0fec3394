/*
 * Checks both directions of MIDI timecode: encoding positions as full frames and quarter frames,
 * and decoding them back to labels. A timeline, made of a start timecode and a rate, turns
 * playhead seconds into labels and due quarter frames; the receiver gathers pieces 0 to 7 in an
 * MtcQuarterFrameState and gives a fix on the last. The generator's output is also fed to the
 * receiver, which holds the two to one convention. The send logic is tested at the end, where each
 * step returns the state for the next.
 */
#include "timing-core/mtc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velvane {
namespace {

// Takes literals that must parse, since the result is dereferenced without a check.
Timecode tcOf(const char* text) { return *parseTC(text); }

// A fix holds an MTC type, not a cue rate, so the type is mapped to a rate before formatting;
// drop-frame labels then show a semicolon before the frames.
std::string label(const MtcFix& fix) { return formatTC(fix.tc, mtcLabelRate(fix.rate)); }

TEST(Mtc, CueRatesGoOutAsTheFourTypes) {
    struct Case {
        RateKey key;
        MtcRate rate;
        int typeBits;
    };
    // Six cue rates share four types: 23.976 goes out as 24 and 29.97 non-drop as 30, since the
    // type tells how frames are counted and not exactly how fast they run.
    const Case cases[] = {{RateKey::R24, MtcRate::fps24, 0},      {RateKey::R23_976, MtcRate::fps24, 0},
                          {RateKey::R25, MtcRate::fps25, 1},      {RateKey::R29_97df, MtcRate::fps29_97df, 2},
                          {RateKey::R29_97nd, MtcRate::fps30, 3}, {RateKey::R30, MtcRate::fps30, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rateKeyText(c.key)));
        EXPECT_EQ(mtcRateFor(c.key), c.rate);
        EXPECT_TRUE(mtcRateMatches(c.rate, c.key));
        // The hours byte carries the type in bits 5 and 6, above the hour. For drop-frame at hour
        // 1 that is (2 << 5) | 1 = 65.
        EXPECT_EQ(encodeFullFrame({1, 0, 0, 0}, c.rate)[5], (c.typeBits << 5) | 1);
        // Compares the frames counted per second of timecode, which must agree even where the real
        // speeds differ, as with 23.976 and 24.
        EXPECT_EQ(rateInfo(mtcLabelRate(c.rate)).nominal, rateInfo(c.key).nominal);
    }
}

TEST(Mtc, ThePortSaysWhatGoesOutAndWhatTheDawMustBeSetTo) {
    // Rates with a type of their own get the short note. The two that borrow a type also name the
    // real speed, which the receiver cannot learn from the type.
    EXPECT_EQ(mtcSendNote(RateKey::R25), "Sends MTC at 25 fps");
    EXPECT_EQ(mtcSendNote(RateKey::R29_97df), "Sends MTC at 29.97 drop-frame");
    EXPECT_EQ(mtcSendNote(RateKey::R23_976), "Sends MTC at 24 fps; set the DAW to 23.976 (the cue's speed)");
    EXPECT_EQ(mtcSendNote(RateKey::R29_97nd), "Sends MTC at 30 fps; set the DAW to 29.97 non-drop (the cue's speed)");
}

TEST(Mtc, FullFramesRoundTripAtEveryTypeAcrossMidnightAndDropMinutes) {
    struct Case {
        MtcRate rate;
        const char* tc;
    };
    // The cases include the last frame before midnight for each type, and the drop-frame
    // neighbours 00:00:59:29 and 00:01:00:02, between which labels 00 and 01 are skipped.
    const Case cases[] = {
        {MtcRate::fps24, "00:00:00:00"},      {MtcRate::fps24, "23:59:59:23"},
        {MtcRate::fps24, "10:00:00:00"},      {MtcRate::fps25, "01:00:10:00"},
        {MtcRate::fps25, "23:59:59:24"},      {MtcRate::fps30, "23:59:59:29"},
        {MtcRate::fps30, "17:31:07:19"},      {MtcRate::fps29_97df, "00:00:59:29"},
        {MtcRate::fps29_97df, "00:01:00:02"}, {MtcRate::fps29_97df, "00:10:00:00"},
        {MtcRate::fps29_97df, "23:59:59:29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tc);
        const MtcFullFrame bytes = encodeFullFrame(tcOf(c.tc), c.rate);
        // The message is ten bytes long, framed by the SysEx start and end bytes.
        EXPECT_EQ(bytes[0], 0xF0);
        EXPECT_EQ(bytes[9], 0xF7);
        const std::optional<MtcFix> fix = decodeFullFrame(bytes);
        ASSERT_TRUE(fix);
        EXPECT_EQ(fix->tc, tcOf(c.tc));
        EXPECT_EQ(fix->rate, c.rate);
    }
}

TEST(Mtc, FullFramesNamingNoLabelAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // In the first three entries the hours byte holds type and hour together: 0x40 is drop-frame
    // at hour 0, 0x20 is 25 fps at hour 0, and 0x18 is 24 fps at hour 24. The fifth is one byte
    // short.
    const Case cases[] = {
        {"dropped label ;00 at minute 1", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x40, 1, 0, 0, 0xF7}},
        {"frame 25 at 25 fps", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 0, 25, 0xF7}},
        {"hour 24", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x18, 0, 0, 0, 0xF7}},
        {"user bits, not a full frame", {0xF0, 0x7F, 0x7F, 0x01, 0x02, 0x00, 0, 0, 0, 0xF7}},
        {"cut short", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x00, 0, 0, 0xF7}},
        {"not a SysEx", {0x90, 0x7F, 0x7F, 0x01, 0x01, 0x00, 0, 0, 0, 0xF7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeFullFrame(c.bytes));
    }
    // A message for one device id is still a position.
    EXPECT_TRUE(decodeFullFrame(std::vector<std::uint8_t>{0xF0, 0x7F, 0x05, 0x01, 0x01, 0x20, 0, 0, 0, 0xF7}));
}

// Sends the eight pieces of one timecode in order and returns what the last gives. Pieces 0 to 6
// must give no fix, because the label is incomplete until piece 7 arrives. The state outlives the
// call, so a caller can send further sets through it.
std::optional<MtcFix> pushSet(MtcQuarterFrameState& state, const Timecode& tc, MtcRate rate) {
    std::optional<MtcFix> last;
    for (int piece = 0; piece < 8; ++piece) {
        last = pushQuarterFrame(state, quarterFrameData(tc, rate, piece));
        if (piece < 7) {
            EXPECT_FALSE(last) << "piece " << piece;
        }
    }
    return last;
}

TEST(Mtc, ACompleteQuarterFrameSetNamesTheFrameTwoLater) {
    struct Case {
        MtcRate rate;
        const char* set;
        const char* fix;
    };
    // Eight quarter frames last two frames, so a set is two frames old once it is complete. Over a
    // drop minute, 00:00:59:28 plus one is 00:00:59:29 and plus two is 00:01:00;02.
    const Case cases[] = {
        {MtcRate::fps24, "23:59:59:22", "00:00:00:00"},      {MtcRate::fps24, "00:59:59:23", "01:00:00:01"},
        {MtcRate::fps25, "01:00:10:00", "01:00:10:02"},      {MtcRate::fps25, "23:59:59:24", "00:00:00:01"},
        {MtcRate::fps30, "23:59:59:28", "00:00:00:00"},      {MtcRate::fps30, "12:34:56:27", "12:34:56:29"},
        {MtcRate::fps29_97df, "00:00:59:28", "00:01:00;02"}, {MtcRate::fps29_97df, "00:09:59:28", "00:10:00;00"},
        {MtcRate::fps29_97df, "23:59:59:29", "00:00:00;01"}, {MtcRate::fps29_97df, "00:01:00:02", "00:01:00;04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        MtcQuarterFrameState state;
        const std::optional<MtcFix> fix = pushSet(state, tcOf(c.set), c.rate);
        ASSERT_TRUE(fix);
        EXPECT_EQ(label(*fix), c.fix);
        EXPECT_EQ(fix->rate, c.rate);
    }
}

TEST(Mtc, OnlyInOrderSetsCount) {
    const Timecode tc{1, 0, 10, 0};
    MtcQuarterFrameState state;
    // Joining mid-set: pieces 5..7 are ignored until a piece 0 comes.
    for (int piece = 5; piece < 8; ++piece)
        EXPECT_FALSE(pushQuarterFrame(state, quarterFrameData(tc, MtcRate::fps25, piece)));
    // The ignored pieces leave nothing behind that could spoil the next full set.
    EXPECT_TRUE(pushSet(state, tc, MtcRate::fps25));
    // A lost piece abandons the set.
    for (int piece = 0; piece < 8; ++piece) {
        // Piece 4 then follows piece 2, and the rest of the set gives no fix even though piece 7
        // arrives.
        if (piece == 3) continue;
        EXPECT_FALSE(pushQuarterFrame(state, quarterFrameData(tc, MtcRate::fps25, piece)));
    }
    // Code running backwards (7..0) names nothing.
    for (int piece = 7; piece >= 0; --piece)
        EXPECT_FALSE(pushQuarterFrame(state, quarterFrameData(tc, MtcRate::fps25, piece)));
    // The backward run ended on piece 0, so this set opens with a second piece 0 in a row, which
    // has to start the count anew.
    EXPECT_TRUE(pushSet(state, tc, MtcRate::fps25));
}

// The generator's stream, read by the receiver: every completed set names exactly the frame under the
// playhead when the next quarter frame is due, over stretches that cross midnight and drop-frame minutes.
TEST(Mtc, GeneratedStreamDecodesToThePlayheadsLabel) {
    struct Case {
        RateKey rate;
        const char* start;
        double seconds;
    };
    const Case cases[] = {
        {RateKey::R24, "23:59:58:00", 4.0},      {RateKey::R23_976, "00:59:59:00", 2.0},
        {RateKey::R25, "01:00:10:00", 2.0},      {RateKey::R25, "23:59:59:00", 3.0},
        {RateKey::R29_97df, "00:00:58:00", 4.0}, {RateKey::R29_97df, "00:09:59:00", 2.0},
        {RateKey::R29_97df, "23:59:59:00", 2.0}, {RateKey::R29_97nd, "00:00:59:00", 2.0},
        {RateKey::R30, "23:59:59:00", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rateKeyText(c.rate)) + " from " + c.start);
        const MtcTimeline timeline{tcOf(c.start), c.rate};
        std::vector<MtcQuarterFrame> due(1000);
        due.resize(quarterFramesDue(timeline, 0.0, c.seconds, due));
        // Uses the true frame rate, so at 23.976 fps a quarter frame lasts about 10.43 ms.
        const double quarter = 1.0 / (4.0 * rateInfo(c.rate).fps);
        // The window includes its start and excludes its end. Two seconds at 25 fps hold exactly
        // 200 quarter frames; the small subtraction keeps rounding from turning that into 201.
        ASSERT_EQ(due.size(), static_cast<std::size_t>(std::ceil(c.seconds / quarter - 1e-9)));
        EXPECT_EQ(due.front().atSeconds, 0.0);
        MtcQuarterFrameState state;
        int fixes = 0;
        for (std::size_t i = 0; i < due.size(); ++i) {
            if (i > 0) {
                EXPECT_NEAR(due[i].atSeconds - due[i - 1].atSeconds, quarter, 1e-9);
            }
            const std::optional<MtcFix> fix = pushQuarterFrame(state, due[i].data);
            if (!fix) continue;
            ++fixes;
            // The set is complete with this piece, and the frame it names starts when the
            // following piece is due, so the label is looked up at that moment.
            const double next = quarterFrameSeconds(timeline, due[i].index + 1);
            ASSERT_EQ(formatTC(fix->tc, c.rate), formatTC(mtcLabelAt(timeline, next), c.rate)) << "at " << next;
            EXPECT_EQ(fix->rate, mtcRateFor(c.rate));
        }
        // One set fewer than the stream could hold is accepted, which leaves room for a stream
        // that begins partway through a set.
        EXPECT_GE(fixes, static_cast<int>(due.size() / 8) - 1);
    }
}

TEST(Mtc, BlocksOfTheAudioClockCoverEveryQuarterFrameOnce) {
    const MtcTimeline timeline{{0, 9, 59, 0}, RateKey::R29_97df};
    const double block = 1024.0 / 48000.0;
    std::vector<std::int64_t> seen;
    // A block lasts about 21.3 ms and a quarter frame about 8.3 ms, so two or three fall in each
    // block and the 16 places are ample.
    std::array<MtcQuarterFrame, 16> out{};
    // Each block starts at the same sum that ended the one before, so the windows touch without
    // gap or overlap. A quarter frame right on the border belongs to the later block.
    for (double from = 0.0; from < 3.0; from += block) {
        const std::size_t n = quarterFramesDue(timeline, from, from + block, out);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_GE(out[i].atSeconds, from);
            EXPECT_LT(out[i].atSeconds, from + block);
            seen.push_back(out[i].index);
        }
    }
    ASSERT_FALSE(seen.empty());
    // Indexes that rise by exactly one show that no quarter frame was lost or repeated at a
    // border.
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_EQ(seen[i], seen[i - 1] + 1);
    // The caller's buffer bounds the answer.
    EXPECT_EQ(quarterFramesDue(timeline, 0.0, 1.0, std::span(out).first(3)), 3U);
}

TEST(Mtc, FullFrameLabelIsTheFrameUnderThePlayhead) {
    const MtcTimeline timeline{{1, 0, 10, 0}, RateKey::R25};
    EXPECT_EQ(formatTC(mtcLabelAt(timeline, 0.0), RateKey::R25), "01:00:10:00");
    // A frame lasts 0.04 s and its label holds until the next frame begins, so 0.0399 s still
    // reads as frame 0.
    EXPECT_EQ(formatTC(mtcLabelAt(timeline, 0.0399), RateKey::R25), "01:00:10:00");
    EXPECT_EQ(formatTC(mtcLabelAt(timeline, 0.04), RateKey::R25), "01:00:10:01");
    EXPECT_EQ(formatTC(mtcLabelAt(timeline, 50.0), RateKey::R25), "01:01:00:00");
}

TEST(Mtc, IncomingLabelsMapToPlayheadSecondsTheShortWayRoundMidnight) {
    const MtcTimeline late{{23, 59, 50, 0}, RateKey::R25};
    // Five seconds past midnight is 15 s after the start, not nearly a day before it.
    EXPECT_DOUBLE_EQ(mtcPlayheadSeconds(late, {0, 0, 5, 0}), 15.0);
    EXPECT_DOUBLE_EQ(mtcPlayheadSeconds(late, {23, 59, 40, 0}), -10.0);
    const MtcTimeline df{{0, 0, 0, 0}, RateKey::R29_97df};
    // Drop-frame skips two labels in nine of these ten minutes: 18000 - 18 = 17982 frames, each
    // lasting 1001 / 30000 s.
    EXPECT_NEAR(mtcPlayheadSeconds(df, {0, 10, 0, 0}), 17982 * 1001.0 / 30000.0, 1e-9);
    // A label and the playhead seconds it maps to name each other.
    const MtcTimeline t{{1, 0, 10, 0}, RateKey::R23_976};
    for (double s : {0.0, 1.5, 3600.25}) {
        SCOPED_TRACE(s);
        const Timecode tc = mtcLabelAt(t, s);
        // At 1.5 s the playhead is in frame 35, which began at about 1.46 s. Mapping the label
        // back gives that start, so it must name the same frame and not lie after the playhead.
        EXPECT_EQ(mtcLabelAt(t, mtcPlayheadSeconds(t, tc)), tc);
        EXPECT_LE(mtcPlayheadSeconds(t, tc), s);
    }
}

TEST(MtcSend, TheTransportsMovesBecomeRollsRetimesAndLocates) {
    const MtcTimeline cue{{1, 0, 0, 0}, RateKey::R25}; // a frame is 40 ms
    using A = MtcSendStep::Action;
    struct Step {
        const char* name;
        bool playing;
        double playheadSec;
        double clockSec;
        A want;
    };
    // While rolling, the playhead is compared with where the clock puts it. Counting from 0.05 at
    // 102.0, the clock expects 1.055 at 103.005, and 5 ms off is let pass; at 104.0 it expects
    // 2.05, so 2.03 is 20 ms off and retimes. The wrap to 1.0 is over two seconds off and starts a
    // new roll.
    const Step steps[] = {
        {"stopped at the start", false, 0.0, 100.0, A::locate},
        {"nothing moved", false, 0.0, 100.5, A::none},
        {"scrubbed within the frame", false, 0.03, 101.0, A::none},
        {"scrubbed to the next frame", false, 0.05, 101.2, A::locate},
        {"play", true, 0.05, 102.0, A::roll},
        {"rolling with the clock", true, 1.05, 103.0, A::none},
        {"read a moment after the clock", true, 1.05, 103.005, A::none},
        {"bent by a master's drift", true, 2.03, 104.0, A::retime},
        {"rolling on from the new anchor", true, 3.03, 105.0, A::none},
        {"loop wrap", true, 1.0, 105.1, A::roll},
        {"stop", false, 1.2, 105.3, A::locate},
        {"still stopped", false, 1.2, 106.0, A::none},
    };
    MtcSendState state;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const MtcSendStep step = mtcSendStep(state, cue, s.playing, s.playheadSec, s.clockSec);
        EXPECT_EQ(step.action, s.want);
        // The returned state is carried on even when the action is none, so each step depends on
        // those before it and their order matters.
        state = step.next;
    }
    // The cue's start timecode changed: the labels moved, so a stopped playhead names its new frame, and a
    // rolling one starts over.
    const MtcTimeline moved{{2, 0, 0, 0}, RateKey::R25};
    EXPECT_EQ(mtcSendStep(state, moved, false, 1.2, 107.0).action, A::locate);
    const MtcSendStep rolling = mtcSendStep(state, cue, true, 1.2, 107.0);
    // The playhead moved 0.1 s along with the clock, so the changed start timecode alone causes
    // the new roll.
    EXPECT_EQ(mtcSendStep(rolling.next, moved, true, 1.3, 107.1).action, A::roll);
}

} // namespace
} // namespace velvane
