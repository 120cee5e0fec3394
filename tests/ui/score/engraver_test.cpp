// The engraving worker end to end: real scores written by MuseScore engrave with as many measures as the
// reader counts bars, drawn by librsvg with ink; and every way it can fail (a score it rejects, a worker
// that dies or never answers, Node.js missing) answers with a reason, after which the next request starts
// a fresh worker. The real-score cases share one worker.
#include "formats/musicxml_reader.h"
#include "tests/formats/fixture_files.h"
#include "tests/ui/event_loop_support.h"
#include "ui/score/engraver_client.h"
#include "ui/score/svg_raster.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

EngraveResult engraveAndWait(EngraverClient& client, EngraveMode mode, const std::string& xml, int ms = 15000) {
    std::optional<EngraveResult> got;
    client.engrave(mode, xml, 900, [&](EngraveResult r) { got = std::move(r); });
    EXPECT_TRUE(test::waitFor([&] { return got.has_value(); }, ms));
    return got ? std::move(*got) : EngraveResult{std::nullopt, "no answer"};
}

int inkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 128 ? 1 : 0;
    return n;
}

TEST(Engraver, RealScoresEngraveWithTheReadersBarCount) {
    const EngraverLaunch launch = defaultEngraverLaunch();
    // The README's commands install Node.js and the worker's packages; a test run without them is broken.
    ASSERT_TRUE(launch.missing.isEmpty()) << launch.missing.toStdString();
    EngraverClient client(nullptr, launch);
    for (const char* name :
         {"sync_cues.musicxml", "compound.musicxml", "pickup_dotted.musicxml", "composite_meter.musicxml",
          "tempo_in_bar.musicxml", "slur_meter.musicxml", "Reunion.musicxml"}) {
        SCOPED_TRACE(name);
        const std::string xml = testing::fixtureText(std::string("scores/") + name);
        const ImportResult read = parseMusicXmlStructure(xml);
        ASSERT_TRUE(read.ok()) << read.error;
        const EngraveResult r = engraveAndWait(client, EngraveMode::Aligned, xml);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(static_cast<int>(r.engraving->measures.size()), read.data->measureCount);
        EXPECT_EQ(r.engraving->pages.size(), 1u) << "one system, one drawing";
        EXPECT_GE(r.engraving->staffLines.size(), 5u);
        for (std::size_t i = 1; i < r.engraving->measures.size(); ++i)
            EXPECT_GT(r.engraving->measures[i].box.x, r.engraving->measures[i - 1].box.x) << "measures left to right";
    }
    EXPECT_EQ(client.starts(), 1) << "one worker served every score";

    // Drawn: every measure has ink; the staves are the music colour.
    const std::string xml = testing::fixtureText("scores/sync_cues.musicxml");
    const EngraveResult r = engraveAndWait(client, EngraveMode::Aligned, xml);
    ASSERT_TRUE(r.ok());
    const std::vector<MeasureImage> images = rasterMeasures(*r.engraving);
    ASSERT_EQ(images.size(), r.engraving->measures.size());
    for (const MeasureImage& m : images) EXPECT_GT(inkPixels(m.image), 100);
    const QImage& first = images.front().image;
    const int lineY = static_cast<int>(std::lround(r.engraving->staffLines.front()));
    QRgb ink = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int x = 0; x < first.width(); ++x)
            if (qAlpha(first.pixel(x, lineY + dy)) > qAlpha(ink)) ink = first.pixel(x, lineY + dy);
    EXPECT_GT(qAlpha(ink), 150);
    EXPECT_GT(qRed(ink), 150) << "light ink for the dark panel";

    // A page engraving of the same score: its measures, with their numbers.
    const EngraveResult page = engraveAndWait(client, EngraveMode::Page, xml);
    ASSERT_TRUE(page.ok()) << page.error;
    ASSERT_FALSE(page.engraving->measures.empty());
    EXPECT_EQ(page.engraving->measures.back().bar, parseMusicXmlStructure(xml).data->measureCount - 1)
        << "the pickup is measure 0";
    const std::vector<QImage> pages = rasterPages(*page.engraving);
    ASSERT_EQ(pages.size(), page.engraving->pages.size());
    EXPECT_GT(inkPixels(pages.front()), 1000);
}

TEST(Engraver, FailuresAnswerWithAReasonAndTheNextRequestStartsAgain) {
    const EngraverLaunch real = defaultEngraverLaunch();
    ASSERT_TRUE(real.missing.isEmpty()) << real.missing.toStdString();
    struct Case {
        const char* name;
        EngraverLaunch launch;
        const char* reasonHas;
        int timeoutMs = ENGRAVE_TIMEOUT_MS;
    };
    const QString node = real.program;
    // Workers that say they are ready, then die on the first request, or never answer it.
    const QString dies = "process.stdout.write('{\"ready\":true}\\n');"
                         "process.stdin.once('data', () => process.exit(3));";
    const QString silent = "process.stdout.write('{\"ready\":true}\\n'); process.stdin.resume();";
    const std::vector<Case> cases = {
        {"the score is rejected", real, "measures"},
        {"the worker dies", {node, {"-e", dies}, {}}, "exit code 3"},
        {"the worker never answers", {node, {"-e", silent}, {}}, "did not answer", 1500},
        {"Node.js is missing", {"/nonexistent/node", {}, {}}, "could not be started"},
        {"the engraver is not installed", {{}, {}, "the engraver is not installed"}, "not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngraverClient client(nullptr, c.launch, c.timeoutMs);
        const std::string garbage = "<score-partwise><part-list/></score-partwise>";
        const EngraveResult first = engraveAndWait(client, EngraveMode::Aligned, garbage);
        ASSERT_FALSE(first.ok());
        EXPECT_NE(first.error.find(c.reasonHas), std::string::npos) << first.error;
        EXPECT_FALSE(client.busy());
        if (c.launch.program.isEmpty()) continue;
        // Nothing retries by itself; the next request starts a fresh worker when the last one is gone.
        const int starts = client.starts();
        const EngraveResult second = engraveAndWait(client, EngraveMode::Aligned, garbage);
        EXPECT_FALSE(second.ok());
        const bool workerGone = std::string(c.name) != "the score is rejected";
        EXPECT_EQ(client.starts(), starts + (workerGone ? 1 : 0));
    }
}

} // namespace
} // namespace velvane
