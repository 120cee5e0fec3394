// MIDI Time Code through a real MIDI system: a JACK server with its dummy driver (no sound card), Velvane's
// virtual port "Velvane MTC" read by a port of the test's own, and code of the test's own chased by Velvane.
// Skipped when jackd is not installed.
#include "audio/midi_port.h"
#include "audio/mtc_generator.h"
#include "jack_server.h"
#include "timing-core/mtc_chase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velvane {
namespace {

using test::JackServer;
using test::sleepSeconds;
using test::steadyNow;

struct Heard {
    std::vector<std::uint8_t> bytes;
    double at = 0; // steady seconds
};

class Ear {
  public:
    explicit Ear(const std::string& source) {
        MidiIn::Opened opened = MidiIn::open(
            MidiSystem::jack, source,
            [this](std::span<const std::uint8_t> bytes, double at) {
                const std::lock_guard lock(mutex_);
                heard_.push_back({{bytes.begin(), bytes.end()}, at});
            },
            "test-reader");
        error = opened.error;
        port_ = std::move(opened.port);
    }
    std::vector<Heard> heard() const {
        const std::lock_guard lock(mutex_);
        return heard_;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        heard_.clear();
    }
    std::string error;

  private:
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
    std::unique_ptr<MidiIn> port_;
};

bool isFullFrame(const Heard& h) { return decodeFullFrame(h.bytes).has_value(); }
bool isQuarter(const Heard& h) { return h.bytes.size() == 2 && h.bytes[0] == MTC_QUARTER_FRAME_STATUS; }

TEST_F(JackServer, VelvaneSendsQuarterFramesOnTheClockAndAFullFrameOnEachLocate) {
    MidiOut::Opened out = MidiOut::openVirtual(MidiSystem::jack);
    ASSERT_TRUE(out.port) << out.error;
    Ear ear(MTC_PORT_NAME);
    ASSERT_TRUE(ear.error.empty()) << ear.error;
    MtcGenerator generator(*out.port, steadyNow);
    const MtcTimeline cue{{1, 0, 0, 0}, RateKey::R25};
    const double frame = 0.04;

    // Stopped: a locate is one full frame and nothing else.
    generator.locate(cue, 10.0);
    sleepSeconds(0.2);
    const std::vector<Heard> located = ear.heard();
    ASSERT_EQ(located.size(), 1U);
    EXPECT_EQ(decodeFullFrame(located[0].bytes)->tc, (Timecode{1, 0, 10, 0}));

    // Rolling for a second from 10 s, then stopped. On a shared machine a run can be hit by a stall that is
    // the machine's (the sender or the server not scheduled for a millisecond or more); the timing is then
    // measured again, at most three runs, while what arrives must be right in every run.
    // A run in which the server itself dropped periods (xruns: the machine did not schedule it in time) says
    // nothing about the sender's timing: its spacing is recorded but not held to the bound.
    std::string timing;
    bool measured = false;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const int xrunsBefore = serverXruns();
        ear.clear();
        const double rolledAt = steadyNow();
        generator.roll(cue, 10.0, rolledAt);
        sleepSeconds(1.0);
        const double stopPlayhead = 10.0 + (steadyNow() - rolledAt);
        generator.locate(cue, stopPlayhead);
        sleepSeconds(0.2);
        const std::vector<Heard> heard = ear.heard();

        std::vector<Heard> quarters;
        std::vector<std::size_t> fulls;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (isQuarter(heard[i])) quarters.push_back(heard[i]);
            if (isFullFrame(heard[i])) fulls.push_back(i);
        }
        // One full frame as it starts rolling (before any quarter frame), one as it stops (after all of them).
        ASSERT_EQ(fulls.size(), 2U);
        EXPECT_EQ(fulls[0], 0U);
        EXPECT_EQ(fulls[1], heard.size() - 1);
        EXPECT_EQ(decodeFullFrame(heard[fulls[1]].bytes)->tc, mtcLabelAt(cue, stopPlayhead));
        ASSERT_GE(quarters.size(), 96U);
        ASSERT_LE(quarters.size(), 101U);

        MtcQuarterFrameState state;
        std::vector<double> spacingErrorMs;
        int sets = 0;
        for (std::size_t i = 0; i < quarters.size(); ++i) {
            ASSERT_EQ((quarters[i].bytes[1] >> 4) & 7, static_cast<int>(i % 8))
                << "quarter frame " << i << " out of order; server xruns " << serverXruns();
            if (i > 0) {
                const double spacingMs = (quarters[i].at - quarters[i - 1].at) * 1000.0;
                spacingErrorMs.push_back(std::abs(spacingMs - frame / 4 * 1000.0));
            }
            const std::optional<MtcFix> fix = pushQuarterFrame(state, quarters[i].bytes[1]);
            if (!fix) continue;
            ++sets;
            // Eight quarter frames name the frame under the playhead when the set's first one went out, and the
            // receiver reads it two frames on.
            const double setStart = 10.0 + (quarters[i - 7].at - rolledAt);
            const Timecode named = mtcLabelAt(cue, setStart + 0.002);
            EXPECT_EQ(fix->tc, framesToTC(static_cast<double>(tcToFrames(named, RateKey::R25) + 2), RateKey::R25))
                << "set ending with quarter frame " << i;
        }
        EXPECT_GE(sets, 12);
        // Quarter frames 10 ms apart at 25 fps, within 1 ms. The server moves MIDI once a period (a third of a
        // millisecond here); the bound is held by 95 % of the spacings, the typical one well inside it, and
        // the worst is recorded beside the result.
        std::sort(spacingErrorMs.begin(), spacingErrorMs.end());
        const double median = spacingErrorMs[spacingErrorMs.size() / 2];
        const double p95 = spacingErrorMs[spacingErrorMs.size() * 95 / 100];
        timing = "median " + std::to_string(median) + " ms, 95 % " + std::to_string(p95) + " ms, worst " +
                 std::to_string(spacingErrorMs.back()) + " ms; sender's worst lateness " +
                 std::to_string(generator.worstLateSeconds() * 1000) + " ms; server xruns " +
                 std::to_string(serverXruns());
        RecordProperty("runs", run);
        RecordProperty("spacing_error_median_us", static_cast<int>(median * 1000));
        RecordProperty("spacing_error_p95_us", static_cast<int>(p95 * 1000));
        RecordProperty("spacing_error_worst_us", static_cast<int>(spacingErrorMs.back() * 1000));
        if (serverXruns() > xrunsBefore) {
            RecordProperty("run_with_server_xruns", run);
            continue;
        }
        measured = true;
        if (median < 0.5 && p95 < 1.0) {
            timing.clear();
            break;
        }
    }
    if (measured)
        EXPECT_TRUE(timing.empty()) << "quarter-frame spacing off by more than 1 ms: " << timing;
    else
        std::cerr << "quarter-frame spacing not judged: the server had xruns in every run (" << timing << ")\n";
    EXPECT_EQ(generator.refused(), 0U);
}

TEST_F(JackServer, CodeFromAnotherMachineDrivesThePlayheadAndItsSilenceStopsIt) {
    // The test is the other machine: code at 25 fps from 01:00:10:00 on a port of its own.
    MidiOut::Opened master = MidiOut::openVirtual(MidiSystem::jack, "DAW MTC", "test-daw");
    ASSERT_TRUE(master.port) << master.error;
    const std::vector<std::string> sources = MidiIn::sources(MidiSystem::jack);
    EXPECT_NE(std::find(sources.begin(), sources.end(), "test-daw:DAW MTC"), sources.end());

    std::mutex mutex;
    std::vector<MtcChaseReport> reports;
    MtcChaseState chase;
    const MtcTimeline cue{{1, 0, 0, 0}, RateKey::R25};
    MidiIn::Opened in = MidiIn::open(MidiSystem::jack, "DAW MTC", [&](std::span<const std::uint8_t> bytes, double at) {
        const std::lock_guard lock(mutex);
        if (auto r = chaseMessage(chase, cue, bytes, at * 1000.0)) reports.push_back(*r);
    });
    ASSERT_TRUE(in.port) << in.error;

    const MtcTimeline daw{{1, 0, 10, 0}, RateKey::R25};
    auto generator = std::make_unique<MtcGenerator>(*master.port, steadyNow);
    const double startedAt = steadyNow();
    generator->roll(daw, 0.0, startedAt);
    sleepSeconds(1.0);
    generator.reset(); // the code stops arriving, with no full frame
    const double stoppedAt = steadyNow();
    sleepSeconds(0.1);

    std::vector<MtcChaseReport> got;
    {
        const std::lock_guard lock(mutex);
        got = reports;
    }
    ASSERT_GE(got.size(), 2U);
    EXPECT_FALSE(got.front().playing); // the full frame as the master starts
    EXPECT_NEAR(got.front().seconds, 10.0, 1e-9);
    double worst = 0;
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].playing);
        EXPECT_FALSE(got[i].jump);
        // The cue's playhead, 10 s into it, against where the master was when the report arrived.
        const double master = 10.0 + (got[i].atMs / 1000.0 - startedAt);
        worst = std::max(worst, std::abs(got[i].seconds - master));
    }
    EXPECT_LT(worst, 0.04) << "within a frame";
    RecordProperty("worst_chase_error_us", static_cast<int>(worst * 1e6));

    // Silence: nothing yet at 0.2 s after the last code, the stop at 0.25 s.
    std::optional<MtcChaseReport> stop;
    {
        const std::lock_guard lock(mutex);
        EXPECT_FALSE(chaseSilence(chase, (stoppedAt + 0.15) * 1000.0));
        stop = chaseSilence(chase, (stoppedAt + 0.3) * 1000.0);
    }
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->playing);
    EXPECT_NEAR(stop->seconds, 10.0 + (stoppedAt - startedAt), 0.05);
}

} // namespace
} // namespace velvane
