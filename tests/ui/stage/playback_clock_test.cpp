/*
 * Runs a PlaybackClock over a real CueStore with a fake player and hand-turned clocks, so a test
 * decides how much time passes in each display frame. A test sets up the rig, calls play(), gives
 * one frame(0) to set the time origin and then steps on, reading the playhead back from the store.
 * The ports read the rig's fields through lambdas, so a changed field counts from the next call.
 * The engine value also moves the fake player, which keeps picture and clock in step until a seek,
 * a pause or the picture's end parts them.
 */
#include "model/cue_store.h"
#include "ui/stage/playback_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velvane {
namespace {

// A player whose time runs on the test's clock while playing, with an end and a sound of its own
// switchable.
struct FakeMedia final : StageMedia {
    // Borrowed from the rig and read without a null check, so it must be set before the player
    // starts.
    double* clock = nullptr;
    bool isLoaded = true;
    double duration = 100;
    bool isPaused = true;
    double pausedAt = 0;
    // While playing, the time is anchorTime plus what the clock has gained since anchorClock:
    // started at 4 with the clock at 10, it reads 6 when the clock reads 12.
    double anchorClock = 0, anchorTime = 0;
    bool muted = false;
    bool sound = false;
    int seeks = 0;
    // Also makes ended() and a pause() during playback throw, as both read currentTime().
    bool throwOnTime = false;

    bool loaded() override { return isLoaded; }
    bool ended() override { return currentTime() >= duration; }
    double lastFrameSeconds() override { return duration - 1.0 / 24; }
    bool paused() override { return isPaused; }
    bool seeking() override { return false; }
    bool hasEnoughData() override { return true; }
    double currentTime() override {
        if (throwOnTime) throw std::runtime_error("decoder lost");
        // The cap returns exactly the duration once the end is passed, which is what lets ended()
        // compare with >= and stay true.
        return isPaused ? pausedAt : std::min(duration, anchorTime + (*clock - anchorClock));
    }
    void setCurrentTime(double s) override {
        ++seeks;
        if (isPaused)
            pausedAt = s;
        else {
            // Both anchors move together; with the old anchorClock the time already played would
            // be added to the new position a second time.
            anchorTime = s;
            anchorClock = *clock;
        }
    }
    bool play() override {
        // Anchoring again here would throw the player back to pausedAt, which is stale while it
        // runs.
        if (!isPaused) return true;
        anchorTime = pausedAt;
        anchorClock = *clock;
        isPaused = false;
        return true;
    }
    void pause() override {
        if (isPaused) return;
        // Must come before the flag changes, because currentTime() returns the old pausedAt as
        // soon as isPaused is true.
        pausedAt = currentTime();
        isPaused = true;
    }
    void setMuted(bool m) override { muted = m; }
    void setVolume(double) override {}
    bool hasOwnSound() override { return sound; }
};

struct ClockRig {
    CueStore store;
    double engine = 10; // the engine's clock: any origin
    double wallMs = 1e6;
    FakeMedia media;
    bool engineOwns = true;
    bool musicLoaded = false;
    double musicDuration = 0;
    bool rehearsing = false;
    std::vector<double> engineSyncs;
    int seeksToldMetronome = 0;
    std::vector<std::string> glitches;
    // Declared last and so destroyed first, while the store, the player and the fields its ports
    // read are still alive.
    std::unique_ptr<PlaybackClock> clock;

    ClockRig() {
        // The player and the lambdas below keep addresses inside this rig, so a ClockRig must stay
        // where it was constructed.
        media.clock = &engine;
        ClockPorts p;
        p.engineNow = [this] { return std::optional<double>(engine); };
        p.engineOwns = [this] { return engineOwns; };
        p.engineSync = [this](double t) { engineSyncs.push_back(t); };
        p.engineStop = [] {};
        p.musicLoaded = [this] { return musicLoaded; };
        p.musicDuration = [this] { return musicDuration; };
        p.musicSync = [](double) {};
        p.musicStop = [] {};
        p.notifySeek = [this] { ++seeksToldMetronome; };
        p.wallMs = [this] { return wallMs; };
        p.videoMuted = [] { return false; };
        p.rehearsing = [this] { return rehearsing; };
        p.rehearseSpan = [this] { return rehearseSpan(store); };
        p.glitch = [this](const std::string& d) { glitches.push_back(d); };
        clock = std::make_unique<PlaybackClock>(store, media, std::move(p));
    }
    void play() {
        store.setPlaying(true);
        clock->start(0);
    }
    // One display frame after `dt` seconds on every clock.
    void frame(double dt) {
        engine += dt;
        wallMs += dt * 1000;
        clock->frame(0);
    }
};

TEST(PlaybackClock, TheEngineClockMovesThePlayheadAndThePictureFollows) {
    ClockRig rig;
    rig.play();
    rig.frame(0); // the first reading sets the origin
    for (int i = 0; i < 600; ++i) rig.frame(1.0 / 60);
    EXPECT_NEAR(rig.store.playheadSec(), 10.0, 1e-9);
    EXPECT_FALSE(rig.media.paused());
    EXPECT_NEAR(rig.media.currentTime(), rig.store.playheadSec(), 1.0 / 60) << "started at the playhead";
    EXPECT_EQ(rig.media.seeks, 0) << "no seek while the two agree";
    // The engine last heard the playhead as it stood before this frame's advance, hence one frame
    // behind.
    EXPECT_NEAR(rig.engineSyncs.back(), rig.store.playheadSec() - 1.0 / 60, 1e-9);
}

TEST(PlaybackClock, AStallOfTheClockIsClampedAndNeverRunsBackwards) {
    ClockRig rig;
    rig.play();
    rig.frame(0);
    // A single frame may move the playhead by 0.25 s at most, so 2 s of stall costs only that
    // much.
    rig.frame(2.0);
    EXPECT_DOUBLE_EQ(rig.store.playheadSec(), 0.25);
    // The engine clock now reads less than at the last frame; the negative step must count as
    // none.
    rig.engine -= 1;
    rig.frame(0);
    EXPECT_DOUBLE_EQ(rig.store.playheadSec(), 0.25);
}

TEST(PlaybackClock, ThePictureEndingStopsTheTransportOnItsLastFrameUnlessTheMusicRunsLonger) {
    for (const bool longerMusic : {false, true}) {
        SCOPED_TRACE(longerMusic ? "music runs to 8 s" : "no music");
        ClockRig rig;
        rig.media.duration = 3;
        rig.musicLoaded = longerMusic;
        // Set in both rounds: without loaded music this length has to be ignored, and the
        // transport stops with the 3 s picture.
        rig.musicDuration = 8;
        rig.play();
        rig.frame(0);
        for (int i = 0; i < 60 * 5; ++i) rig.frame(1.0 / 60);
        EXPECT_EQ(rig.store.playing(), longerMusic);
        for (int i = 0; i < 60 * 5; ++i) rig.frame(1.0 / 60);
        EXPECT_FALSE(rig.store.playing());
        if (longerMusic)
            EXPECT_NEAR(rig.store.playheadSec(), 8.0, 0.05);
        else
            EXPECT_DOUBLE_EQ(rig.store.playheadSec(), 3.0 - 1.0 / 24) << "on the picture's last frame, not past it";
    }
}

TEST(PlaybackClock, TheABLoopWrapsToItsStartUnlessRehearsing) {
    ClockRig rig;
    rig.store.setLoopRegion(LoopRegion{22, 38}); // bars 12-20 at 2 s a bar
    rig.store.seek(37.9);
    rig.play();
    rig.frame(0);
    // 37.9 + 0.2 overshoots the loop's end. The wrap is decided at the start of a frame, so 38.1
    // stays visible until the next one.
    rig.frame(0.2);
    EXPECT_NEAR(rig.store.playheadSec(), 38.1, 1e-9);
    rig.frame(1.0 / 60);
    EXPECT_NEAR(rig.store.playheadSec(), 22 + 1.0 / 60, 1e-9) << "wrapped, then advanced";
    EXPECT_EQ(rig.seeksToldMetronome, 1);
}

TEST(PlaybackClock, TheRehearseLoopWrapsAtItsSpan) {
    ClockRig rig;
    // One hour and 2 s is bar 2's downbeat, so the span ends 0.4 s before bar 3: 4 - 0.4 = 3.6.
    // The loop region set below would have wrapped at 1.
    const std::string hit = rig.store.addHit(Timecode{1, 0, 2, 0}, "door");
    rig.store.selectHit(hit);
    rig.store.setLoopRegion(LoopRegion{0, 1}); // ignored while rehearsing
    rig.rehearsing = true;
    rig.store.seek(3.5);
    rig.play();
    rig.frame(0);
    for (int i = 0; i < 6; ++i) rig.frame(1.0 / 60);
    EXPECT_NEAR(rig.store.playheadSec(), 3.6, 1e-9);
    rig.frame(1.0 / 60);
    EXPECT_NEAR(rig.store.playheadSec(), 1.0 / 60, 1e-9) << "bar 1 minus 0.4 s clamps to 0";
}

TEST(PlaybackClock, AFollowedMasterDrivesWithBendAndJumps) {
    ClockRig rig;
    rig.store.setFollowing(true);
    rig.play();
    rig.frame(0);
    rig.store.setFollowReport(true, 10.0, 1, rig.wallMs);
    rig.frame(1.0 / 60);
    EXPECT_NEAR(rig.store.playheadSec(), 10 + 1.0 / 60, 1e-9) << "more than 0.12 s off: a jump";
    rig.store.setFollowReport(true, 10.1, 2, rig.wallMs);
    const double before = rig.store.playheadSec();
    // The master is at 10.11 after this step and the playhead was at 10.0167. The gap of 0.093 s
    // is under the 0.12 s that causes a jump, so the playhead bends.
    rig.frame(0.01);
    EXPECT_NEAR(rig.store.playheadSec() - before, 0.01 * 1.06, 1e-9) << "ahead by 0.093 s: 6 % faster";
}

TEST(PlaybackClock, AMasterThatFallsSilentWhilePlayingStopsThePlayheadWhereItIs) {
    ClockRig rig;
    rig.store.setFollowing(true);
    rig.play();
    rig.frame(0);
    rig.store.setFollowReport(true, 20.0, 1, rig.wallMs);
    // The position is carried on from the last report by the wall clock: 20.0 plus one second
    // gives 21.0.
    for (int i = 0; i < 60; ++i) rig.frame(1.0 / 60); // a second of reports going missing
    ASSERT_TRUE(rig.store.playing()) << "a second without a report is still a master playing";
    const double held = rig.store.playheadSec();
    EXPECT_NEAR(held, 21.0, 0.02);
    for (int i = 0; i < 600; ++i) rig.frame(1.0 / 60); // ten more seconds of silence
    EXPECT_FALSE(rig.store.playing());
    EXPECT_NEAR(rig.store.playheadSec(), held, 0.02) << "no runaway on the master's last word";
}

TEST(PlaybackClock, PickupBarsRunOnTheClockAndWarmThePlayerBeforeThePicture) {
    ClockRig rig;
    rig.engineOwns = false;
    rig.store.setVideoStartBar(3); // the picture starts at 4 s
    rig.play();
    rig.frame(0);
    EXPECT_FALSE(rig.clock->preRollPending()) << "the player has no sound of its own: no pre-roll";
    double last = 0;
    bool warmed = false;
    for (int i = 0; i < 60 * 6; ++i) {
        rig.frame(1.0 / 60);
        if (rig.clock->warmUpRunning()) {
            warmed = true;
            EXPECT_GT(rig.store.playheadSec(), 4 - 1.2);
            EXPECT_LT(rig.store.playheadSec(), 4 - 0.2);
            // Ends the warm-up on the first frame that shows it, so the rest of the loop covers
            // the hand-over to the picture.
            rig.clock->finishWarmUp();
        }
        EXPECT_GE(rig.store.playheadSec(), last);
        // One frame is 0.0167 s, so 0.02 allows for a slight correction but not for a skipped
        // frame.
        EXPECT_LT(rig.store.playheadSec() - last, 0.02) << "no jump at the hand-over";
        last = rig.store.playheadSec();
    }
    EXPECT_TRUE(warmed);
    EXPECT_NEAR(rig.store.playheadSec(), 6.0, 0.05);
    EXPECT_NEAR(rig.media.currentTime(), rig.store.playheadSec() - 4, 0.05) << "the picture drives from bar 3";
}

TEST(PlaybackClock, APlayerWithItsOwnSoundPreRollsMutedThenHandsOver) {
    ClockRig rig;
    rig.engineOwns = false;
    rig.media.sound = true;
    rig.store.seek(5);
    rig.play();
    EXPECT_TRUE(rig.clock->preRollPending());
    EXPECT_TRUE(rig.media.muted);
    // The player starts 0.3 s early, at 5 - 0.3, and needs 18 frames to reach the playhead; the
    // loop below allows 30.
    EXPECT_NEAR(rig.media.currentTime(), 4.7, 1e-9);
    rig.frame(0);
    for (int i = 0; i < 30 && rig.clock->preRollPending(); ++i) rig.frame(1.0 / 60);
    EXPECT_FALSE(rig.clock->preRollPending());
    EXPECT_FALSE(rig.media.muted);
    EXPECT_NEAR(rig.store.playheadSec(), 5, 1e-9) << "the playhead waited for the sound to reach it";
}

TEST(PlaybackClock, AFailureInsideAFrameIsReportedAndTheLoopGoesOn) {
    ClockRig rig;
    rig.play();
    rig.frame(0);
    rig.media.throwOnTime = true;
    rig.frame(1.0 / 60);
    // An assertion, not an expectation, because the next line reads element 0.
    ASSERT_EQ(rig.glitches.size(), 1u);
    EXPECT_EQ(rig.glitches[0], "tick: decoder lost");
    rig.media.throwOnTime = false;
    rig.frame(1.0 / 60);
    EXPECT_TRUE(rig.store.playing());
    EXPECT_GT(rig.store.playheadSec(), 0);
}

} // namespace
} // namespace velvane
