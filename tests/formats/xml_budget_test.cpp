#include "formats/musescore_reader.h"
#include "formats/musicxml_reader.h"
#include "formats/xml_budget.h"

#include "fixture_files.h"
#include "zip_builder.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace velvane {
namespace {

// The nodes pugixml really built: every element, attribute, text and CDATA node below the document.
std::size_t parsedNodes(const std::string& text) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(text.data(), text.size()));
    std::size_t nodes = 0;
    struct Counter : pugi::xml_tree_walker {
        std::size_t* nodes;
        bool for_each(pugi::xml_node& n) override {
            *nodes += 1 + std::size_t(std::distance(n.attributes_begin(), n.attributes_end()));
            return true;
        }
    } counter;
    counter.nodes = &nodes;
    doc.traverse(counter);
    return nodes;
}

// `piece` repeated by doubling to at least `bytes` (cheap even for tens of megabytes).
std::string runOf(std::string piece, std::size_t bytes) {
    while (piece.size() < bytes) piece += piece;
    return piece;
}

TEST(XmlBudget, CountsWhatThePullParserBuilds) {
    struct Case {
        const char* text;
        std::size_t nodes;
    };
    const Case cases[] = {
        {"<a/>", 1},
        {"<a b=\"1\" c='2'/>", 3},
        {"<a>x</a>", 2},
        {"<a>\n  <b/>\n</a>", 2},                        // indents make no node
        {"<a b=\">=\">t</a>", 3},                        // a quoted '>' or '=' is the value's
        {"<?xml version=\"1.0\"?><!-- <b/> --><a/>", 1}, // nor do declarations and comments
        {"<a><![CDATA[<b/>]]></a>", 2},
        {"<!DOCTYPE score-partwise PUBLIC \"-//x\" \"y.dtd\"><a/>", 1},
        {"<a b=\"unterminated", 2}, // a cut tag counts what came before the cut
    };
    for (const Case& c : cases) EXPECT_EQ(xml::countNodes(c.text), c.nodes) << c.text;
}

// Every real score: the count is exact, well under the density bound, and the score still reads.
TEST(XmlBudget, RealScoresCountExactlyAndRead) {
    namespace fs = std::filesystem;
    int scores = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VELVANE_FIXTURES) / "scores")) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (name.starts_with("tiny_elements") || (ext != ".mscz" && ext != ".mscx" && ext != ".musicxml")) continue;
        SCOPED_TRACE(name);
        ++scores;
        const std::vector<std::uint8_t> bytes = testing::fixtureBytes("scores/" + name);
        const ImportResult read = ext == ".mscz"   ? parseMsczStructure(bytes)
                                  : ext == ".mscx" ? parseMscxStructure(testing::fixtureText("scores/" + name))
                                                   : parseMusicXmlStructure(testing::fixtureText("scores/" + name));
        EXPECT_TRUE(read.ok()) << read.error;
        if (ext == ".mscz") continue; // its text is inside the archive
        const std::string text = testing::fixtureText("scores/" + name);
        EXPECT_EQ(xml::countNodes(text), parsedNodes(text));
        EXPECT_LT(xml::countNodes(text) * 1024, xml::MAX_NODES_PER_KB * text.size() * 2 / 3);
    }
    EXPECT_GE(scores, 20);
}

// A small archive whose score is a run of tiny tags, under both size caps, is refused by its density
// before a tree is built; the same text as MusicXML is refused alike. A sparse text with more nodes than
// any score is refused by the count alone.
TEST(XmlBudget, DenseOrHugeTreesAreRefusedBeforeParsing) {
    const std::string dense = "XML elements, attributes and texts into each KB, where a real score holds at most 160";
    const std::string huge = "is too large to read: ";
    struct Case {
        const char* what;
        std::string body;
        std::string refusal;
    };
    const Case cases[] = {
        {"empty elements", runOf("<a/>", 8u << 20), " packs 255 " + dense},
        {"elements holding a letter", runOf("<a>x</a>", 8u << 20), " packs 255 " + dense},
        {"attributes", "<a" + runOf(" b=\"\"", 8u << 20) + "/>", " packs 204 " + dense},
        {"four million sparse elements", runOf("<abcd/>", 28u << 20), " " + huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mscx = "<museScore version=\"4.20\"><Score><Staff id=\"1\"><Measure><voice>" + c.body +
                                 "</voice></Measure></Staff></Score></museScore>";
        const std::vector<std::uint8_t> archive = testing::makeZip({{"score.mscx", mscx}});
        ASSERT_LT(archive.size(), 256u * 1024u);
        const ImportResult native = parseMsczStructure(archive);
        EXPECT_TRUE(native.error.starts_with("This MuseScore file's score" + c.refusal)) << native.error;
        const ImportResult xml = parseMusicXmlStructure("<score-partwise><part id=\"P1\"><measure>" + c.body +
                                                        "</measure></part></score-partwise>");
        EXPECT_TRUE(xml.error.starts_with("This MusicXML file" + c.refusal)) << xml.error;
    }
}

} // namespace
} // namespace velvane
