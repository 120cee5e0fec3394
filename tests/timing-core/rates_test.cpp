/*
 * Checks the conversions between frame counts, seconds, timecode labels and text at the six frame
 * rates, along with the rate descriptions and feet and frames. Text goes through parseTC, which
 * settles the shape, then validateTimecode, which settles the range for a rate, then tcToFrames;
 * framesToTC and formatTC lead back. The rate key matters throughout, because one label can stand
 * for different frames at different rates and the drop-frame rate skips some labels. The tests
 * share no state and can run in any order.
 */
#include "timing-core/rates.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(Rates, DropFrameReferenceTable) {
    struct Case {
        std::int64_t frames;
        const char* label;
    };
    // Frames are not dropped, labels are: ;00 and ;01 are skipped at the start of a minute unless
    // its number divides by ten. Ten minutes therefore hold 18000 - 9 * 2 = 17982 frames, and a
    // day holds 144 * 17982 = 2589408.
    const Case cases[] = {
        {1799, "00:00:59;29"},   {1800, "00:01:00;02"},    {3598, "00:02:00;02"},
        {17981, "00:09:59;29"},  {17982, "00:10:00;00"},   {17983, "00:10:00;01"},
        {107892, "01:00:00;00"}, {2589407, "23:59:59;29"}, {2589408, "00:00:00;00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Timecode tc = framesToTC(static_cast<double>(c.frames), RateKey::R29_97df);
        EXPECT_EQ(formatTC(tc, RateKey::R29_97df), c.label);
        // The last row wraps past midnight to 00:00:00;00, which reads back as frame 0, so it can
        // be checked in one direction alone.
        if (c.frames < 2589408) {
            EXPECT_EQ(tcToFrames(*parseTC(c.label), RateKey::R29_97df), c.frames);
        }
    }
}

TEST(Rates, EveryFrameOfTheDayRoundTripsThroughAValidLabel) {
    for (RateKey key : RATE_KEYS) {
        SCOPED_TRACE(std::string(rateKeyText(key)));
        // The highest label of the day gives the last frame number, so the loop below includes it.
        // At 24 that is 23:59:59:23.
        const std::int64_t day = tcToFrames(Timecode{23, 59, 59, rateInfo(key).nominal - 1}, key);
        for (std::int64_t f = 0; f <= day; ++f) {
            const Timecode tc = framesToTC(static_cast<double>(f), key);
            // A plain condition with an early return stops at the first bad frame; an expectation
            // here could print millions of failures for one broken rate. The return leaves the
            // whole test, so the rates after the failing one are not tried.
            if (tcToFrames(tc, key) != f || !validateTimecode(tc, key).ok) {
                ADD_FAILURE() << "frame " << f << " -> " << formatTC(tc, key);
                return;
            }
        }
        if (key == RateKey::R29_97df) {
            EXPECT_EQ(day, 2589407);
        }
    }
}

TEST(Rates, LabelTimeIsNotRealTime) {
    // One labeled hour is 3600 * 30 = 108000 frames without dropping. With dropping, 54 of the 60
    // minutes lose two labels, which leaves 108000 - 108 = 107892. The length of a frame is the
    // same for both.
    EXPECT_EQ(tcToFrames({1, 0, 0, 0}, RateKey::R29_97nd), 108000);
    EXPECT_EQ(tcToFrames({1, 0, 0, 0}, RateKey::R29_97df), 107892);
    EXPECT_EQ(framesToSeconds(1, RateKey::R29_97nd), framesToSeconds(1, RateKey::R29_97df));
    struct Case {
        RateKey key;
        double seconds;
    };
    // Real seconds are the frames in a labeled hour times the length of a frame: 86400 * 1001 /
    // 24000 = 3603.6 at 23.976, and 107892 * 1001 / 30000 = 3599.9964 for drop-frame.
    const Case hours[] = {{RateKey::R24, 3600},        {RateKey::R23_976, 3603.6},     {RateKey::R25, 3600},
                          {RateKey::R29_97nd, 3603.6}, {RateKey::R29_97df, 3599.9964}, {RateKey::R30, 3600}};
    for (const Case& c : hours) EXPECT_NEAR(realSecondsPerLabeledHour(c.key), c.seconds, 1e-9);
    EXPECT_EQ(formatTC(framesToTC(86400, RateKey::R24), RateKey::R24), "01:00:00:00");
}

TEST(Rates, SecondsRoundToTheNearestFrameWithHalvesGoingUp) {
    const double frame = framesToSeconds(1, RateKey::R23_976);
    // Frame 100 is 4 s and 4 frames at 24 labels per second. So 100.4 stays at ff 4, and 100.5
    // goes up to frame 101, ff 5.
    EXPECT_EQ(secondsToTC(100 * frame + 0.4 * frame, RateKey::R23_976).ff, 4);
    EXPECT_EQ(secondsToTC(100 * frame + 0.5 * frame, RateKey::R23_976).ff, 5);
    EXPECT_EQ(framesToTC(2.5, RateKey::R24).ff, 3);
    // This is the largest double below one half. Adding 0.5 to it gives exactly 1.0 in double
    // arithmetic, so rounding by floor(x + 0.5) would wrongly answer frame 1.
    EXPECT_EQ(framesToTC(0.49999999999999994, RateKey::R24).ff, 0);
    // secondsToFrames keeps the fraction; rounding belongs to the step that makes a label.
    EXPECT_DOUBLE_EQ(secondsToFrames(1.5, RateKey::R25), 37.5);
}

TEST(Rates, ParseTC) {
    struct Case {
        const char* text;
        std::optional<Timecode> expected;
    };
    // Fields fill from the right, so two fields are seconds and frames, and hours need four. The
    // separators are interchangeable, and spaces may surround a number but not split it. Range is
    // not the parser's concern: 99:99 is read here and refused by validation.
    const Case cases[] = {
        {"1.2.3,4", Timecode{1, 2, 3, 4}},
        {" 12 : 05 ", Timecode{0, 0, 12, 5}},
        {"12:00", Timecode{0, 0, 12, 0}},
        {"01:12:00", Timecode{0, 1, 12, 0}},
        {"01:00:12:00", Timecode{1, 0, 12, 0}},
        {"1;2", Timecode{0, 0, 1, 2}},
        {"0001:02", Timecode{0, 0, 1, 2}},
        {"99:99", Timecode{0, 0, 99, 99}},
        {"5", std::nullopt},
        {"1:2:3:4:5", std::nullopt},
        {"1::2", std::nullopt},
        {"-1:00", std::nullopt},
        {"1a:00", std::nullopt},
        {"1 2:00", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {":", std::nullopt},
        {"+1:00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseTC(c.text), c.expected);
    }
    // Endless digits saturate instead of overflowing, and still fail validation.
    const auto huge = parseTC("99999999999999999999999:00");
    // Stops the test here if nothing was parsed, since the next line dereferences the optional.
    ASSERT_TRUE(huge);
    EXPECT_EQ(validateTimecode(*huge, RateKey::R24).reason, "seconds must be 0–59");
}

TEST(Rates, ValidationReasonsInOrder) {
    struct Case {
        const char* text;
        RateKey key;
        const char* reason; // empty: valid
    };
    // One reason is given even where several fields are wrong: 25:61:61:31 names the hours. The
    // rate decides about dropped labels, not the separator, so 00:01:00:00 is refused at 29.97df
    // although it is written with colons. Minute 10 keeps its ;00.
    const Case cases[] = {
        {"99:99", RateKey::R24, "seconds must be 0–59"},
        {"24:00:00:00", RateKey::R24, "hours must be 0–23"},
        {"00:60:00:00", RateKey::R24, "minutes must be 0–59"},
        {"00:00:00:24", RateKey::R24, "frames must be 0–23 at 24"},
        {"00:00:00:24", RateKey::R23_976, "frames must be 0–23 at 23.976"},
        {"00:00:00:24", RateKey::R25, ""},
        {"00:01:00:00", RateKey::R29_97df, "frame ;00 is dropped at minute 1 (drop-frame). First valid frame is ;02"},
        {"00:01:00;01", RateKey::R29_97df, "frame ;01 is dropped at minute 1 (drop-frame). First valid frame is ;02"},
        {"00:01:00;01", RateKey::R29_97nd, ""},
        {"00:01:00;02", RateKey::R29_97df, ""},
        {"00:10:00;00", RateKey::R29_97df, ""},
        {"00:10:01;00", RateKey::R29_97df, ""},
        {"25:61:61:31", RateKey::R30, "hours must be 0–23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TCParse r = parseAndValidateTC(c.text, c.key);
        // A timecode comes back exactly when the reason is empty, so a caller may test either one.
        EXPECT_EQ(r.tc.has_value(), std::string(c.reason).empty());
        EXPECT_EQ(r.reason, c.reason);
    }
    // The parser refuses a minus sign, so a negative field can reach validation only from a
    // Timecode built in code.
    EXPECT_EQ(validateTimecode({0, 0, -1, 0}, RateKey::R24).reason, "seconds must be a non-negative integer");
    EXPECT_EQ(parseAndValidateTC("abc", RateKey::R24).reason, "Could not read a timecode");
    EXPECT_EQ(tcToFrames(*parseAndValidateTC("00:01:00;02", RateKey::R29_97df).tc, RateKey::R29_97df), 1800);
    EXPECT_EQ(tcToFrames({0, 10, 0, 0}, RateKey::R29_97df), 17982);
}

TEST(Rates, FormatAndSeparators) {
    EXPECT_EQ(formatTC({1, 2, 3, 4}, RateKey::R29_97df), "01:02:03;04");
    EXPECT_EQ(formatTC({1, 2, 3, 4}, RateKey::R25), "01:02:03:04");
    // Two digits are a minimum width; larger hours are written out in full rather than cut.
    EXPECT_EQ(formatTC({123, 2, 3, 4}, RateKey::R25), "123:02:03:04");
    EXPECT_EQ(tcSeparator(RateKey::R29_97df), ";");
    EXPECT_EQ(tcSeparator(RateKey::R29_97nd), ":");
}

TEST(Rates, DescriptionsAndKeys) {
    struct Case {
        RateKey key;
        const char* text;
        const char* label;
        const char* hint;
    };
    const Case cases[] = {
        {RateKey::R24, "24", "24 fps · film", "1 hr TC = 3600.0 s real"},
        {RateKey::R23_976, "23.976", "23.976 fps · 24p / pulldown", "1 hr TC = 3603.6 s real (label runs long)"},
        {RateKey::R25, "25", "25 fps · PAL", "1 hr TC = 3600.0 s real"},
        {RateKey::R29_97nd, "29.97nd", "29.97 fps · non-drop", "1 hr TC = 3603.6 s real (label runs long)"},
        {RateKey::R29_97df, "29.97df", "29.97 fps · drop-frame", "1 hr TC ≈ 3599.996 s real (≈ wall clock)"},
        {RateKey::R30, "30", "30 fps", "1 hr TC = 3600.0 s real"},
    };
    // Walks RATE_KEYS alongside the table, so the order of that array is tested too. Reordering
    // the keys fails here.
    std::size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RATE_KEYS[i++], c.key);
        EXPECT_EQ(rateKeyText(c.key), c.text);
        EXPECT_EQ(parseRateKey(c.text), c.key);
        const RateDescription d = rateDescription(c.key);
        EXPECT_EQ(d.label, c.label);
        EXPECT_EQ(d.hint, c.hint);
        EXPECT_EQ(d.drop, c.key == RateKey::R29_97df);
    }
    // A bare 29.97 does not say whether frames are dropped, and the parser answers nothing rather
    // than picking one.
    EXPECT_FALSE(parseRateKey("29.97"));
    EXPECT_FALSE(parseRateKey("23.98"));
    // Compared exactly: the rate must be the ratio itself, and the rounded 23.976 would fail.
    EXPECT_EQ(rateInfo(RateKey::R23_976).fps, 24000.0 / 1001.0);
}

TEST(Rates, FeetAndFrames) {
    struct Case {
        double frames;
        const char* text;
    };
    // A foot is 16 frames unless told otherwise: 100 = 6 * 16 + 4. Negative counts round the feet
    // down so that the frames stay positive: -1 is foot -1 plus 15, and -17 is foot -2 plus 15.
    const Case cases[] = {{100, "6+04"}, {16, "1+00"}, {15, "0+15"}, {0, "0+00"}, {-1, "-1+15"}, {1800, "112+08"}};
    for (const Case& c : cases) EXPECT_EQ(formatFeetFrames(c.frames), c.text);
    EXPECT_EQ(formatFeetFrames(40, 40), "1+00");
    const FeetFrames ff = framesToFeetFrames(-17);
    EXPECT_EQ(ff.feet, -2);
    EXPECT_EQ(ff.frames, 15);
}

} // namespace
} // namespace velvane
