// Writes screenshots of the shell: the main window, each menu, the shortcuts overlay, the error log, the
// splash at moments of its animation, a narrow window and a 1.4 scale. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/velvane_screens OUTDIR
#include "app/shell_factory.h"
#include "app/shell_window.h"
#include "app/toolbar.h"
#include "app/work_row.h"
#include "formats/midi_reader.h"
#include "formats/musicxml_reader.h"
#include "host/host.h"
#include "model/cue_store.h"
#include "ui/panels/hit_list.h"
#include "ui/panels/hit_row.h"
#include "ui/panels/recut_panel.h"
#include "ui/panels/tools_panel.h"
#include "ui/qt_platform.h"
#include "ui/score/score_engravings.h"
#include "ui/score/score_view.h"
#include "ui/score_watch.h"
#include "ui/splash.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/stage.h"
#include "ui/theme.h"
#include "ui/timeline/bar_editor.h"
#include "ui/timeline/hit_editor.h"
#include "ui/timeline/scrub_timeline.h"

#include <QGraphicsView>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace velvane;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(30);
    }
}

void shot(QWidget& w, const QString& dir, const char* name) {
    settle();
    w.grab().save(QDir(dir).filePath(QString(name) + ".png"));
}

} // namespace

// The next question the window puts (a native message box) is photographed, then answered with `button`.
void answerNextQuestion(const QString& dir, const char* name, const QString& button) {
    QTimer::singleShot(500, [dir, name, button] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        box->grab().save(QDir(dir).filePath(QString(name) + ".png"));
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->text() == button) {
                b->click();
                return;
            }
    });
}

// What the window says about what it did not take, and the questions it puts before anything could be lost:
// the window built as the program builds it, with its native questions.
void trustScreens(const QString& out, const QTemporaryDir& tmp) {
    SettingsPreferences prefs(tmp.filePath("trust.ini"));
    QtOneShotTimer noticeTimer;
    CueStore store(StorePlatform{&prefs, &noticeTimer, nullptr});
    Host host(HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}});
    const std::string project = tmp.filePath("Reel 2.velvane").toStdString();
    ComposerAnswers answers;
    answers.saveDialog = [project](const std::string&) { return std::optional<std::string>(project); };
    const auto w = makeShellWindow(ShellParts{&store, &host, &prefs, nullptr, nullptr}, answers);
    w->show();
    w->startSession();
    w->endSplash();
    store.addHit(Timecode{1, 0, 2, 0}, "door");
    // A pasted list with two lines it cannot read and one sync point the cue has.
    HitList* hits = w->workRow().hitList();
    answerNextQuestion(out, "trust-duplicates-question", "Skip them");
    hits->addList("01:00:02:00 door\n01:00:04:30 glass\nbring coffee\n01:00:06:00 car\n01:00:07:12 bang\n",
                  "the pasted list");
    shot(*w, out, "trust-import-notice");
    w->openReadReport();
    shot(*w, out, "trust-import-report");
    QTest::keyClick(w->view(), Qt::Key_Escape);
    // The close prompt of a project never saved.
    answerNextQuestion(out, "trust-close-prompt", "Cancel");
    w->close();
    // A second window on the same file.
    w->documents().saveProject();
    SettingsPreferences prefs2(tmp.filePath("trust2.ini"));
    CueStore store2(StorePlatform{&prefs2, &noticeTimer, nullptr});
    const auto second = makeShellWindow(ShellParts{&store2, &host, &prefs2, nullptr, nullptr});
    second->show();
    second->endSplash();
    answerNextQuestion(out, "trust-second-window", "Open read-only");
    second->documents().openProjectPath(project);
    shot(*second, out, "trust-second-window-read-only");
    store.setDirty(false);
    store2.setDirty(false);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyTheme(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
    QDir().mkpath(out);
    QTemporaryDir tmp;
    SettingsPreferences prefs(tmp.filePath("s.ini"));
    QtOneShotTimer noticeTimer;
    CueStore store(StorePlatform{&prefs, &noticeTimer, nullptr});
    Host host(HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}}, {}});
    ShellDeps deps;
    deps.host = &host;
    deps.prefs = &prefs;
    ShellWindow w(store, deps);
    w.show();
    w.startSession();
    w.splash()->holdAt(0.8);
    shot(w, out, "splash-drawing");
    w.splash()->holdAt(1.3);
    shot(w, out, "splash-punch");
    w.splash()->holdAt(1.9);
    shot(w, out, "splash-wordmark");
    w.endSplash();
    store.addHit(Timecode{1, 0, 3, 12}, "door slam", true);
    store.addHit(Timecode{1, 0, 7, 0}, "cut to exterior");
    shot(w, out, "main");
    w.openLayer(ShellLayer::ScoreMenu);
    shot(w, out, "menu-score");
    w.closeLayer(ShellLayer::ScoreMenu);
    // Save-to-sync on a real MuseScore file: the pulsing dot and the name in the toolbar.
    const QString score = tmp.filePath("1M1 Main Title.mscz");
    QFile::copy(QStringLiteral(VELVANE_SOURCE_DIR "/tests/fixtures/scores/sync_cues.mscz"), score);
    w.scoreWatch().watchPath(score.toStdString());
    shot(w, out, "watching");
    settle();
    w.toolbar().grab().save(QDir(out).filePath("toolbar-watching.png"));
    w.setUpdBanner(UpdBanner{UpdPhase::downloading, "1.4.0"});
    shot(w, out, "update-downloading");
    w.setUpdBanner(UpdBanner{UpdPhase::ready, "1.4.0"});
    shot(w, out, "update-ready");
    w.setUpdBanner(std::nullopt);
    w.stopWatching();
    w.openLayer(ShellLayer::ExportMenu);
    shot(w, out, "menu-export");
    w.closeLayer(ShellLayer::ExportMenu);
    w.openLayer(ShellLayer::DisplayMenu);
    shot(w, out, "menu-display");
    w.closeLayer(ShellLayer::DisplayMenu);
    w.openLayer(ShellLayer::Shortcuts);
    shot(w, out, "shortcuts");
    w.closeLayer(ShellLayer::Shortcuts);
    w.reportGlitch("example failure @ shell:0");
    w.openErrorLog();
    shot(w, out, "error-log");
    QTest::keyClick(w.view(), Qt::Key_Escape);
    w.resize(760, 640);
    shot(w, out, "narrow");
    w.resize(1320, 860);
    store.setUiScale(UiScale{false, 1.4});
    w.openLayer(ShellLayer::ExportMenu);
    shot(w, out, "scale-140-export");
    store.setUiScale(UiScale{false, 1.0});

    // Session mode over a real picture: a punch on "door slam" while two streamers run to the next hits.
    const QString movie = tmp.filePath("picture.mp4");
    QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=24:duration=12",
                                 "-pix_fmt", "yuv420p", movie});
    store.addHit(Timecode{1, 0, 4, 12}, "she turns");
    store.addHit(Timecode{1, 0, 5, 0}, "title card", true);
    w.stage().loadPicture(movie.toStdString());
    for (int i = 0; i < 200 && w.stage().shownFrameIndex() < 0; ++i) settle();
    w.stage().toggleSession();
    store.seek(3.5 + 2.0 / 24);
    QWidget* picture = w.stage().pictureArea();
    picture->resize(1280, 720);
    settle();
    picture->grab().save(QDir(out).filePath("session-streamers.png"));
    w.stage().toggleSession();

    // The write-in checklist after reading the composer's score and changing a meter here.
    store.setMeterAtBar(3, 3, 4);
    w.workRow().tools()->showTab(ToolsTab::WriteIn);
    shot(w, out, "write-in");

    // The hit list: one row selected, two more in a multi-selection, a hit off its beat, and the spotting
    // drawer answering a list without timecodes.
    HitList* hits = w.workRow().hitList();
    store.addHit(Timecode{1, 0, 6, 3}, "glass breaks");
    store.toggleHitSelection(hits->models()[2].id);
    store.toggleHitSelection(hits->models()[3].id);
    store.selectHit(hits->models().front().id);
    hits->addList("door slam at the end", "the pasted list");
    hits->resize(720, 420);
    settle();
    hits->grab().save(QDir(out).filePath("hit-list.png"));
    hits->setDrawerOpen(false);

    // The tempo finder over the stretch to the first sync point, with its suggestions.
    store.selectHit(hits->models()[1].id);
    settle();
    QWidget* tools = w.workRow().tools();
    tools->resize(720, 520);
    settle();
    tools->grab().save(QDir(out).filePath("find-the-tempo.png"));

    // By hand with a ramp, a held beat and a stair-step run; the timing sheet with feet and frames.
    store.selectHit(std::nullopt);
    store.setTempoRamp(5, 100, 7, 120);
    store.addHold(4, 3, 1.5);
    for (int bar = 9, tempo = 100; bar <= 12; ++bar, tempo += 6) store.setTempoEventAtBar(bar, tempo, false);
    w.workRow().tools()->showTab(ToolsTab::ByHand);
    w.resize(1320, 1500); // tall enough that the work row shows whole
    settle();
    tools->grab().save(QDir(out).filePath("by-hand.png"));
    store.setFeetFrames(true);
    store.selectHit(hits->models()[1].id);
    w.workRow().tools()->showTab(ToolsTab::TimingSheet);
    settle();
    tools->grab().save(QDir(out).filePath("timing-sheet.png"));

    // The whole window narrow enough to stack the work row, on the timing sheet.
    w.resize(840, 1900);
    settle();
    w.workRow().grab().save(QDir(out).filePath("narrow-timing-sheet.png"));
    w.workRow().tools()->showTab(ToolsTab::ByHand);
    settle();
    w.workRow().grab().save(QDir(out).filePath("narrow-by-hand.png"));
    w.resize(1400, 900);

    // The bar editor over bar 4, shaping an accel.
    w.stage().timeline()->openBarEditor(4);
    w.stage().timeline()->barEditor()->setMode(BarEditorMode::Accel);
    shot(w, out, "bar-editor");
    w.stage().timeline()->barEditor()->close();

    // The timeline with every lane and mark: the music track, the score's notes, the tempo curve over an
    // accel., a fermata, a click-free stretch, the loop and a selected stretch; at zoom 1 and 8.
    {
        ScrubTimeline& timeline = *w.stage().timeline();
        const std::size_t depth = store.undoDepth();
        WaveData music;
        music.duration = 40;
        for (int i = 0; i < 1600; ++i)
            music.peaks.push_back(
                static_cast<float>(0.25 + 0.6 * std::abs(std::sin(i * 0.07)) * (i % 20 < 3 ? 1 : 0.5)));
        store.setMusicWave(music);
        std::vector<ScoreNote> notes;
        const int melody[] = {72, 74, 76, 79, 77, 76, 74, 72};
        const auto note = [](int bar, double off, double dur, int midi, int staff, const char* name) {
            ScoreNote n;
            n.bar = bar;
            n.offBeats = off;
            n.durBeats = dur;
            n.midi = midi;
            n.staff = staff;
            n.staffName = name;
            return n;
        };
        for (int bar = 1; bar <= 24; ++bar) {
            for (int k = 0; k < 4; ++k) notes.push_back(note(bar, k, 1, melody[(bar + k) % 8], 0, "Violin"));
            notes.push_back(note(bar, 0, 4, 48 + bar % 5, 1, "Cello"));
        }
        store.setScoreNotes(notes);
        store.setTempoLane(true);
        store.setTempoRamp(5, 96, 9, 132);
        store.addHold(11, 3, 2);
        store.setClickFromBar(13, false);
        store.setClickFromBar(16, true);
        store.setLoopRegion(LoopRegion{30, 38});
        store.selectHit(store.cue().hits.front().id);
        settle();
        timeline.grab().save(QDir(out).filePath("timeline-lanes.png"));
        timeline.zoomAtX(timeline.frame().xAt(20), 8);
        settle();
        timeline.grab().save(QDir(out).filePath("timeline-zoom8.png"));
        timeline.fit();
        store.setTempoLane(false);
        timeline.openHitEditor(store.cue().hits.front().id);
        shot(w, out, "hit-editor");
        timeline.hitEditor()->close();
        store.setMusicWave(std::nullopt);
        store.setScoreNotes(std::nullopt);
        store.setLoopRegion(std::nullopt);
        while (store.undoDepth() > depth) store.undo();
    }

    // The recut dialog with a respot difference and a change list.
    store.addCue();
    store.switchCue(0);
    w.openLayer(ShellLayer::Recut);
    RecutPanel* recut = w.recut();
    recut->fields().delta->setValue(3);
    recut->fields().respotText->setPlainText("01:00:05:00 door slam\n01:00:40:00 new sting\n");
    recut->fields().oldList->setPlainText("01:00:00:00 head\n01:00:10:00 reel cut\n");
    recut->fields().newList->setPlainText("01:00:00:00 head\n01:00:11:00 reel cut\n");
    shot(w, out, "recut");
    w.closeLayer(ShellLayer::Recut);

    // Suggested sync points over a picture with two hard cuts.
    const QString cuts = tmp.filePath("cuts.mp4");
    QProcess::execute("ffmpeg", {"-v",
                                 "error",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "testsrc2=size=640x360:rate=24:duration=3",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "smptebars=size=640x360:rate=24:duration=2",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "mandelbrot=size=640x360:rate=24",
                                 "-filter_complex",
                                 "[2:v]trim=duration=3[m];[0:v][1:v][m]concat=n=3:v=1[v]",
                                 "-map",
                                 "[v]",
                                 "-pix_fmt",
                                 "yuv420p",
                                 cuts});
    w.stage().loadPicture(cuts.toStdString());
    for (int i = 0; i < 200 && w.stage().shownFrameIndex() < 0; ++i) settle();
    w.stage().suggestSyncPoints();
    for (int i = 0; i < 400 && !w.stage().suggestionsOpen(); ++i) settle();
    shot(w, out, "suggestions");
    w.stage().addSuggestion(0);
    w.stage().closeSuggestions();
    shot(w, out, "suggestions-timeline");

    // The score view: a MIDI mock-up's notes on hand-drawn staves, then a score written by MuseScore
    // (two staves, a tempo text, a slur, a meter change) engraved, aligned and as a page.
    const QString fixtures = QStringLiteral(VELVANE_SOURCE_DIR "/tests/fixtures/");
    auto readAll = [&](const QString& rel) {
        QFile f(fixtures + rel);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    };
    const std::string mid = readAll("midi/sync_cues.mid");
    const auto notes = parseMidiNotes({reinterpret_cast<const std::uint8_t*>(mid.data()), mid.size()},
                                      store.cue().timeSignatures, store.cue().beatUnit);
    if (notes) store.setScoreNotes(notes->notes);
    store.setScoreViewOn(true);
    w.stage().timeline()->fit();
    shot(w, out, "score-hand");
    ScoreView* view = w.workRow().scoreView();
    view->grab().save(QDir(out).filePath("score-hand-view.png"));
    const std::string xml = readAll("scores/slur_meter.musicxml");
    const ImportResult read = parseMusicXmlStructure(xml);
    if (read.ok()) {
        store.importStructure(ScoreStructure{read.data->timeSignatures, read.data->tempoEvents, read.data->beatUnit,
                                             read.data->marks, read.data->fermataBars});
        store.setScoreNotes(read.data->notes);
    }
    store.setScoreXml(xml);
    for (int i = 0; i < 400 && !view->showsEngraving(); ++i) settle();
    w.stage().timeline()->fit();
    shot(w, out, "score-aligned");
    view->grab().save(QDir(out).filePath("score-aligned-view.png"));
    w.stage().timeline()->zoomAtX(300, 2.5);
    settle();
    view->grab().save(QDir(out).filePath("score-aligned-zoomed.png"));
    view->setMode(ScoreMode::Page);
    for (int i = 0; i < 400 && (view->engravings().state(EngraveMode::Page).busy ||
                                !view->engravings().state(EngraveMode::Page).engraving);
         ++i)
        settle();
    shot(w, out, "score-page");
    trustScreens(out, tmp);
    return 0;
}
