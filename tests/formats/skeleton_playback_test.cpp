// The score skeleton as a notation program plays it: MuseScore 3 reads the MusicXML and writes its own
// playback as a MIDI file, whose tempo and meter events give the time of every bar it plays. Each bar must
// start within one frame of Velvane's downbeat for that bar, through ramps, holds and meter changes. The
// score MuseScore saves from it must read back as the cue's own tempo changes, not a step per beat.
#include "formats/musescore_reader.h"
#include "timing-core/bars.h"
#include "timing-core/export_musicxml.h"
#include "timing-core/project_file.h"
#include "timing-core/tempo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velvane {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a notation program's MIDI file says about time: its division and every tempo and meter event of
// every track (channel events are stepped over, running status included).
struct PlayedTime {
    int division = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> tempos;        // tick, microseconds per quarter
    std::vector<std::pair<std::int64_t, std::pair<int, int>>> meters; // tick, numerator / denominator
};

PlayedTime readPlayedTime(const std::string& f) {
    PlayedTime out;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(f.at(i)); };
    const auto be = [&](std::size_t i, int n) {
        std::int64_t v = 0;
        for (int k = 0; k < n; ++k) v = (v << 8) | byte(i + std::size_t(k));
        return v;
    };
    if (f.compare(0, 4, "MThd") != 0) return out;
    const auto tracks = be(10, 2);
    out.division = int(be(12, 2));
    std::size_t i = 8 + std::size_t(be(4, 4));
    for (std::int64_t t = 0; t < tracks && i + 8 <= f.size(); ++t) {
        const std::size_t end = i + 8 + std::size_t(be(i + 4, 4));
        i += 8;
        std::int64_t tick = 0;
        std::uint8_t status = 0;
        const auto vlq = [&]() {
            std::int64_t v = 0;
            for (std::uint8_t b = 0x80; b & 0x80;) {
                b = byte(i++);
                v = (v << 7) | (b & 0x7F);
            }
            return v;
        };
        while (i < end) {
            tick += vlq();
            if (byte(i) & 0x80) status = byte(i++);
            if (status == 0xFF) {
                const std::uint8_t type = byte(i++);
                const auto len = std::size_t(vlq());
                if (type == 0x51) out.tempos.emplace_back(tick, be(i, 3));
                if (type == 0x58) out.meters.push_back({tick, {byte(i), 1 << byte(i + 1)}});
                i += len;
                status = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                i += std::size_t(vlq());
                status = 0;
            } else {
                i += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            }
        }
        i = end;
    }
    std::stable_sort(out.tempos.begin(), out.tempos.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::stable_sort(out.meters.begin(), out.meters.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
}

// Seconds from tick 0 to the start of each bar 1..bars as the file plays: bars from its meter events,
// time from its tempo events (the last event at a tick governs it).
std::vector<double> playedBarStarts(const PlayedTime& p, int bars) {
    std::vector<std::int64_t> ticks;
    std::int64_t tick = 0;
    std::pair<int, int> meter{4, 4};
    std::size_t m = 0;
    for (int bar = 1; bar <= bars; ++bar) {
        while (m < p.meters.size() && p.meters[m].first <= tick) meter = p.meters[m++].second;
        ticks.push_back(tick);
        tick += std::int64_t(p.division) * 4 * meter.first / meter.second;
    }
    std::vector<double> out;
    double seconds = 0;
    std::int64_t at = 0;
    std::int64_t mpqn = 500000;
    std::size_t t = 0;
    for (const std::int64_t barTick : ticks) {
        while (t < p.tempos.size() && p.tempos[t].first <= barTick) {
            seconds += double(p.tempos[t].first - at) / p.division * double(mpqn) / 1e6;
            at = p.tempos[t].first;
            mpqn = p.tempos[t++].second;
        }
        out.push_back(seconds + double(barTick - at) / p.division * double(mpqn) / 1e6);
    }
    return out;
}

// A cue of steep and bent ramps, mixed meters, holds inside a ramp and on a bar's last beat, a caesura,
// a tempo change on beat 3, tempos the printed marks round, and hits inside ramps.
Cue rampCue(RateKey rate) {
    Cue cue = defaultCue();
    cue.name = "Ramps";
    cue.rate = rate;
    cue.timeSignatures = {{1, 4, 4}, {6, 7, 8}, {8, 3, 4}, {12, 4, 4}};
    cue.tempo.events = {TempoEvent{1, std::nullopt, 60, true, std::nullopt},
                        TempoEvent{4, std::nullopt, 132.5, true, 0.8},
                        TempoEvent{10, std::nullopt, 71.25, false, std::nullopt},
                        TempoEvent{13, 3, 97.37, true, 0.25},
                        TempoEvent{20, std::nullopt, 150, true, std::nullopt},
                        TempoEvent{24, std::nullopt, 84.6, false, std::nullopt}};
    cue.holds = {Hold{5, 2, 1.5, std::nullopt}, Hold{11, 3, 0.8, std::nullopt}, Hold{16, 4, 2, HoldKind::Caesura}};
    const TempoSegments tempo = compileCueTempo(cue);
    for (const double beat : {2.37, 9.5, 30.2, 61.7, 75.1}) {
        const double frames = double(cueStartFrames(cue)) + secondsToFrames(timeAtBeat(tempo, beat), rate);
        cue.hits.push_back(makeHit("h" + std::to_string(int(beat)), framesToTC(frames, rate)));
    }
    return cue;
}

// Counted in eighths: a ramp from beat 4 of a 6/8 bar through a 7/8 bar, and a hold after the last change.
Cue eighthsCue() {
    Cue cue = defaultCue();
    cue.name = "Eighths";
    cue.rate = RateKey::R25;
    cue.beatUnit = 8;
    cue.timeSignatures = {{1, 6, 8}, {4, 7, 8}, {5, 6, 8}};
    cue.tempo.events = {TempoEvent{1, std::nullopt, 180, false, std::nullopt},
                        TempoEvent{2, 4, 200, true, std::nullopt},
                        TempoEvent{5, std::nullopt, 150.37, false, std::nullopt}};
    cue.holds = {Hold{6, 1, 2, std::nullopt}, Hold{9, 3, 1, std::nullopt}};
    return cue;
}

Cue featureCue() {
    const ProjectRead read = deserializeProjectFile(fileText(VELVANE_SOURCE_DIR "/bench/fixtures/feature-cue.velvane"));
    EXPECT_TRUE(read.project.has_value());
    return read.project ? read.project->cues.at(0) : defaultCue();
}

int measureCount(const std::string& xml) {
    int n = 0;
    for (auto at = xml.find("<measure "); at != std::string::npos; at = xml.find("<measure ", at + 1)) ++n;
    return n;
}

TEST(SkeletonPlayback, MuseScorePlaysEveryBarWithinAFrame) {
    if (std::system("command -v mscore3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "MuseScore 3 (mscore3) is not installed";
    struct Case {
        const char* name;
        Cue cue;
    };
    const Case cases[] = {{"feature", featureCue()},
                          {"ramps-23976", rampCue(RateKey::R23_976)},
                          {"ramps-2997df", rampCue(RateKey::R29_97df)},
                          {"eighths-25", eighthsCue()}};
    const fs::path dir = fs::temp_directory_path() / ("velvane-skeleton-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Removed however the test ends.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> cleanup(&dir, [](const fs::path* d) {
        std::error_code ignored;
        fs::remove_all(*d, ignored);
    });
    // One MuseScore start converts every score: its start-up is most of the time.
    std::string job = "[";
    for (const Case& c : cases) {
        std::ofstream(dir / (std::string(c.name) + ".musicxml"), std::ios::binary) << exportMusicXml(c.cue);
        const std::string stem = (dir / c.name).string();
        job += std::string(job.size() > 1 ? "," : "") + "{\"in\":\"" + stem + ".musicxml\",\"out\":[\"" + stem +
               ".mid\",\"" + stem + ".mscz\"]}";
    }
    std::ofstream(dir / "job.json") << job << "]";
    const std::string command =
        "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen mscore3 -j job.json >mscore.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << fileText(dir / "mscore.log");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bars = measureCount(exportMusicXml(c.cue));
        const PlayedTime played = readPlayedTime(fileText(dir / (std::string(c.name) + ".mid")));
        ASSERT_GT(played.division, 0);
        const std::vector<double> starts = playedBarStarts(played, bars);
        const TempoSegments tempo = compileCueTempo(c.cue);
        const std::vector<TimeSignature> sigs = normalizeTimeSignatures(c.cue.timeSignatures);
        const double frame = 1 / rateInfo(c.cue.rate).fps;
        int worstBar = 1;
        double worst = 0;
        for (int bar = 1; bar <= bars; ++bar) {
            const double velvane = timeAtBeat(tempo, downbeatBeatIndex(bar, sigs, c.cue.beatUnit));
            const double off = starts[std::size_t(bar - 1)] - velvane;
            if (std::fabs(off) > std::fabs(worst)) {
                worst = off;
                worstBar = bar;
            }
            EXPECT_LT(std::fabs(off), frame) << "bar " << bar;
        }
        // Saved by MuseScore and read back: one tempo per cue event, at its bar, as its mark prints it.
        const std::string mscz = fileText(dir / (std::string(c.name) + ".mscz"));
        const ImportResult read =
            parseMsczStructure(std::span(reinterpret_cast<const std::uint8_t*>(mscz.data()), mscz.size()));
        ASSERT_TRUE(read.ok()) << read.error;
        const std::vector<TempoEvent> events = sortedTempoEvents(c.cue.tempo);
        ASSERT_EQ(read.data->tempoEvents.size(), events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(read.data->tempoEvents[i].startBar, events[i].startBar);
            EXPECT_NEAR(read.data->tempoEvents[i].tempo, events[i].tempo, 0.01);
        }
        std::cout << "[ skeleton ] " << c.name << ": " << bars << " bars, worst bar " << worstBar << " off by "
                  << worst * 1000 << " ms (" << worst / frame << " frames)\n";
    }
}

} // namespace
} // namespace velvane
