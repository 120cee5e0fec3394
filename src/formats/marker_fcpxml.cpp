#include "formats/marker_fcpxml.h"

#include "formats/xml_walk.h"
#include "timing-core/exact_rate.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>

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

RationalSeconds attributeTime(pugi::xml_node node, const char* name) {
    const auto t = parseTime(node.attribute(name).value());
    return t.value_or(RationalSeconds{});
}

bool isMarker(pugi::xml_node node) {
    const std::string_view name = node.name();
    return name == "marker" || name == "chapter-marker";
}

// The marker's time on the sequence's clock, or nothing when a time on the way is unreadable.
std::optional<RationalSeconds> sequenceTime(pugi::xml_node marker, pugi::xml_node sequence) {
    auto t = parseTime(marker.attribute("start").value());
    if (!t) return std::nullopt;
    for (pugi::xml_node up = marker.parent(); up && up != sequence; up = up.parent()) {
        const pugi::xml_attribute offset = up.attribute("offset");
        if (!offset) continue;
        const auto at = parseTime(offset.value());
        if (!at) return std::nullopt;
        t = offsetBy(*at, *t, attributeTime(up, "start"));
        if (!t) return std::nullopt;
    }
    return t;
}

int lineOf(std::string_view text, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    const auto end = text.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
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
    // The first sequence is the edit (a library may also hold clips' own markers in its events, which are
    // not on any timeline).
    const pugi::xml_node sequence = xml::firstDescendant(root, "sequence");
    if (!sequence) return read; // a library of clips only: no timeline, so no markers on one
    struct Found {
        std::int64_t frame;
        std::size_t order;
        std::string label;
    };
    std::vector<Found> found;
    xml::forEachElement(sequence, [&](pugi::xml_node node) {
        if (!isMarker(node)) return true;
        const auto t = sequenceTime(node, sequence);
        const std::int64_t frame = t ? nearestFrame(*t, rate) : -1;
        if (frame >= 0)
            found.push_back({frame, found.size(), node.attribute("value").value()});
        else
            read.unread.push_back({lineOf(text, node.offset_debug()), node.attribute("value").value(),
                                   "its time could not be read, or lies before the timeline's start"});
        return true;
    });
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.frame < b.frame; });
    for (Found& f : found) read.hits.push_back({framesToTC(static_cast<double>(f.frame), rate), std::move(f.label)});
    return read;
}

} // namespace velvane
