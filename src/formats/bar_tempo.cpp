/*
 * Reduces the tempo marks of one bar to a single tempo with the same duration, plus the tempo
 * carried onward. barTempo drops unusable marks, sorts the rest, keeps one per place, then adds up
 * the time of each stretch. The other two functions stand apart from it: one filters marks down to
 * those with a shown tempo, the other looks for words that announce a gradual change.
 */
#include "formats/bar_tempo.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velvane {

namespace {
constexpr double POSITION_EPSILON = 1e-9;
constexpr double TEMPO_EPSILON = 1e-6;
} // namespace

std::vector<TempoMark> shownTempoMarks(const std::vector<TempoMark>& marks) {
    std::vector<TempoMark> shown;
    for (const TempoMark& m : marks)
        if (m.shownQuarterTempo)
            shown.push_back(TempoMark{m.positionQuarters, *m.shownQuarterTempo, false, m.shownQuarterTempo});
    return shown;
}

bool namesGradualTempoChange(std::string_view words) {
    std::string word;
    const auto starts = [&](std::string_view stem) { return word.compare(0, stem.size(), stem) == 0; };
    // Runs one step past the end with a space, so that a word ending the text is tested too.
    for (std::size_t i = 0; i <= words.size(); ++i) {
        const char c = i < words.size() ? words[i] : ' ';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            word += char(c | 0x20);
            continue;
        }
        if (starts("accel") || starts("rit") || starts("rall")) return true;
        word.clear();
    }
    return false;
}

BarTempo barTempo(std::vector<TempoMark> marks, double barQuarters, std::optional<double> inForce) {
    std::erase_if(marks, [](const TempoMark& m) {
        return !std::isfinite(m.quarterTempo) || m.quarterTempo <= 0 || !std::isfinite(m.positionQuarters);
    });
    if (marks.empty()) return BarTempo{std::nullopt, inForce, false};
    const double length = std::isfinite(barQuarters) && barQuarters > 0 ? barQuarters : 0;
    // A mark placed beyond the bar lands on its end, where it takes no time in this bar but still
    // sets the carried tempo.
    for (TempoMark& m : marks) m.positionQuarters = std::clamp(m.positionQuarters, 0.0, length);
    // A stable sort keeps marks at the same place in document order, which the choice of the first
    // one below relies on.
    std::stable_sort(marks.begin(), marks.end(), [](const TempoMark& a, const TempoMark& b) {
        return a.positionQuarters < b.positionQuarters - POSITION_EPSILON;
    });
    // One tempo per place: the first playback tempo there, else the first mark there.
    std::vector<TempoMark> places;
    for (std::size_t i = 0; i < marks.size();) {
        std::size_t j = i;
        const TempoMark* chosen = &marks[i];
        while (j < marks.size() && marks[j].positionQuarters <= marks[i].positionQuarters + POSITION_EPSILON) {
            if (marks[j].playback && !chosen->playback) chosen = &marks[j];
            ++j;
        }
        places.push_back(*chosen);
        i = j;
    }

    // The stretch before the first mark plays at the tempo carried in; before any mark of the score the
    // first one holds from the start, as the structure's first tempo does.
    double tempo = places.front().positionQuarters <= POSITION_EPSILON ? places.front().quarterTempo
                                                                       : inForce.value_or(places.front().quarterTempo);
    double at = 0;
    double minutes = 0; // the bar's duration, in minutes
    double first = tempo;
    bool changes = false;
    // Adds the time from the current position up to the given one at the tempo now in force;
    // stretches of no length are ignored.
    const auto play = [&](double until) {
        if (until - at <= POSITION_EPSILON) return;
        minutes += (until - at) / tempo;
        if (std::abs(tempo - first) > TEMPO_EPSILON) changes = true;
        at = until;
    };
    for (const TempoMark& m : places) {
        play(m.positionQuarters);
        tempo = m.quarterTempo;
        // Nothing has been played yet, so this mark sets the bar's opening tempo and does not
        // count as a change.
        if (at <= POSITION_EPSILON) first = tempo;
    }
    play(length);
    BarTempo out;
    out.carriedQuarterTempo = places.back().quarterTempo;
    if (!changes || minutes <= 0) {
        out.downbeatQuarterTempo = first;
        return out;
    }
    // For example, four quarters entered at 120 with a mark of 60 at position 2 last 2/120 + 2/60
    // = 0.05 minutes, so the bar gets 4 / 0.05 = 80 and carries 60 onward.
    out.downbeatQuarterTempo = length / minutes; // the time-weighted harmonic mean of the bar's stretches
    out.averaged = true;
    return out;
}

} // namespace velvane
