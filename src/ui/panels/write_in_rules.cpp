/*
 * Turns the checklist's state into a face, a heading and a JSON edit, as plain functions that keep
 * no state.
 */
#include "ui/panels/write_in_rules.h"

namespace velvane {

WriteInFace writeInFace(bool synced, const std::vector<WriteInItem>& items) {
    // The sync test comes first: an empty list without a sync means no score was read yet, not
    // that the score matches.
    if (!synced) return WriteInFace::NeverSynced;
    return items.empty() ? WriteInFace::Clear : WriteInFace::Items;
}

std::string writeInLede(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " change" : " changes") +
           " to write into your score. They clear themselves when your next save matches.";
}

nlohmann::ordered_json writeInPayloadJson(const WriteInPayload& payload) {
    struct Visit {
        nlohmann::ordered_json operator()(const MeterEdit& e) const {
            return {{"kind", "meter"}, {"bar", e.bar}, {"numerator", e.numerator}, {"denominator", e.denominator}};
        }
        nlohmann::ordered_json operator()(const TempoEdit& e) const {
            nlohmann::ordered_json j{{"kind", "tempo"}, {"bar", e.bar}, {"bpm", e.bpm}, {"beatUnit", e.beatUnit}};
            // An absent beat is left out of the object rather than written as null.
            if (e.beat) j["beat"] = *e.beat;
            return j;
        }
        nlohmann::ordered_json operator()(const RampEdit& e) const {
            return {{"kind", "ramp"}, {"bar", e.bar},       {"endBar", e.endBar},
                    {"bpm", e.bpm},   {"endBpm", e.endBpm}, {"beatUnit", e.beatUnit}};
        }
    };
    // std::visit needs a call that fits each alternative of WriteInPayload, so a new kind of edit
    // needs its own overload in Visit.
    return std::visit(Visit{}, payload);
}

} // namespace velvane
