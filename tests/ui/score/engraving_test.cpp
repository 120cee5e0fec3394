// The score view's reading of the engraving worker's answer line: whatever the line holds, a record or a
// reason, never an exception or a number that cannot be drawn.
#include "ui/score/engraving.h"

#include <gtest/gtest.h>

#include <string>

namespace velvane {
namespace {

std::string answer(const std::string& measure, const std::string& width = "900") {
    return R"({"id":1,"ok":true,"width":)" + width +
           R"(,"height":120,"pages":[{"svg":"<svg/>","y":0,"height":120}],"measures":[)" + measure +
           R"(],"staffLines":[40,48],"staves":[{"name":"Flute","y":40}]})";
}

const std::string BOXES = R"("box":{"x":10,"y":40,"w":100,"h":32},"ink":{"x":8,"y":30,"w":104,"h":50})";

TEST(EngraveAnswer, EveryLineReadsAsAnEngravingOrAReason) {
    struct Case {
        const char* name;
        std::string line;
        std::string error; // empty: an engraving
    };
    const Case cases[] = {
        {"a measure", answer("{\"n\":0,\"page\":1," + BOXES + "}"), ""},
        {"the worker's reason", R"({"id":1,"ok":false,"error":"Verovio could not read it"})",
         "Verovio could not read it"},
        // "ok" as text once ended the program: reading it threw outside the guarded part.
        {"ok as text", R"({"id":3,"ok":"sc se"})", "the engraver failed"},
        {"ok as a number", R"({"ok":1,"width":900})", "the engraver failed"},
        {"not an object", "[1,2]", "the engraver answered something unreadable"},
        {"a box of text", answer("{\"box\":\"wide\",\"ink\":{}}"), "the engraver answered something unreadable"},
        {"a width past any drawing", answer("{" + BOXES + "}", "1e300"), "the engraving came out too large to draw"},
        {"an ink edge past any drawing", answer(R"({"box":{},"ink":{"x":-1e300}})"),
         "the engraving came out too large to draw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngraveResult r = parseEngraveAnswer(c.line);
        EXPECT_EQ(r.ok(), c.error.empty());
        EXPECT_EQ(r.error, c.error);
    }
}

// Bar and page numbers beyond int's range are no numbers of the score: the bar is unknown, the page the
// first.
TEST(EngraveAnswer, NumbersPastIntRangeAreLeftOut) {
    struct Case {
        const char* fields;
        std::optional<int> bar;
        int page;
    };
    const Case cases[] = {
        {R"("n":12,"page":2,)", 12, 2},
        {R"("n":5000000000,"page":1e300,)", std::nullopt, 1},
        {R"("n":-5000000000,"page":2.5,)", std::nullopt, 1},
        {R"("n":"3","page":"2",)", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const EngraveResult r = parseEngraveAnswer(answer(std::string("{") + c.fields + BOXES + "}"));
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.engraving->measures.size(), 1u);
        EXPECT_EQ(r.engraving->measures[0].bar, c.bar);
        EXPECT_EQ(r.engraving->measures[0].page, c.page);
    }
}

} // namespace
} // namespace velvane
