#pragma once
// Cues and a small Standard MIDI File reader for the export tests.
#include "timing-core/cue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velvane::testing {

inline Cue quarterCue(double tempo, std::string name = "Cue") {
    Cue c = defaultCue();
    c.name = std::move(name);
    c.tempo = constantTempoMap(tempo);
    return c;
}

// A hit `seconds` after bar 1 at the cue's rate (24 fps unless set), to the nearest frame.
inline HitPoint hitAtSeconds(const Cue& cue, double seconds, std::string label = {}, std::string id = "h") {
    const double frames = static_cast<double>(cueStartFrames(cue)) + seconds * rateInfo(cue.rate).fps;
    return makeHit(std::move(id), framesToTC(frames, cue.rate), std::move(label));
}

struct MidiEventRead {
    std::int64_t tick = 0;
    int type = 0; // meta type
    std::vector<std::uint8_t> data;
    [[nodiscard]] std::string text() const { return {data.begin(), data.end()}; }
    [[nodiscard]] std::int64_t mpqn() const { return (data[0] << 16) | (data[1] << 8) | data[2]; }
};

// The meta events of a format-0 file (the only kind the exporter writes), with absolute ticks.
inline std::vector<MidiEventRead> readMetaEvents(const std::vector<std::uint8_t>& f) {
    std::vector<MidiEventRead> out;
    std::size_t i = 22; // after MThd (14) and the MTrk header (8)
    std::int64_t tick = 0;
    auto vlq = [&]() {
        std::int64_t v = 0;
        while (true) {
            const std::uint8_t b = f.at(i++);
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
    };
    while (i < f.size()) {
        tick += vlq();
        if (f.at(i++) != 0xFF) return out;
        MidiEventRead e;
        e.tick = tick;
        e.type = f.at(i++);
        const auto len = static_cast<std::size_t>(vlq());
        e.data.assign(f.begin() + static_cast<std::ptrdiff_t>(i), f.begin() + static_cast<std::ptrdiff_t>(i + len));
        i += len;
        out.push_back(e);
    }
    return out;
}

inline std::vector<MidiEventRead> ofType(const std::vector<MidiEventRead>& events, int type) {
    std::vector<MidiEventRead> out;
    for (const auto& e : events)
        if (e.type == type) out.push_back(e);
    return out;
}

} // namespace velvane::testing
