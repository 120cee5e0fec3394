#include "formats/marker_otio.h"

#include "timing-core/exact_rate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace velvane {
namespace {

using Json = nlohmann::json;

// Real timelines nest a few levels (timeline, stack, track, clip, marker, range, time); a hostile file may nest a
// million, which is refused before parsing.
constexpr int MAX_NESTING = 256;

bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_NESTING) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

// OTIO writes a time it cannot state as a number as a bare NaN, Infinity or -Infinity (and reads Inf too),
// which JSON has no word for. Each such word outside a string becomes null: no finite time is lost, and a
// marker whose time it was is reported as unplaced.
std::string withNonFiniteAsNull(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        std::size_t word = i + (c == '-' ? 1 : 0);
        std::size_t end = word;
        while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= 'a' && text[end] <= 'z')))
            ++end;
        const std::string_view w = text.substr(word, end - word);
        if (w == "NaN" || w == "Inf" || w == "Infinity") {
            out += "null";
            i = end - 1;
        } else if (!w.empty()) {
            out += text.substr(i, end - i); // true, false, null or garbage, copied whole to stay one pass
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// A RationalTime's rate as an exact fraction: whole rates, and the 1000/1001 ones OTIO writes as decimals.
std::optional<ExactRate> exactRateOf(double fps) {
    if (!std::isfinite(fps) || fps <= 0 || fps > 1e6) return std::nullopt;
    const double whole = std::round(fps);
    if (std::abs(fps - whole) < 1e-6) return ExactRate{static_cast<std::int64_t>(whole), 1};
    const double ntsc = std::round(fps * 1.001);
    if (std::abs(fps - ntsc * 1000 / 1001) < 1e-6) return ExactRate{static_cast<std::int64_t>(ntsc) * 1000, 1001};
    return ExactRate{std::llround(fps * 1000), 1000};
}

std::optional<double> rateField(const Json& time) {
    if (!time.is_object()) return std::nullopt;
    const auto rate = time.find("rate");
    if (rate == time.end() || !rate->is_number()) return std::nullopt;
    return rate->get<double>();
}

bool hasSchema(const Json& j, std::string_view prefix) {
    if (!j.is_object()) return false;
    const auto it = j.find("OTIO_SCHEMA");
    return it != j.end() && it->is_string() && it->get_ref<const std::string&>().starts_with(prefix);
}

// value / rate seconds; nothing unless both are finite numbers and the rate is positive.
std::optional<double> seconds(const Json& time) {
    if (!time.is_object()) return std::nullopt;
    const auto value = time.find("value");
    const auto rate = time.find("rate");
    if (value == time.end() || rate == time.end() || !value->is_number() || !rate->is_number()) return std::nullopt;
    const double v = value->get<double>();
    const double r = rate->get<double>();
    if (!std::isfinite(v) || !std::isfinite(r) || r <= 0) return std::nullopt;
    return v / r;
}

std::optional<double> rangePart(const Json& item, const char* range, const char* part) {
    if (!item.is_object()) return std::nullopt;
    const auto r = item.find(range);
    if (r == item.end() || !r->is_object()) return std::nullopt;
    const auto p = r->find(part);
    return p == r->end() ? std::nullopt : seconds(*p);
}

std::string textField(const Json& j, const char* name) {
    const auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Collector {
    RateKey rate;
    MarkerFileRead& read;
    std::vector<std::pair<double, SpottedHit>> found;

    // The item's markers, whose times are in the item's own time: timeline = origin + (t - ownStart).
    void markersOf(const Json& item, std::optional<double> origin, double ownStart) {
        const auto markers = item.find("markers");
        if (markers == item.end() || !markers->is_array()) return;
        for (const Json& m : *markers) {
            if (!hasSchema(m, "Marker.")) continue;
            const std::string name = textField(m, "name");
            const auto start = rangePart(m, "marked_range", "start_time");
            const double timelineSeconds = origin && start ? *origin + (*start - ownStart) : -1.0;
            const double frames = std::round(timelineSeconds * rateInfo(rate).fps);
            if (timelineSeconds < 0 || !std::isfinite(frames) || frames > 1e9) {
                read.unread.push_back({0, name, "its time could not be read, or lies before the timeline's start"});
                continue;
            }
            found.push_back({timelineSeconds, {framesToTC(frames, rate), name}});
        }
    }
};

} // namespace

bool looksLikeOtio(std::string_view text) {
    const std::string_view head = text.substr(0, 4096);
    const auto first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string_view::npos && head[first] == '{' &&
           head.find("\"OTIO_SCHEMA\"") != std::string_view::npos;
}

MarkerFileRead readOtioMarkers(std::string_view text, RateKey rate) {
    MarkerFileRead read;
    read.format = MarkerFileFormat::otio;
    if (nestsTooDeep(text)) {
        read.error = "not readable as OpenTimelineIO: nested too deep";
        return read;
    }
    const std::string json = withNonFiniteAsNull(text);
    const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded()) {
        read.error = "not readable as OpenTimelineIO: not valid JSON";
        return read;
    }
    if (!hasSchema(root, "Timeline.")) {
        read.error = "not readable as OpenTimelineIO: the file holds no Timeline";
        return read;
    }
    const double globalStart =
        root.contains("global_start_time") ? seconds(root["global_start_time"]).value_or(0.0) : 0.0;
    // The timeline's rate is the one its start time counts in.
    if (root.contains("global_start_time"))
        if (const auto fps = rateField(root["global_start_time"])) read.fileRate = exactRateOf(*fps);
    Collector collect{rate, read, {}};
    const auto stack = root.find("tracks");
    if (stack != root.end() && hasSchema(*stack, "Stack.")) {
        collect.markersOf(*stack, globalStart, 0.0);
        const auto tracks = stack->find("children");
        if (tracks != stack->end() && tracks->is_array())
            for (const Json& track : *tracks) {
                if (!hasSchema(track, "Track.")) continue;
                collect.markersOf(track, globalStart, 0.0);
                const auto items = track.find("children");
                if (items == track.end() || !items->is_array()) continue;
                // Items follow one another; a transition overlaps its neighbours and takes no time of its own.
                std::optional<double> position = 0.0;
                for (const Json& item : *items) {
                    if (!item.is_object() || hasSchema(item, "Transition.")) continue;
                    const auto start = rangePart(item, "source_range", "start_time");
                    const auto duration = rangePart(item, "source_range", "duration");
                    collect.markersOf(item, position && start ? std::optional(globalStart + *position) : std::nullopt,
                                      start.value_or(0.0));
                    position = position && duration ? std::optional(*position + *duration) : std::nullopt;
                }
            }
    }
    std::stable_sort(collect.found.begin(), collect.found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [t, hit] : collect.found) read.hits.push_back(std::move(hit));
    return read;
}

} // namespace velvane
