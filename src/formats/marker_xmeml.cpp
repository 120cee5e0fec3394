#include "formats/marker_xmeml.h"

#include "formats/line_numbers.h"
#include "formats/text_scan.h"
#include "formats/xml_walk.h"
#include "timing-core/exact_rate.h"

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <utility>

namespace velvane {
namespace {

// Frames per second as an exact fraction.
struct FrameRate {
    std::int64_t num = 0;
    std::int64_t den = 1;
};

// 128 bits: a sum of a few terms over denominators of at most a few hundred thousand cannot overflow while
// the frame counts stay under the limit below. (A compiler extension, said so to keep -Wpedantic quiet.)
__extension__ typedef __int128 Wide;

// An exact count of seconds, num / den (den > 0).
struct Seconds {
    Wide num = 0;
    Wide den = 1;
};

// Days of picture at any real rate; larger counts are refused as unreadable rather than overflowed.
constexpr long long FRAME_LIMIT = 1LL << 40;

std::optional<long long> frames(pugi::xml_node node, const char* child) {
    const pugi::xml_node c = node.child(child);
    if (!c) return std::nullopt;
    const std::string_view text = scan::trim(c.child_value());
    const auto value = scan::leadingInt(text);
    if (!value || std::to_string(*value) != text || *value > FRAME_LIMIT || *value < -FRAME_LIMIT) return std::nullopt;
    return value;
}

// The rate an element states, else the nearest ancestor's.
std::optional<FrameRate> rateOf(pugi::xml_node node) {
    for (pugi::xml_node up = node; up; up = up.parent()) {
        const pugi::xml_node rate = up.child("rate");
        if (!rate) continue;
        const auto timebase = frames(rate, "timebase");
        if (!timebase || *timebase <= 0 || *timebase > 1000) return std::nullopt;
        const bool ntsc = scan::lower(scan::trim(rate.child("ntsc").child_value())) == "true";
        return ntsc ? FrameRate{*timebase * 1000, 1001} : FrameRate{*timebase, 1};
    }
    return std::nullopt;
}

Seconds toSeconds(long long count, FrameRate rate) { return {static_cast<Wide>(count) * rate.den, rate.num}; }

Wide gcd(Wide a, Wide b) {
    if (a < 0) a = -a;
    while (b != 0) a = std::exchange(b, a % b);
    return a;
}

Seconds plus(Seconds a, Seconds b) {
    const Wide g = gcd(a.den, b.den);
    Seconds sum{a.num * (b.den / g) + b.num * (a.den / g), a.den / g * b.den};
    const Wide r = gcd(sum.num, sum.den);
    if (r > 1) sum = {sum.num / r, sum.den / r};
    return sum;
}

// The nearest frame at the composer's rate, a half rounding up; nothing before zero.
std::optional<std::int64_t> nearestFrame(Seconds t, RateKey rate) {
    const auto [fpsNum, fpsDen] = exactRate(rate);
    const Wide num = t.num * fpsNum;
    const Wide den = t.den * fpsDen;
    if (num < 0) return std::nullopt;
    return static_cast<std::int64_t>((2 * num + den) / (2 * den));
}

// The sequence's start timecode as frames of its own rate: the `frame` count when given, else the `string`
// (drop-frame when it says so or uses ';').
std::optional<long long> startFrames(pugi::xml_node timecode) {
    if (const auto f = frames(timecode, "frame")) return f;
    const std::string_view text = scan::trim(timecode.child("string").child_value());
    const auto rate = rateOf(timecode);
    if (text.empty() || !rate) return std::nullopt;
    long long fields[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = i < 3 ? text.find_first_of(":;.", at) : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view field = text.substr(at, end - at);
        if (field.empty() || field.size() > 4 ||
            !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        fields[i] = std::stoll(std::string(field));
        at = end + 1;
    }
    const long long timebase = (rate->num + rate->den - 1) / rate->den;
    const long long minutes = fields[0] * 60 + fields[1];
    long long count = (minutes * 60 + fields[2]) * timebase + fields[3];
    const bool dropFrame = text.find(';') != std::string_view::npos ||
                           scan::lower(scan::trim(timecode.child("displayformat").child_value())) == "df";
    if (dropFrame && rate->den == 1001 && timebase % 30 == 0) count -= timebase / 15 * (minutes - minutes / 10);
    return count;
}

// Where a clip starts on its track. A clip next to a transition says -1 there; its end, or the transition
// before it, places it.
std::optional<long long> clipStart(pugi::xml_node clip) {
    const auto start = frames(clip, "start");
    if (start && *start >= 0) return start;
    const auto end = frames(clip, "end");
    const auto in = frames(clip, "in");
    const auto out = frames(clip, "out");
    if (end && *end >= 0 && in && out) return *end - (*out - *in);
    pugi::xml_node before = clip.previous_sibling();
    while (before && before.type() != pugi::node_element) before = before.previous_sibling();
    if (!before || xml::nameOf(before) != "transitionitem") return std::nullopt;
    const auto tStart = frames(before, "start");
    const auto tEnd = frames(before, "end");
    if (!tStart || !tEnd) return std::nullopt;
    const std::string alignment = scan::lower(scan::trim(before.child("alignment").child_value()));
    if (alignment == "end" || alignment == "end-black") return tEnd;
    if (alignment == "start" || alignment == "start-black") return tStart;
    return (*tStart + *tEnd) / 2;
}

std::string labelOf(pugi::xml_node marker) {
    std::string label(scan::trim(marker.child("name").child_value()));
    if (label.empty()) label = scan::trim(marker.child("comment").child_value());
    return label;
}

struct Found {
    std::int64_t frame;
    std::string label;
};

} // namespace

bool looksLikeXmeml(std::string_view text) { return text.substr(0, 4096).find("<xmeml") != std::string_view::npos; }

MarkerFileRead readXmemlMarkers(std::string_view text, RateKey rate) {
    MarkerFileRead read;
    read.format = MarkerFileFormat::xmeml;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!parsed) {
        read.error = std::string("not readable as Premiere Pro / Final Cut Pro 7 XML: ") + parsed.description() +
                     " at byte " + std::to_string(parsed.offset);
        return read;
    }
    const pugi::xml_node root = doc.child("xmeml");
    if (!root) {
        read.error = "not readable as Premiere Pro / Final Cut Pro 7 XML: no xmeml element";
        return read;
    }
    // The first sequence is the edit; a sequence nested in a clip comes after it in document order.
    const pugi::xml_node sequence = xml::firstDescendant(root, "sequence");
    if (!sequence) return read; // clips and bins only: no timeline
    const auto sequenceRate = rateOf(sequence);
    if (sequenceRate) read.fileRate = ExactRate{sequenceRate->num, sequenceRate->den};
    Seconds zero;
    if (const pugi::xml_node tc = sequence.child("timecode")) {
        const auto start = startFrames(tc);
        const auto tcRate = rateOf(tc);
        if (start && tcRate) zero = toSeconds(*start, *tcRate);
    }

    std::vector<Found> found;
    std::vector<std::ptrdiff_t> unreadAt;
    const auto place = [&](pugi::xml_node marker, std::optional<Seconds> at) {
        const auto frame = at ? nearestFrame(plus(zero, *at), rate) : std::nullopt;
        if (frame) {
            found.push_back({*frame, labelOf(marker)});
        } else {
            read.unread.push_back(
                {0, labelOf(marker), "its time could not be read, or lies before the sequence's start"});
            unreadAt.push_back(marker.offset_debug());
        }
    };
    for (pugi::xml_node marker : sequence.children("marker")) {
        const auto in = frames(marker, "in");
        place(marker, in && *in >= 0 && sequenceRate ? std::optional(toSeconds(*in, *sequenceRate)) : std::nullopt);
    }
    xml::walkElements(sequence.child("media"), [&](pugi::xml_node node) {
        if (xml::nameOf(node) != "clipitem") return xml::Walk::Into;
        const auto start = clipStart(node);
        const auto clipRate = rateOf(node);
        const auto in = frames(node, "in");
        const auto out = frames(node, "out");
        for (pugi::xml_node marker : node.children("marker")) {
            const auto at = frames(marker, "in");
            // A marker on the part of the media the edit does not use is not on the timeline.
            if (at && in && out && *out > *in && (*at < *in || *at >= *out)) continue;
            std::optional<Seconds> t;
            if (at && *at >= 0 && start && clipRate && sequenceRate)
                t = plus(toSeconds(*start, *sequenceRate), toSeconds(*at - in.value_or(0), *clipRate));
            place(marker, t);
        }
        return xml::Walk::Over; // a sequence nested in the clip has its own clock
    });

    const std::vector<int> lines = linesAtOffsets(text, unreadAt);
    for (std::size_t i = 0; i < lines.size(); ++i) read.unread[i].number = lines[i];
    // A clip's video and linked audio carry the same markers: one sync point each.
    std::set<std::pair<std::int64_t, std::string>> seen;
    std::erase_if(found, [&](const Found& f) { return !seen.emplace(f.frame, f.label).second; });
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.frame < b.frame; });
    for (Found& f : found) read.hits.push_back({framesToTC(static_cast<double>(f.frame), rate), std::move(f.label)});
    return read;
}

} // namespace velvane
