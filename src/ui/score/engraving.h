#pragma once
// What the engraving worker answers, as plain records: the SVG (one per page) and the geometry the score
// view places, slices and annotates. Lengths are pixels of the SVG at its own size.

#include <optional>
#include <string>
#include <vector>

namespace velvane {

struct EngravedRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

struct EngravedMeasure {
    std::optional<int> bar; // the score's measure number, when it has one
    // The cue's bar: measures in the score's order count 1, 2, 3 ..., as the score readers count them, so
    // a pickup numbered 0 in the score is the cue's bar 1.
    int cueBar = 1;
    int page = 1;
    EngravedRect box; // the union of its staves' measure boxes
    EngravedRect ink; // the box and everything drawn from it (slurs, ties and hairpins reach past it)
};

struct EngravedStaff {
    std::string name;
    double y = 0; // the staff's top in the first measure
};

struct EngravedPage {
    std::string svg;
    double y = 0; // where the page starts in the stacked drawing
    double height = 0;
};

struct Engraving {
    double width = 0;
    double height = 0;
    std::vector<EngravedPage> pages;
    std::vector<EngravedMeasure> measures;
    std::vector<double> staffLines; // heights of the staff lines, sorted
    std::vector<EngravedStaff> staves;
};

// Either an engraving or the reason there is none, in words for the composer.
struct [[nodiscard]] EngraveResult {
    std::optional<Engraving> engraving;
    std::string error;
    [[nodiscard]] bool ok() const { return engraving.has_value(); }
};

// Reads one answer line of the worker (its "ok" answer or its "error").
[[nodiscard]] EngraveResult parseEngraveAnswer(const std::string& jsonLine);

} // namespace velvane
