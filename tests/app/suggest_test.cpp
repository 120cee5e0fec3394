// "Suggest sync points" in the real window over a picture made by ffmpeg with one hard cut at a known
// frame: the candidate is listed with its thumbnail and drawn on the timeline; it becomes a sync point only
// when added, at exactly the cut's frame. With a sound track, an impact in it is offered beside the cut.
#include "../ui/event_loop_support.h"
#include "model/cue_store.h"
#include "shell_fixture.h"
#include "ui/layers.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/stage.h"
#include "ui/stage/transport_bar.h"
#include "ui/timeline/scrub_timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

using test::freePort;
using test::waitFor;

TEST(SuggestSyncPoints, TheCutIsOfferedAndBecomesASyncPointOnlyWhenAdded) {
    ShellFixture f;
    // Two seconds of one picture, then a hard cut to another at frame 48 (24 fps).
    const QString path = f.tmp.filePath("two-shots.mp4");
    const int made = QProcess::execute(
        "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=2", "-f", "lavfi",
                   "-i", "smptebars=size=320x180:rate=24:duration=2", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]",
                   "-map", "[v]", "-pix_fmt", "yuv420p", path});
    ASSERT_EQ(made, 0);
    f.window->show();
    Cue cue = defaultCue();
    cue.rate = RateKey::R24;
    cue.videoPath = path.toStdString();
    f.store.loadCue(cue, std::nullopt);
    Stage& stage = f.window->stage();
    ASSERT_EQ(stage.pictureArea()->face(), PictureFace::Picture);
    QPushButton* suggest = stage.transportBar()->buttons().suggest;
    ASSERT_TRUE(suggest->isEnabled());

    QTest::mouseClick(suggest, Qt::LeftButton);
    EXPECT_EQ(suggest->text(), "Suggesting…");
    ASSERT_TRUE(waitFor([&] { return stage.suggestionsOpen(); }, 20000));
    ASSERT_EQ(stage.suggestions().size(), 1u);
    const SyncSuggestion& s = stage.suggestions().front();
    EXPECT_EQ(s.frame, 48);
    EXPECT_EQ(s.timecode, "01:00:02:00");
    EXPECT_FALSE(s.thumb.isNull());
    EXPECT_EQ(stage.suggestionList()->rows(), 1);
    EXPECT_TRUE(f.store.cue().hits.empty()) << "nothing is added until the composer adds it";
    EXPECT_EQ(suggest->text(), "Suggest sync points");

    // The candidate stands on the timeline: its diamond in the info colour at the cut's x.
    ScrubTimeline* timeline = stage.timeline();
    const QImage drawn = timeline->grab().toImage();
    const int x = static_cast<int>(std::lround(timeline->frame().xAt(s.playheadSec) * drawn.devicePixelRatio()));
    bool marked = false;
    for (int y = 0; y < drawn.height() && !marked; ++y) {
        const QColor c = drawn.pixelColor(x, y);
        marked = c.blue() > 150 && c.red() > 90 && c.green() < 170 && c.blue() > c.green() + 40;
    }
    EXPECT_TRUE(marked);

    QPushButton* add = nullptr;
    for (QPushButton* b : stage.suggestionList()->findChildren<QPushButton*>())
        if (b->text() == "+ add") add = b;
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(f.store.cue().hits.size(), 1u);
    EXPECT_EQ(formatTC(f.store.cue().hits.front().tc, RateKey::R24), "01:00:02:00");
    EXPECT_EQ(f.store.cue().hits.front().label, "cut");
    EXPECT_TRUE(stage.suggestions().front().added);
    bool shownAdded = false;
    for (QPushButton* b : stage.suggestionList()->findChildren<QPushButton*>())
        if (b->text() == "✓ added" && !b->isEnabled()) shownAdded = true;
    EXPECT_TRUE(shownAdded);
}

TEST(SuggestSyncPoints, AnImpactInThePicturesSoundIsOfferedBesideTheCut) {
    ShellFixture f;
    // The same cut at frame 48, and a sound track of quiet noise with a short loud burst at 1.52 s: frame 36.
    const QString path = f.tmp.filePath("cut-and-bang.mp4");
    const int made = QProcess::execute(
        "ffmpeg", {"-v",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc2=size=320x180:rate=24:duration=2",
                   "-f",
                   "lavfi",
                   "-i",
                   "smptebars=size=320x180:rate=24:duration=2",
                   "-f",
                   "lavfi",
                   "-i",
                   "aevalsrc='0.01*(random(0)-0.5)+if(between(t,1.52,1.56),0.8*sin(2*PI*700*t),0)':s=48000:d=4",
                   "-filter_complex",
                   "[0:v][1:v]concat=n=2:v=1[v]",
                   "-map",
                   "[v]",
                   "-map",
                   "2:a",
                   "-c:a",
                   "aac",
                   "-pix_fmt",
                   "yuv420p",
                   "-shortest",
                   path});
    ASSERT_EQ(made, 0);
    f.window->show();
    Cue cue = defaultCue();
    cue.videoPath = path.toStdString();
    f.store.loadCue(cue, std::nullopt);
    Stage& stage = f.window->stage();
    ASSERT_EQ(stage.pictureArea()->face(), PictureFace::Picture);
    stage.suggestSyncPoints();
    ASSERT_TRUE(waitFor([&] { return stage.suggestionsOpen(); }, 20000));
    ASSERT_EQ(stage.suggestions().size(), 2u);
    const SyncSuggestion& bang = stage.suggestions()[0];
    EXPECT_EQ(bang.kind, SuggestionKind::Sound);
    EXPECT_EQ(bang.frame, 36);
    EXPECT_EQ(bang.timecode, "01:00:01:12");
    EXPECT_FALSE(bang.thumb.isNull());
    EXPECT_EQ(stage.suggestions()[1].kind, SuggestionKind::Cut);
    EXPECT_EQ(stage.suggestions()[1].frame, 48);
    EXPECT_EQ(f.window->toastText(), "1 cut and 1 sound hit found: add the ones you want to hit");
    EXPECT_TRUE(f.store.cue().hits.empty());
    stage.addSuggestion(0);
    ASSERT_EQ(f.store.cue().hits.size(), 1u);
    EXPECT_EQ(formatTC(f.store.cue().hits.front().tc, RateKey::R24), "01:00:01:12");
    EXPECT_EQ(f.store.cue().hits.front().label, "sound hit");
}

} // namespace
} // namespace velvane
