// What the stage's click sounds, captured from the engine's output: clicks on the report's beat times to
// the sample across a tempo change and a ramp, and a count-in's clicks evenly spaced.

#include "../../audio/audio_test_support.h"
#include "model/cue_store.h"
#include "ui/stage/stage.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace velvane {
namespace {

constexpr int RATE = 48000;
constexpr int FRAME = 800; // one 60 Hz display frame of samples

struct ClickRig {
    AudioEngine engine{test::pumpedEngine(RATE * 40)};
    CueStore store;
    QWidget window;
    std::unique_ptr<Stage> stage;
    ClickRig() {
        StageServices services;
        services.audio = &engine;
        stage = std::make_unique<Stage>(&window, store, services);
    }
    // The display loop and the metronome's tick, each frame on the engine's own clock.
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            engine.pump(FRAME);
            stage->metronome().tick();
            if (store.playing()) stage->clockFrame();
        }
    }
};

TEST(StageClicks, ClicksLandOnTheReportsBeatsToTheSampleThroughATempoChangeAndARamp) {
    ClickRig rig;
    rig.store.setTempoEventAtBar(3, 90, false);
    rig.store.setTempoRamp(5, 90, 7, 150);
    rig.stage->toggleClick();
    ASSERT_TRUE(rig.stage->state().clickOn);
    rig.store.setPlaying(true);
    rig.run(16);
    rig.store.setPlaying(false);

    const std::vector<std::int64_t> heard = test::onsets(rig.engine.captured());
    std::vector<double> beats;
    for (const ClickEvent& e : rig.stage->clickEvents())
        if (e.time < rig.store.playheadSec() - 0.5) beats.push_back(e.time);
    ASSERT_GE(beats.size(), 25u);
    ASSERT_GE(heard.size(), beats.size());
    // Bar 1's downbeat falls on the press itself and sounds at once, within a display frame of where the
    // playhead leaves zero; the second click fixes that zero on the engine's clock, and every later one must
    // keep to it.
    EXPECT_LE(std::llabs(heard[1] - heard[0] - static_cast<std::int64_t>(0.5 * RATE)), FRAME);
    const std::int64_t zero = heard[1] - static_cast<std::int64_t>(std::llround(beats[1] * RATE));
    for (std::size_t i = 1; i < beats.size(); ++i) {
        SCOPED_TRACE("click " + std::to_string(i) + " at " + std::to_string(beats[i]) + " s");
        const auto expected = zero + static_cast<std::int64_t>(std::llround(beats[i] * RATE));
        EXPECT_LE(std::llabs(heard[i] - expected), 1);
    }
}

TEST(StageClicks, ACountInsClicksAreEvenlySpaced) {
    ClickRig rig;
    rig.store.setTempoEventAtBar(1, 100, false); // 0.6 s a beat
    rig.run(0.2);
    rig.stage->startCountIn();
    ASSERT_EQ(rig.stage->state().countingIn, 4);
    rig.run(3);
    const std::vector<std::int64_t> heard = test::onsets(rig.engine.captured());
    ASSERT_GE(heard.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(heard[i] - heard[i - 1], 0.6 * RATE) << "gap " << i;
}

} // namespace
} // namespace velvane
