#include "formats/marker_fcpxml.h"

#include "formats/line_numbers.h"
#include "formats/xml_walk.h"
#include "timing-core/exact_rate.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace velvane {
namespace {

// An exact time: num / den seconds (den > 0).
struct RationalSeconds {
    std::int64_t num = 0;
    std::int64_t den = 1;
};

// Values stay small enough in real files (den up to 240000, times up to days); past this a file is refused
// rather than overflowed.
constexpr std::int64_t RATIONAL_LIMIT = std::int64_t{1} << 40;

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > RATIONAL_LIMIT || value < -RATIONAL_LIMIT)
        return std::nullopt;
    return value;
}

// "1001/24000s", "3600s", "0s"; anything else is nothing.
std::optional<RationalSeconds> parseTime(std::string_view text) {
    if (text.empty() || text.back() != 's') return std::nullopt;
    text.remove_suffix(1);
    const auto slash = text.find('/');
    const auto num = wholeNumber(text.substr(0, slash));
    if (!num) return std::nullopt;
    if (slash == std::string_view::npos) return RationalSeconds{*num, 1};
    const auto den = wholeNumber(text.substr(slash + 1));
    if (!den || *den <= 0) return std::nullopt;
    return RationalSeconds{*num, *den};
}

// a + (b - c), exactly while it fits; nothing past the limit.
std::optional<RationalSeconds> offsetBy(RationalSeconds a, RationalSeconds b, RationalSeconds c) {
    const long double value = static_cast<long double>(a.num) / a.den + static_cast<long double>(b.num) / b.den -
                              static_cast<long double>(c.num) / c.den;
    // A common denominator keeps frame-exact times exact; when the denominators multiply out too far the
    // value is kept to a microsecond, far finer than a frame.
    const long double den = std::lcm(std::lcm(a.den, b.den), c.den);
    if (den > 0 && den <= RATIONAL_LIMIT && std::abs(value * den) < RATIONAL_LIMIT)
        return RationalSeconds{static_cast<std::int64_t>(std::llround(value * den)), static_cast<std::int64_t>(den)};
    if (std::abs(value) * 1e6L < RATIONAL_LIMIT) return RationalSeconds{std::llround(value * 1e6L), 1000000};
    return std::nullopt;
}

// The rate's exact frames per second.
std::int64_t nearestFrame(RationalSeconds t, RateKey rate) {
    const auto [fpsNum, fpsDen] = exactRate(rate);
    const long double frames = static_cast<long double>(t.num) * fpsNum / (static_cast<long double>(t.den) * fpsDen);
    return std::llround(frames);
}

bool isMarker(std::string_view name) { return name == "marker" || name == "chapter-marker"; }

long double secondsOf(RationalSeconds t) { return static_cast<long double>(t.num) / t.den; }

// A stretch of the project's timeline, in seconds: the part of a clip's own timeline the edit uses.
struct Window {
    long double from = -std::numeric_limits<long double>::infinity();
    long double to = std::numeric_limits<long double>::infinity();
};

constexpr long double WINDOW_SLACK = 1e-6L;

// One element still to visit: its place on the project's clock is its own time plus shift (none when some
// time on the way could not be read), and only markers inside the window are on the timeline.
struct Pending {
    pugi::xml_node node;
    std::optional<RationalSeconds> shift;
    Window window;
    int compoundDepth = 0;
};

// A compound clip may hold compound clips; real projects nest a few deep. A file whose compound clips refer
// to one another in a ring, or nest past this, is not followed further.
constexpr int MAX_COMPOUND_DEPTH = 16;
// Compound clips used many times over, each holding more, multiply: past this many elements visited inside
// them a file is not followed into further compound clips, and the composer is told.
constexpr std::size_t MAX_COMPOUND_VISITS = 2'000'000;
const char* const COMPOUNDS_TOO_DEEP =
    "Compound clips here nest too deep or repeat too often to follow; markers inside some of them were left out";

// The sequence a compound clip's `ref` names: the one inside the resources' `media` of that id.
std::unordered_map<std::string_view, pugi::xml_node> compoundSequences(pugi::xml_node root) {
    std::unordered_map<std::string_view, pugi::xml_node> out;
    for (pugi::xml_node media : root.child("resources").children("media"))
        if (const pugi::xml_node sequence = media.child("sequence"))
            out.emplace(media.attribute("id").value(), sequence);
    return out;
}

// The edit: the project's sequence (library, event, project). A compound clip's own timeline also lives in a
// `sequence`, inside the resources, and is not the edit. A file without a project (a compound clip exported
// alone) has only such timelines, and the first of them is its edit.
pugi::xml_node projectSequence(pugi::xml_node root) {
    for (pugi::xml_node library : root.children("library"))
        for (pugi::xml_node event : library.children("event"))
            for (pugi::xml_node project : event.children("project"))
                if (const pugi::xml_node sequence = project.child("sequence")) return sequence;
    for (pugi::xml_node project : root.children("project"))
        if (const pugi::xml_node sequence = project.child("sequence")) return sequence;
    return xml::firstDescendant(root, "sequence");
}

// The frame rate a sequence's format states (its frame duration, turned over).
std::optional<ExactRate> sequenceRate(pugi::xml_node root, pugi::xml_node sequence) {
    const std::string_view id = sequence.attribute("format").value();
    if (id.empty()) return std::nullopt;
    for (pugi::xml_node format : root.child("resources").children("format"))
        if (id == format.attribute("id").value()) {
            const auto frame = parseTime(format.attribute("frameDuration").value());
            if (!frame || frame->num <= 0) return std::nullopt;
            const std::int64_t g = std::gcd(frame->num, frame->den);
            return ExactRate{frame->den / g, frame->num / g};
        }
    return std::nullopt;
}

} // namespace

bool looksLikeFcpxml(std::string_view text) {
    const std::string_view head = text.substr(0, 4096);
    return head.find("<fcpxml") != std::string_view::npos;
}

MarkerFileRead readFcpxmlMarkers(std::string_view text, RateKey rate) {
    MarkerFileRead read;
    read.format = MarkerFileFormat::fcpxml;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!parsed) {
        read.error = std::string("not readable as FCPXML: ") + parsed.description() + " at byte " +
                     std::to_string(parsed.offset);
        return read;
    }
    const pugi::xml_node root = doc.child("fcpxml");
    if (!root) {
        read.error = "not readable as FCPXML: no fcpxml element";
        return read;
    }
    const pugi::xml_node sequence = projectSequence(root);
    if (!sequence) return read; // a library of clips only: no timeline, so no markers on one
    read.fileRate = sequenceRate(root, sequence);
    const auto compounds = compoundSequences(root);

    struct Found {
        std::int64_t frame;
        std::size_t order;
        std::string label;
    };
    std::vector<Found> found;
    std::vector<std::ptrdiff_t> unreadAt;
    // One walk from the sequence down, each element carrying the sum of (offset - start) of the clips around
    // it, so a marker's place costs nothing more however deep it sits. Children are pushed last first so they
    // are visited in document order.
    std::vector<Pending> stack;
    const auto pushChildren = [&](pugi::xml_node parent, const Pending& from) {
        const std::size_t first = stack.size();
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) stack.push_back({c, from.shift, from.window, from.compoundDepth});
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    };
    pushChildren(sequence, Pending{sequence, RationalSeconds{}, Window{}, 0});
    std::size_t compoundVisits = 0;
    bool tooDeep = false;
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        if (p.compoundDepth > 0) ++compoundVisits;
        stack.pop_back();
        const std::string_view name = xml::nameOf(p.node);
        if (isMarker(name)) {
            const auto start = parseTime(p.node.attribute("start").value());
            const auto t = p.shift && start ? offsetBy(*p.shift, *start, RationalSeconds{}) : std::nullopt;
            // Outside the used part of its clip the marker is cut out of the edit. (The window's ends are sums
            // in long double; a microsecond's slack keeps a marker on a clip's first frame inside.)
            if (t && (secondsOf(*t) < p.window.from - WINDOW_SLACK || secondsOf(*t) >= p.window.to - WINDOW_SLACK))
                continue;
            const std::int64_t frame = t ? nearestFrame(*t, rate) : -1;
            if (frame >= 0) {
                found.push_back({frame, found.size(), p.node.attribute("value").value()});
            } else {
                read.unread.push_back({0, p.node.attribute("value").value(),
                                       "its time could not be read, or lies before the timeline's start"});
                unreadAt.push_back(p.node.offset_debug());
            }
            continue;
        }
        // A clip (or gap, or storyline) places its own time `start` at `offset` in its parent's time.
        const Pending parent = p;
        if (const pugi::xml_attribute offset = p.node.attribute("offset"); offset && p.shift) {
            const auto at = parseTime(offset.value());
            const pugi::xml_attribute startAttribute = p.node.attribute("start");
            const auto start = startAttribute ? parseTime(startAttribute.value()) : RationalSeconds{};
            p.shift = at && start ? offsetBy(*at, *p.shift, *start) : std::nullopt;
            // Only the part of a clip the edit uses is on the timeline: from its offset, for its duration.
            const auto duration = parseTime(p.node.attribute("duration").value());
            if (p.shift && duration && duration->num > 0) {
                const long double from = secondsOf(*parent.shift) + secondsOf(*at);
                p.window.from = std::max(p.window.from, from);
                p.window.to = std::min(p.window.to, from + secondsOf(*duration));
            }
        }
        pushChildren(p.node, p);
        // A compound clip's markers live on its own timeline in the resources, whose time is the clip's.
        if (name != "ref-clip") continue;
        const auto compound = compounds.find(p.node.attribute("ref").value());
        if (compound == compounds.end()) continue;
        if (p.compoundDepth >= MAX_COMPOUND_DEPTH || compoundVisits > MAX_COMPOUND_VISITS) {
            tooDeep = true;
            continue;
        }
        Pending inside = p;
        ++inside.compoundDepth;
        const std::size_t before = stack.size();
        pushChildren(compound->second, inside);
        compoundVisits += stack.size() - before;
    }
    if (tooDeep) read.warnings.emplace_back(COMPOUNDS_TOO_DEEP);
    const std::vector<int> lines = linesAtOffsets(text, unreadAt);
    for (std::size_t i = 0; i < lines.size(); ++i) read.unread[i].number = lines[i];
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.frame < b.frame; });
    for (Found& f : found) read.hits.push_back({framesToTC(static_cast<double>(f.frame), rate), std::move(f.label)});
    return read;
}

} // namespace velvane
