#pragma once
// What the hit list shows, as plain values: the rows in time order with their landing, and the texts of
// its messages. The widget only lays these out and calls the store.

#include "timing-core/cue.h"
#include "timing-core/report.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct HitRowModel {
    std::string id;
    Timecode tc;
    std::string label;
    bool important = false;
    bool pinned = false;
    std::optional<int> pinBar;  // the pin's bar as displayed
    bool tcInvalid = false;     // not a valid timecode at the cue's rate (its rate changed since)
    std::string landsOn;        // "bar 12, beat 3"; empty without a report
    std::string closeness;      // "spot-on", "4 frames late"; "—" without a report
    std::string closenessClass; // "is-zero", "is-good", "is-warn"; empty without a report
    bool outsideTolerance = false;
    std::optional<int> targetBar; // as displayed
    std::optional<double> relSeconds;
};

// Every hit of the cue, sorted by its timecode's seconds (ties keep the stored order); the stored order is
// left alone. `displayBar` turns an actual bar into the composer's number.
[[nodiscard]] std::vector<HitRowModel> hitRows(const Cue& cue, const CueReport& report,
                                               const std::function<int(int)>& displayBar);

// "Added 1 sync point from {source}" / "Added {n} sync points from {source}".
[[nodiscard]] std::string addedMessage(int n, const std::string& source);
// "No timecodes found in {source} (at {rate} fps)".
[[nodiscard]] std::string noTimecodesMessage(const std::string& source, RateKey rate);
// The name a removal notice gives a hit: its label, or "sync point".
[[nodiscard]] std::string hitName(const std::string& label);

// The spotting drawer's file chooser takes these.
inline const std::vector<std::string> SPOTTING_EXTENSIONS = {"csv", "tsv", "txt", "edl"};

} // namespace velvane
