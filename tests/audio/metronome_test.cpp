/*
 * Drives a Metronome by hand: the engine renders only when pumped, the playhead is computed from
 * the engine's clock, and a fake timer fires when told to. Rig::run() pumps a block and then
 * ticks, so clock, playhead and ticks advance together and results repeat exactly. Where beats are
 * expected, a test enables the metronome, calls play(), then start(), and compares the clicks
 * found in the captured output with frames worked out by frameOf().
 */
#include "audio/metronome.h"
#include "audio_test_support.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

// Keeps the callback instead of firing it. stop() clears only the flag and leaves fn set, so
// whoever calls fn must check on first, as Rig::run() does.
struct FakeTimer final : TickTimer {
    void start(int intervalMs, std::function<void()> tick) override {
        on = true;
        ++starts;
        interval = intervalMs;
        fn = std::move(tick);
    }
    void stop() override { on = false; }
    [[nodiscard]] bool active() const override { return on; }
    bool on = false;
    int starts = 0;
    int interval = 0;
    std::function<void()> fn;
};

// A transport on the engine's clock: while playing the playhead advances with the frames rendered, exactly.
struct Rig {
    explicit Rig(bool suspended = false) : engine(test::pumpedEngine(48000 * 8, suspended)) {
        for (int i = 0; i < 16; ++i) events.push_back({i * 0.5, ClickKind::beat});
    }
    double playhead() const { return playing ? startPh + (engine.now() - startNow) : startPh; }
    void play(double from) {
        startPh = from;
        startNow = engine.now();
        playing = true;
    }
    // Moves both anchors together but tells the metronome nothing; it can learn of the jump only
    // from a later tick or from notifySeek().
    void jumpTo(double ph) {
        startPh = ph;
        startNow = engine.now();
    }
    // Renders in 1024-frame blocks, ticking the metronome after each (about every 21 ms, as often as its
    // timer).
    void run(double seconds) {
        // Rounds down to whole blocks: 0.06 s is 2.8 blocks, so 2 are rendered, 2048 frames or
        // about 43 ms.
        const int blocks = static_cast<int>(seconds * 48000 / 1024);
        for (int i = 0; i < blocks; ++i) {
            engine.pump(1024);
            if (timer.on) timer.fn();
        }
    }
    // The start frames of the clicks heard (a tone's first non-zero sample follows its start frame).
    std::vector<std::int64_t> clickFrames() const {
        auto found = test::onsets(engine.captured());
        for (auto& f : found) f -= 1;
        return found;
    }
    // Uses the current anchors, so a beat's frame must be taken before jumpTo() or play() moves
    // them. With play(0.2) at engine time 0, beat 0.5 gives 0.3 s, frame 14400.
    std::int64_t frameOf(double playheadTime) const {
        return std::llround((playheadTime - startPh + startNow) * 48000);
    }

    AudioEngine engine;
    FakeTimer timer;
    std::vector<ClickEvent> events;
    double startPh = 0;
    double startNow = 0;
    bool playing = false;
    // Declared last because it is built from the engine and timer above and its callbacks read the
    // other members; it is also destroyed first, while they still exist.
    Metronome metronome{[this] { return playhead(); }, [this]() -> const std::vector<ClickEvent>& { return events; },
                        &engine, timer};
};

TEST(Metronome, PlayFromBarOneSoundsTheDownbeatAndEveryBeatOnItsSample) {
    Rig rig;
    rig.run(0.1);
    rig.metronome.setEnabled(true);
    rig.play(0.0);
    rig.metronome.start();
    EXPECT_EQ(rig.timer.interval, Metronome::LOOKAHEAD_MS);
    // Ticks before any frame is rendered, since run() would tick only after the first 1024 frames,
    // when the downbeat's frame has already passed.
    rig.metronome.tick();
    rig.run(1.6);
    const std::int64_t bar1 = rig.frameOf(0.0);
    EXPECT_EQ(rig.clickFrames(), (std::vector<std::int64_t>{bar1, bar1 + 24000, bar1 + 48000, bar1 + 72000}));
}

TEST(Metronome, StartingFiveTimesWhilePlayingGivesOneClickPerBeat) {
    Rig rig;
    rig.metronome.setEnabled(true);
    rig.play(0.2);
    for (int i = 0; i < 5; ++i) {
        rig.metronome.start();
        rig.run(0.03);
    }
    rig.run(1.0);
    // In all 51 blocks are rendered, about 1.09 s, taking the playhead from 0.2 to about 1.29:
    // beats 0.5 and 1.0 fall inside, 1.5 does not.
    const std::int64_t b = rig.frameOf(0.5);
    EXPECT_EQ(rig.clickFrames(), (std::vector<std::int64_t>{b, b + 24000}));
    EXPECT_EQ(rig.timer.starts, 1);
}

TEST(Metronome, BackwardSeekSilencesTheOldPositionsClicksAndSoundsTheNewOnes) {
    Rig rig;
    rig.metronome.setEnabled(true);
    rig.play(2.3);
    rig.metronome.start();
    rig.run(0.1); // 2.5 is queued
    const std::int64_t oldBeat = rig.frameOf(2.5);
    // Back 1.1 s (a whole second on a half-second grid would put the new beat on the old one's sample).
    rig.jumpTo(rig.playhead() - 1.1); // about 1.3: the tick sees the jump itself
    rig.run(0.5);
    const auto heard = rig.clickFrames();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), oldBeat), 0);
    EXPECT_EQ(heard, (std::vector<std::int64_t>{rig.frameOf(1.5)}));
}

TEST(Metronome, SmallForwardJumpNeedsNotifySeekAndThenNothingFromBeforeItSounds) {
    Rig rig;
    rig.metronome.setEnabled(true);
    rig.play(1.2);
    rig.metronome.start();
    rig.run(0.06); // playhead about 1.26: 1.5 is queued
    ASSERT_EQ(rig.metronome.pendingCount(), 1u);
    const std::int64_t oldBeat = rig.frameOf(1.5);
    rig.jumpTo(rig.playhead() + 0.3); // about 1.56: 1.5 is now behind
    rig.metronome.tick();
    EXPECT_EQ(rig.metronome.pendingCount(), 1u) << "the tick does not take 0.3 s for a seek";
    // Cancels the queued click at once, without waiting for a tick, and does not queue 1.5 again
    // although it is only just behind the playhead.
    rig.metronome.notifySeek();
    EXPECT_EQ(rig.metronome.pendingCount(), 0u);
    rig.run(0.6);
    const auto heard = rig.clickFrames();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), oldBeat), 0);
    EXPECT_EQ(heard, (std::vector<std::int64_t>{rig.frameOf(2.0)}));
}

TEST(Metronome, ABeatJustBehindTheStartSoundsAtOnceOneFurtherBehindDoesNot) {
    struct Case {
        double behind;
        bool sounds;
    };
    for (const Case& c : {Case{0.03, true}, Case{0.06, false}}) {
        SCOPED_TRACE(c.behind);
        Rig rig;
        rig.run(0.05);
        rig.metronome.setEnabled(true);
        rig.play(c.behind);
        const std::int64_t startFrame = rig.frameOf(c.behind);
        rig.metronome.start();
        rig.metronome.tick();
        // Ends with the playhead below 0.45 in both cases, before beat 0.5, so only the beat at 0
        // can be heard. When it sounds, it starts on the start frame, not on its own earlier time.
        rig.run(0.4);
        const auto heard = rig.clickFrames();
        EXPECT_EQ(!heard.empty() && heard.front() == startFrame, c.sounds);
    }
}

TEST(Metronome, VolumeIsClampedAndDisabledOrSilentMachinesDoNothing) {
    Rig rig;
    for (auto [in, out] : {std::pair{1.7, 1.0}, {-1.0, 0.0}, {0.25, 0.25}}) {
        rig.metronome.setVolume(in);
        EXPECT_EQ(rig.metronome.volume(), out);
    }
    rig.play(0.0);
    rig.metronome.start(); // not enabled
    EXPECT_FALSE(rig.timer.on);
    FakeTimer timer;
    std::vector<ClickEvent> none;
    // With a null engine each call must return without touching it, and the count-in gives an
    // empty result.
    Metronome silent([] { return 0.0; }, [&]() -> const std::vector<ClickEvent>& { return none; }, nullptr, timer);
    silent.setEnabled(true);
    silent.start();
    silent.countClick();
    EXPECT_FALSE(timer.on);
    EXPECT_FALSE(silent.isWarm());
    EXPECT_FALSE(silent.scheduleCountIn(4, 0.5));
}

TEST(Metronome, CountInLeadDependsOnWhetherTheOutputRuns) {
    Rig running;
    // The count-in needs neither setEnabled() nor start(), and the playhead stands still
    // throughout. Its clicks are placed on the engine's clock, the first 80 ms on, at frame 3840.
    auto warm = running.metronome.scheduleCountIn(4, 0.5);
    ASSERT_TRUE(warm);
    EXPECT_DOUBLE_EQ(warm->firstDelayMs, 80.0);
    EXPECT_DOUBLE_EQ(warm->intervalMs, 500.0);
    running.run(2.0);
    const std::int64_t first = std::llround(0.08 * 48000);
    EXPECT_EQ(running.clickFrames(), (std::vector<std::int64_t>{first, first + 24000, first + 48000, first + 72000}));

    Rig suspended(true);
    EXPECT_FALSE(suspended.metronome.isWarm());
    auto cold = suspended.metronome.scheduleCountIn(4, 0.5);
    ASSERT_TRUE(cold);
    EXPECT_DOUBLE_EQ(cold->firstDelayMs, 250.0);
    EXPECT_DOUBLE_EQ(cold->intervalMs, 500.0);
    // Scheduling the count-in is itself what turns a suspended output warm.
    EXPECT_TRUE(suspended.metronome.isWarm());
}

TEST(Metronome, StartingASecondMetronomeStopsTheFirst) {
    Rig rig;
    FakeTimer otherTimer;
    // Shares the engine, whose list of active metronomes is how starting one stops the other.
    // Declared after rig and otherTimer, so it is destroyed before both.
    Metronome other([&] { return rig.playhead(); }, [&]() -> const std::vector<ClickEvent>& { return rig.events; },
                    &rig.engine, otherTimer);
    rig.metronome.setEnabled(true);
    other.setEnabled(true);
    rig.play(0.0);
    rig.metronome.start();
    EXPECT_TRUE(rig.timer.on);
    other.start();
    EXPECT_FALSE(rig.timer.on);
    EXPECT_TRUE(otherTimer.on);
    EXPECT_EQ(rig.engine.activeMetronomes(), std::vector<Metronome*>{&other});
    other.dispose();
    EXPECT_TRUE(rig.engine.activeMetronomes().empty());
}

} // namespace
} // namespace velvane
