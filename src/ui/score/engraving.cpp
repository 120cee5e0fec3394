#include "ui/score/engraving.h"

#include <nlohmann/json.hpp>

namespace velvane {

namespace {

EngravedRect rectOf(const nlohmann::json& j) {
    return {j.value("x", 0.0), j.value("y", 0.0), j.value("w", 0.0), j.value("h", 0.0)};
}

} // namespace

EngraveResult parseEngraveAnswer(const std::string& jsonLine) {
    const nlohmann::json j = nlohmann::json::parse(jsonLine, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {std::nullopt, "the engraver answered something unreadable"};
    if (!j.value("ok", false)) {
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
            if (m.contains("n") && m.at("n").is_number_integer()) em.bar = m.at("n").get<int>();
            em.cueBar = static_cast<int>(eng.measures.size()) + 1;
            em.page = m.value("page", 1);
            em.box = rectOf(m.at("box"));
            em.ink = rectOf(m.at("ink"));
            eng.measures.push_back(em);
        }
        for (const auto& y : j.value("staffLines", nlohmann::json::array())) eng.staffLines.push_back(y.get<double>());
        for (const auto& s : j.value("staves", nlohmann::json::array()))
            eng.staves.push_back({s.value("name", std::string()), s.value("y", 0.0)});
        if (eng.pages.empty() || eng.width <= 0 || eng.height <= 0)
            return {std::nullopt, "the engraving came out empty"};
        return {std::move(eng), {}};
    } catch (const nlohmann::json::exception&) {
        return {std::nullopt, "the engraver answered something unreadable"};
    }
}

} // namespace velvane
