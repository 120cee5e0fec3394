#include "ui/score/engraving.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace velvane {

namespace {

EngravedRect rectOf(const nlohmann::json& j) {
    return {j.value("x", 0.0), j.value("y", 0.0), j.value("w", 0.0), j.value("h", 0.0)};
}

// A whole number in int's range, or nothing: a number past it (5e9, 1e300) is no page or bar number, and
// converting it would be undefined.
std::optional<int> intIn(const nlohmann::json& j) {
    if (!j.is_number()) return std::nullopt;
    const double v = j.get<double>();
    if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) || std::floor(v) != v)
        return std::nullopt;
    return static_cast<int>(v);
}

// Every length the view turns into whole pixels stays within this: a single system of a feature-length cue
// is some hundreds of thousands of pixels wide, and a length past it (1e300) would not convert at all.
constexpr double MAX_LENGTH_PX = 1e7;

bool drawable(double v) { return v >= -MAX_LENGTH_PX && v <= MAX_LENGTH_PX; }

bool drawable(const EngravedRect& r) { return drawable(r.x) && drawable(r.y) && drawable(r.w) && drawable(r.h); }

bool drawable(const Engraving& e) {
    return drawable(e.width) && drawable(e.height) &&
           std::all_of(e.pages.begin(), e.pages.end(),
                       [](const EngravedPage& p) { return drawable(p.y) && drawable(p.height); }) &&
           std::all_of(e.measures.begin(), e.measures.end(),
                       [](const EngravedMeasure& m) { return drawable(m.box) && drawable(m.ink); }) &&
           std::all_of(e.staffLines.begin(), e.staffLines.end(), [](double y) { return drawable(y); }) &&
           std::all_of(e.staves.begin(), e.staves.end(), [](const EngravedStaff& s) { return drawable(s.y); });
}

} // namespace

EngraveResult parseEngraveAnswer(const std::string& jsonLine) {
    const nlohmann::json j = nlohmann::json::parse(jsonLine, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {std::nullopt, "the engraver answered something unreadable"};
    // Only a true "ok" is an engraving; anything else is a failure, with the worker's reason when it gave one.
    const auto ok = j.find("ok");
    if (ok == j.end() || !ok->is_boolean() || !ok->get<bool>()) {
        const auto e = j.find("error");
        return {std::nullopt, e != j.end() && e->is_string() ? e->get<std::string>() : "the engraver failed"};
    }
    try {
        Engraving eng;
        eng.width = j.at("width").get<double>();
        eng.height = j.at("height").get<double>();
        for (const auto& p : j.at("pages"))
            eng.pages.push_back({p.at("svg").get<std::string>(), p.value("y", 0.0), p.value("height", 0.0)});
        for (const auto& m : j.at("measures")) {
            EngravedMeasure em;
            if (const auto n = m.find("n"); n != m.end() && n->is_number_integer()) em.bar = intIn(*n);
            em.cueBar = static_cast<int>(eng.measures.size()) + 1;
            if (const auto page = m.find("page"); page != m.end()) em.page = intIn(*page).value_or(1);
            em.box = rectOf(m.at("box"));
            em.ink = rectOf(m.at("ink"));
            eng.measures.push_back(em);
        }
        for (const auto& y : j.value("staffLines", nlohmann::json::array())) eng.staffLines.push_back(y.get<double>());
        for (const auto& s : j.value("staves", nlohmann::json::array()))
            eng.staves.push_back({s.value("name", std::string()), s.value("y", 0.0)});
        if (eng.pages.empty() || eng.width <= 0 || eng.height <= 0)
            return {std::nullopt, "the engraving came out empty"};
        if (!drawable(eng)) return {std::nullopt, "the engraving came out too large to draw"};
        return {std::move(eng), {}};
    } catch (const nlohmann::json::exception&) {
        return {std::nullopt, "the engraver answered something unreadable"};
    }
}

} // namespace velvane
