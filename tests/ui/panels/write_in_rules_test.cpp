/*
 * Checks the rules behind the write-in panel: the JSON each kind of edit becomes, which face the
 * panel shows, and how its lede counts the changes.
 */
#include "ui/panels/write_in_rules.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(WriteInRules, EachEditBecomesThePluginsApplyMembersInOrder) {
    struct Case {
        const char* name;
        WriteInPayload payload;
        const char* json;
    };
    const Case cases[] = {
        {"meter", MeterEdit{17, 3, 4}, R"({"kind":"meter","bar":17,"numerator":3,"denominator":4})"},
        {"tempo on the downbeat", TempoEdit{5, std::nullopt, 96.5, 4},
         R"({"kind":"tempo","bar":5,"bpm":96.5,"beatUnit":4})"},
        {"tempo inside a bar", TempoEdit{5, 3.0, 72, 8},
         R"({"kind":"tempo","bar":5,"bpm":72.0,"beatUnit":8,"beat":3.0})"},
        {"ramp", RampEdit{9, 13, 100, 120, 4},
         R"({"kind":"ramp","bar":9,"endBar":13,"bpm":100.0,"endBpm":120.0,"beatUnit":4})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dumped text is compared, so member order and number form count as well as values: a
        // whole-number bpm must read 72.0, and an unset beat leaves its member out instead of
        // writing null.
        EXPECT_EQ(writeInPayloadJson(c.payload).dump(), c.json);
    }
}

TEST(WriteInRules, TheFaceAndTheLede) {
    const std::vector<WriteInItem> none, one{WriteInItem{}};
    // Never having synced wins even when items are waiting.
    EXPECT_EQ(writeInFace(false, one), WriteInFace::NeverSynced);
    EXPECT_EQ(writeInFace(true, none), WriteInFace::Clear);
    EXPECT_EQ(writeInFace(true, one), WriteInFace::Items);
    EXPECT_EQ(writeInLede(1), "1 change to write into your score. They clear themselves when your next save matches.");
    EXPECT_EQ(writeInLede(3), "3 changes to write into your score. They clear themselves when your next save matches.");
}

} // namespace
} // namespace velvane
