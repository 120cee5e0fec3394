/*
 * Follows a streamer from its geometry to its pixels. streamerFrame answers for one hit, one
 * playhead time and one frame width, so the first test can probe single moments. streamerHits
 * turns a cue and its report into such hits, and StreamerOverlay paints the hits it was last
 * given. The painting test asks streamerFrame where the line should be and looks there, so a
 * change to the geometry moves both together.
 */
#include "ui/overlays/streamer_overlay.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace velvane {
namespace {

StreamerHit hitAt(double t, double lead = STREAMER_LEAD) {
    StreamerHit h;
    h.t = t;
    h.lead = lead;
    h.color = Qt::white;
    return h;
}

TEST(StreamerOverlay, TheStreamerCrossesTheFrameAndReachesTheRightEdgeAtTheHit) {
    const StreamerHit hit = hitAt(10);
    const double w = 1920;
    EXPECT_FALSE(streamerFrame(hit, 7.99, w).active);
    // x grows evenly from 0 at the start of the lead to the full width at the hit: with a lead of
    // 2 s, 9.0 is halfway, so 1920 / 2 = 960.
    EXPECT_DOUBLE_EQ(*streamerFrame(hit, 8.0, w).streamerX, 0);
    EXPECT_DOUBLE_EQ(*streamerFrame(hit, 9.0, w).streamerX, 960);
    // One display frame at 60 Hz before the hit it is within a 60th of the lead from the right edge.
    EXPECT_NEAR(*streamerFrame(hit, 10 - 1.0 / 60, w).streamerX, w, w / 60 / 2 + 1e-9);
    const StreamerFrame atHit = streamerFrame(hit, 10, w);
    EXPECT_FALSE(atHit.streamerX) << "at the hit the streamer is gone";
    EXPECT_DOUBLE_EQ(atHit.punch, 1);
    EXPECT_DOUBLE_EQ(streamerFrame(hit, 9.975, w).punch, 1) << "full strength from about a frame before";
    EXPECT_DOUBLE_EQ(streamerFrame(hit, 9.96, w).punch, 0);
    const StreamerFrame later = streamerFrame(hit, 10.14, w);
    // 0.14 s after the hit the wash is down to 0.25, half of the 0.5 that the painting test
    // expects at the hit itself.
    EXPECT_NEAR(later.washOpacity(), 0.25, 1e-12);
    EXPECT_NEAR(later.ringRadius(1920, 1080), 0.225 * 1920 + 8, 1e-9);
    EXPECT_FALSE(streamerFrame(hit, 10.29, w).active);
}

TEST(StreamerOverlay, LengthsInFeetColoursLabelsAndPickupBars) {
    Cue cue = defaultCue();
    cue.rate = RateKey::R25;
    cue.hits.push_back(makeHit("a", Timecode{1, 0, 4, 0}, "door", true));
    cue.hits.back().streamerFeet = 5;
    cue.hits.push_back(makeHit("b", Timecode{1, 0, 5, 0}, ""));
    cue.hits.push_back(makeHit("c", Timecode{1, 0, 6, 0}, "glass"));
    cue.hits.back().streamerColor = StreamerColor::Red;
    CueReport report;
    for (const char* id : {"a", "b", "c"}) {
        HitReport r;
        r.hitId = id;
        r.relSeconds = id[0] == 'a' ? 4 : id[0] == 'b' ? 5 : 6;
        r.target.bar = 1;
        r.target.beat = 3;
        report.reports.push_back(r);
    }
    // The callback turns a counted bar into the displayed one, here 1 - 2 = -1.
    const auto hits = streamerHits(cue, report, [](int bar) { return bar - 2; });
    ASSERT_EQ(hits.size(), 3u);
    // Feet are counted as 35 mm film at 24 fps, 16 frames to the foot: 5 * 16 / 24 = 3.333 s.
    // Using the cue's 25 fps would give 3.2 s.
    EXPECT_NEAR(hits[0].lead, 10.0 / 3, 1e-12) << "5 ft at 25 fps is still 3.333 s";
    EXPECT_DOUBLE_EQ(hits[1].lead, 2.0);
    EXPECT_EQ(hits[0].color, QColor(0xff, 0xb4, 0x54)) << "a must-land hit in the bright accent";
    EXPECT_EQ(hits[1].color, QColor(0xe6, 0xe9, 0xec));
    EXPECT_EQ(hits[2].color, QColor(0xff, 0x5c, 0x40));
    EXPECT_EQ(hits[0].bar, -1) << "a pickup bar reads negative";
    // A hit 1 s after another: both streamers on screen at once, a second apart.
    const double w = 1000;
    EXPECT_TRUE(streamerFrame(hits[1], 4.5, w).streamerX && streamerFrame(hits[2], 4.5, w).streamerX);
    // At 4.5 s the hits at 5 s and 6 s have 0.5 s and 1.5 s of their 2 s lead left, so the
    // streamers stand at 750 and 250.
    EXPECT_DOUBLE_EQ(*streamerFrame(hits[1], 4.5, w).streamerX - *streamerFrame(hits[2], 4.5, w).streamerX, 500);
}

TEST(StreamerOverlay, PaintsTheStreamerWhereItsGeometrySaysInTheHitsCurrentColour) {
    QImage frame(800, 450, QImage::Format_ARGB32_Premultiplied);
    StreamerHit hit = hitAt(10);
    hit.id = "a";
    hit.color = QColor(0xff, 0x5c, 0x40);
    StreamerOverlay overlay;
    overlay.setHits({hit});
    const int x = static_cast<int>(*streamerFrame(hit, 9.5, 800).streamerX); // 600
    const auto paintAt = [&](double ph) {
        frame.fill(Qt::black);
        QPainter p(&frame);
        overlay.paint(p, QRectF(0, 0, 800, 450), ph);
    };
    paintAt(9.5);
    EXPECT_GT(frame.pixelColor(x, 300).red(), 200);
    EXPECT_LT(frame.pixelColor(x, 300).green(), 110);
    EXPECT_LT(frame.pixelColor(x - 40, 300).red(), 10) << "nothing away from the streamer";
    // The composer recolours the hit: the kept drawing must not outlive the change.
    hit.color = QColor(0x5e, 0xe0, 0x8a);
    // The id and time stay the same, so a drawing kept under those alone would still show the old
    // colour.
    overlay.setHits({hit});
    paintAt(9.5);
    EXPECT_GT(frame.pixelColor(x, 300).green(), 200);
    EXPECT_LT(frame.pixelColor(x, 300).red(), 110);
    // At the hit the whole frame is washed at half strength.
    paintAt(10.0);
    EXPECT_NEAR(frame.pixelColor(100, 100).green(), 0xe0 / 2, 3);
}

} // namespace
} // namespace velvane
