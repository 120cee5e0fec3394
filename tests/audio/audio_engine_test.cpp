// The engine on its real-time null output (no sound card on CI): the clock runs on the steady clock and every
// voice lands on its sample.
#include "audio/audio_track.h"
#include "audio/metronome.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace velvane {
namespace {

// The tests run the engine in real time without a device and find where sounds begin in the
// captured samples. The metronome test ticks this timer by hand and derives the playhead from the
// engine clock minus an anchor, so a seek is a change of anchor followed by notifySeek(). Expected
// frames come from that same clock, since sleeps are inexact.
struct ManualTimer final : TickTimer {
    void start(int, std::function<void()> tick) override {
        on = true;
        fn = std::move(tick);
    }
    void stop() override { on = false; }
    [[nodiscard]] bool active() const override { return on; }
    bool on = false;
    std::function<void()> fn;
};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(AudioEngineNullOutput, ClicksOnA120BpmGridStart24000SamplesApartAndASeekRevokesTheOldOnes) {
    // Four seconds of capture hold the roughly 2.9 s the test plays.
    AudioEngine engine(test::nullOutputEngine(48000 * 4));
    EXPECT_FALSE(engine.usingDevice());
    ManualTimer timer;
    std::vector<ClickEvent> grid;
    for (int i = 0; i < 20; ++i) grid.push_back({i * 0.5, i % 4 == 0 ? ClickKind::down : ClickKind::beat});
    // The playhead rides the engine clock and starts 0.2 s before bar 1, as after a pre-roll.
    double anchor = engine.now() + 0.2;
    // Anchor and grid are captured by reference, so moving the anchor later moves the playhead the
    // metronome sees.
    Metronome metronome([&] { return engine.now() - anchor; }, [&]() -> const std::vector<ClickEvent>& { return grid; },
                        &engine, timer);
    metronome.setEnabled(true);
    metronome.start();
    auto tickFor = [&](double seconds) {
        const double until = engine.now() + seconds;
        while (engine.now() < until) {
            if (timer.on) timer.fn();
            sleepMs(Metronome::LOOKAHEAD_MS);
        }
    };
    tickFor(1.5); // playhead about 1.3: beats 0, 0.5 and 1.0 sounded, 1.5 is queued
    // Computed before the anchor moves, while it still describes the old position.
    const std::int64_t queued = std::llround((anchor + 1.5) * 48000);
    // A larger anchor means an earlier playhead: about 1.3 becomes 0.5.
    anchor += 0.8; // seek back 0.8 s
    const std::int64_t seekFrame = std::llround(engine.now() * 48000);
    metronome.notifySeek();
    tickFor(1.3);
    metronome.stop();
    sleepMs(100);

    std::vector<std::int64_t> before;
    std::vector<std::int64_t> after;
    for (std::int64_t f : test::onsets(engine.captured())) (f - 1 < seekFrame ? before : after).push_back(f - 1);
    ASSERT_EQ(before.size(), 3u);
    // The anchor now includes the seek, so 0.8 s is taken off to get bar 1's original frame.
    EXPECT_EQ(before[0], std::llround(anchor * 48000 - 0.8 * 48000)) << "bar 1 on its sample";
    EXPECT_EQ(before[1] - before[0], 24000);
    EXPECT_EQ(before[2] - before[1], 24000);
    // Measured from the first anchor, the new beats fall at 1.3, 1.8 and 2.3 s, so none can be
    // mistaken for the old click at 1.5 s.
    EXPECT_EQ(std::count(after.begin(), after.end(), queued), 0) << "the click queued for the old position";
    ASSERT_GE(after.size(), 2u) << "the new position's beats sound";
    EXPECT_EQ(after[after.size() - 1] - after[after.size() - 2], 24000);
}

TEST(AudioEngineNullOutput, PlayAtBeginsWithTheSampleAtThatOffset) {
    AudioEngine engine(test::nullOutputEngine(48000));
    AudioTracks tracks(&engine);
    AudioBuffer b;
    b.channels.assign(2, std::vector<float>(48000 * 2));
    // No sample is zero, so the first one heard counts as an onset, and the ramp repeats only
    // after 9973 frames, so a small offset error shows.
    for (std::size_t i = 0; i < b.channels[0].size(); ++i)
        b.channels[0][i] = b.channels[1][i] = static_cast<float>(i % 9973 + 1) / 10000.0F;
    auto buffer = std::make_shared<const AudioBuffer>(b);
    sleepMs(50);
    tracks.musicTrack.setBuffer(buffer);
    tracks.musicTrack.playAt(1.25);
    sleepMs(200);
    const auto heard = engine.captured();
    const auto found = test::onsets(heard, 1);
    ASSERT_FALSE(found.empty());
    // 1.25 s at 48000 frames per second is frame 60000, and the samples must match exactly.
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(heard[static_cast<std::size_t>(found[0]) + i], b.channels[0][60000 + i]) << i;
}

} // namespace
} // namespace velvane
