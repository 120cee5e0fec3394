// The stage in a real window (offscreen): what the composer sees in the picture area, and that the frame on
// screen is the frame the readout names, stepping by key across keyframes and playing on the audio clock.

#include "audio/audio_engine.h"
#include "frame_coded_fixtures.h"
#include "host/transcoder.h"
#include "model/cue_store.h"
#include "shell_fixture.h"
#include "ui/context_menu.h"
#include "ui/layers.h"
#include "ui/stage/align_strip.h"
#include "ui/stage/follow_setup.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/picture_view.h"
#include "ui/stage/stage.h"
#include "ui/stage/stage_overlays.h"
#include "ui/stage/transport_bar.h"
#include "ui/timeline/scrub_timeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace velvane {
namespace {

// 8 s at 23.976 with a keyframe every 48 frames and B-frames: every step crosses a hard case.
std::string shortGopPicture() {
    return test::frameCodedVideo({"stage-23976-gop48.mp4", "24000/1001", "8",
                                  "-c:v libx264 -preset veryfast -crf 20 -g 48 -bf 2 -pix_fmt yuv420p -c:a aac"});
}

// The labels count 24 frames to the second from 01:00:00:00, so "door" at 02:05 is frame 2 * 24 +
// 5 = 53 and "crash" at 05:17 is frame 137. Both lie inside the 8 s picture, which has about 192
// frames; tests that expect frame numbers or label texts depend on these two.
Cue pictureCue(const std::string& path) {
    Cue cue = defaultCue();
    cue.rate = RateKey::R23_976;
    cue.videoPath = path;
    cue.hits.push_back(makeHit("h1", Timecode{1, 0, 2, 5}, "door"));
    cue.hits.push_back(makeHit("h2", Timecode{1, 0, 5, 17}, "crash"));
    return cue;
}

// Keeps the event loop turning for at least ms milliseconds. One processEvents call returns as
// soon as the queue is empty, so it is repeated until the time is up; timers, queued results and
// paints that fall due meanwhile are delivered, which a plain sleep would not do.
void settle(int ms = 50) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The frame index drawn into the code band of the picture as the view painted it: the picture's rectangle
// of a grab, read by the media tests' reader.
std::int64_t indexOnScreen(PictureView& view) {
    // toAlignedRect rounds the fractional rectangle outward to whole pixels, so no edge of the
    // picture is lost from the crop. RGB888 gives three bytes a pixel, the layout the copy below
    // relies on.
    const QImage shot =
        view.grab().toImage().copy(view.pictureRect().toAlignedRect()).convertToFormat(QImage::Format_RGB888);
    RgbFrame frame;
    frame.width = shot.width();
    frame.height = shot.height();
    frame.rgb.resize(static_cast<std::size_t>(frame.stride()) * static_cast<std::size_t>(frame.height));
    // Rows are copied one at a time because QImage pads each scan line to a multiple of 4 bytes:
    // 101 pixels take 303 bytes in a line of 304. One block copy would shift every row after the
    // first and garble the code band.
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(shot.constScanLine(y), frame.stride(),
                    frame.rgb.begin() + static_cast<std::ptrdiff_t>(y) * frame.stride());
    return test::readFrameIndex(frame);
}

// The frame of the picture the readout's timecode names (the picture starts at the cue's start).
std::int64_t readoutFrame(Stage& stage) {
    const auto tc = parseTC(stage.pictureArea()->readout()->timecodeText().toStdString());
    // A readout that does not parse gives a negative number, which is no frame of the picture, so
    // it cannot be mistaken for a real index.
    if (!tc) return -2;
    // Both labels become frame counts at the same rate and the start is taken off: 01:00:02:05
    // gives 53. The result is right only for a cue that starts at 01:00:00:00 and counts at
    // 23.976.
    return tcToFrames(*tc, RateKey::R23_976) - tcToFrames(Timecode{1, 0, 0, 0}, RateKey::R23_976);
}

// Three things are compared after every key press: the frame the readout names, the frame the
// stage reports as shown, and the index read back from the painted pixels. The last is the real
// proof, since it does not depend on the stage's own bookkeeping.
TEST(StageTest, EveryStepShowsTheFrameTheReadoutNames) {
    const std::string path = shortGopPicture();
    ASSERT_FALSE(path.empty());
    ShellFixture f;
    f.window->show();
    (void)QTest::qWaitForWindowExposed(f.window.get());
    f.store.loadCue(pictureCue(path), std::nullopt);
    Stage& stage = f.window->stage();
    ASSERT_EQ(stage.pictureArea()->face(), PictureFace::Picture);

    struct Press {
        int key;
        Qt::KeyboardModifiers mod;
        int times;
    };
    // Forward across the keyframes at 48 and 96, back across them, the sync points either way with
    // their wrap, a second with Shift, and Home.
    const Press presses[] = {{Qt::Key_Right, Qt::NoModifier, 60},       {Qt::Key_Left, Qt::NoModifier, 20},
                             {Qt::Key_BracketRight, Qt::NoModifier, 3}, {Qt::Key_BracketLeft, Qt::NoModifier, 2},
                             {Qt::Key_Right, Qt::ShiftModifier, 3},     {Qt::Key_Left, Qt::NoModifier, 5},
                             {Qt::Key_Home, Qt::NoModifier, 1},         {Qt::Key_Right, Qt::NoModifier, 2}};
    int checked = 0;
    std::map<std::int64_t, int> seen;
    // From frame 0 the presses go up to 60 and back to 40; "]" then visits 53, 137 and, wrapping,
    // 53 again; "[" wraps to 137 and returns to 53. The rest move by seconds and frames, go Home
    // to 0 and end on frame 2.
    for (const Press& p : presses) {
        for (int i = 0; i < p.times; ++i) {
            QTest::keyClick(f.window->view(), static_cast<Qt::Key>(p.key), p.mod);
            // The readout is read straight after the key, so it has to name the new frame at once,
            // while the decoded picture may arrive later. The loop below gives the picture up to 5
            // s to catch up.
            const std::int64_t want = readoutFrame(stage);
            QElapsedTimer t;
            t.start();
            while (stage.shownFrameIndex() != want && t.elapsed() < 5000) settle(5);
            settle(5);
            const std::int64_t onScreen = indexOnScreen(*stage.pictureArea()->view());
            // A wait that timed out shows up here as a mismatch. ASSERT ends the test at the first
            // one, so the 5 s wait is not paid again for each remaining press.
            ASSERT_EQ(onScreen, want) << "after key " << p.key << " press " << i;
            ++seen[onScreen];
            ++checked;
        }
    }
    // 60 + 20 + 3 + 2 + 3 + 5 + 1 + 2 = 96; a change to the table of presses has to change this
    // number too.
    EXPECT_EQ(checked, 96);
    EXPECT_TRUE(seen.count(47) && seen.count(48) && seen.count(49)) << "crossed the keyframe at 48";
    // Frames are recorded only after a press, and the first press already leaves frame 0, so
    // nothing but the Home key can have put 0 in the map.
    EXPECT_TRUE(seen.count(0)) << "Home";
    EXPECT_TRUE(seen.count(53)) << "\"door\" at 01:00:02:05 is frame 53";
}

TEST(StageTest, APictureStartingAtBar3ShowsItsFirstFrameAtBar3sTime) {
    ShellFixture f;
    f.window->show();
    Cue cue = pictureCue(shortGopPicture());
    cue.videoStartBar = 3; // two pickup bars at quarter = 120: the picture starts 4 s in
    cue.hits.clear();
    f.store.loadCue(cue, std::nullopt);
    Stage& stage = f.window->stage();
    const double fps = 24000.0 / 1001.0;
    struct Case {
        double playhead;
        std::int64_t frame;
    };
    // Before 4 s the picture has not begun and its first frame is held; from there the media time
    // is the playhead less 4 s. 4.0 + 5 / fps falls on the very edge of frame 5, where a careless
    // rounding down would give 4. The last case goes back from frame 60 to a time before the
    // picture, which must bring frame 0 up again.
    const Case cases[] = {{0, 0}, {3.9, 0}, {4.0, 0}, {4.0 + 5 / fps, 5}, {4.0 + 60 / fps, 60}, {2.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        f.store.seek(c.playhead);
        QElapsedTimer t;
        t.start();
        while (stage.shownFrameIndex() != c.frame && t.elapsed() < 5000) settle(5);
        // Several cases in a row want frame 0, so the loop above ends at once for them. This turn
        // of the event loop is then the stage's time to act on the seek, and a wrong frame would
        // show in the pixels.
        settle(5);
        EXPECT_EQ(indexOnScreen(*stage.pictureArea()->view()), c.frame);
    }
}

TEST(StageTest, PlayingOnTheAudioClockPaintsTheClocksFrame) {
    // 22 s at 24 fps is 528 frames, more than the 20 s played below, so playback does not run into
    // the end of the picture.
    const std::string path = test::frameCodedVideo({"stage-24.mp4", "24", "22", ""});
    ASSERT_FALSE(path.empty());
    // The engine, the store and the window are declared before the stage that uses them. Locals
    // are destroyed in reverse order, so the stage goes first, while all three still exist; a
    // stage outlived by none of them would hold dangling pointers.
    AudioEngine engine; // no sound card here: the null output keeps its clock running
    CueStore store;
    QWidget window;
    window.resize(960, 700);
    StageServices services;
    services.audio = &engine;
    Stage stage(&window, store, services);
    stage.resize(960, 700);
    window.show();
    Cue cue = defaultCue();
    cue.videoPath = path;
    store.loadCue(cue, std::nullopt);
    QElapsedTimer ready;
    ready.start();
    // Loading is done when the sound and peaks are back and the first half second of picture is decoded.
    while ((stage.shownFrameIndex() != 0 || stage.mediaWorkPending() || !stage.player().hasEnoughData()) &&
           ready.elapsed() < 20000)
        settle(10);
    ASSERT_EQ(stage.shownFrameIndex(), 0) << "the first frame is up before play";

    std::map<std::int64_t, int> offBy;
    std::set<std::int64_t> shown;
    std::int64_t paints = 0;
    std::int64_t ahead = 0;
    // Called for each painted frame with the media time of that paint. Distances from the clock's
    // frame are counted without sign in offBy, while frames that run early are counted apart in
    // ahead, since being late is tolerated and being early is not.
    stage.onFramePainted = [&](std::int64_t index, double mediaSec) {
        if (!store.playing()) return; // a stopped picture shows the frame its readout names
        // The small addition keeps a time on a frame's edge from falling into the frame before: if
        // 1 s arrives as 0.99999999999, the product lies just under 24 and would floor to 23
        // without it.
        const auto clockFrame = static_cast<std::int64_t>(std::floor(mediaSec * 24 + 1e-6));
        ++offBy[std::abs(index - clockFrame)];
        ahead += index > clockFrame ? 1 : 0;
        // Setting STAGE_TRACE in the environment prints each paint that is early or more than one
        // frame off. It changes nothing in what the test checks.
        if (std::getenv("STAGE_TRACE") && (std::abs(index - clockFrame) > 1 || index > clockFrame))
            std::printf("paint %lld: shown %lld, clock %lld\n", static_cast<long long>(paints),
                        static_cast<long long>(index), static_cast<long long>(clockFrame));
        shown.insert(index);
        ++paints;
    };
    store.setPlaying(true);
    settle(20000);
    store.setPlaying(false);
    // The callback holds references to the counters above, which are declared after the stage and
    // so are destroyed before it. Clearing it here means no later paint can write to them.
    stage.onFramePainted = nullptr;

    const std::int64_t last = *shown.rbegin();
    // Frames 0 to last number last + 1, and the set holds each shown index once. With last = 479
    // and 470 different frames shown, 10 were skipped.
    const auto neverShown = static_cast<std::int64_t>(last + 1 - static_cast<std::int64_t>(shown.size()));
    std::string report;
    for (const auto& [off, n] : offBy) report += " " + std::to_string(off) + " off: " + std::to_string(n) + ";";
    RecordProperty("paints", static_cast<int>(paints));
    RecordProperty("frames_off", report);
    RecordProperty("never_shown", static_cast<int>(neverShown));
    std::printf("played 20 s: %lld paints,%s frames never shown: %lld of %lld\n", static_cast<long long>(paints),
                report.c_str(), static_cast<long long>(neverShown), static_cast<long long>(last + 1));
    // The margin of 5 s in 20 allows for a slow start or a busy machine; a playhead that stood
    // still, or crept, would still fail.
    EXPECT_GT(store.playheadSec(), 15.0) << "the engine's clock drove the playhead";
    EXPECT_EQ(ahead, 0) << "a frame is never shown before the clock reaches it";
#if !defined(__SANITIZE_ADDRESS__)
    // The store's playhead may advance without the picture, so this asks that frames from 15 s on,
    // index 360 or higher, really were painted. Sanitizer builds decode too slowly to be held to
    // it.
    EXPECT_GE(last, 24 * 15);
    // How close it keeps up is a matter of decode speed on a shared machine: the benchmark holds the
    // strict figure; here a decode that falls behind now and then must not fail the suite.
    EXPECT_GE(offBy[0], paints * 9 / 10);
#endif
}

// One window is taken through the faces in turn, each step starting from what the one before left
// behind, so the order matters: a face must also give way properly to the next.
TEST(StageTest, PictureAreaFacesTellTheComposerWhatToDo) {
    ShellFixture f;
    f.window->show();
    Stage& stage = f.window->stage();
    PictureArea& area = *stage.pictureArea();
    EXPECT_EQ(area.face(), PictureFace::Welcome);
    EXPECT_TRUE(area.visibleTexts().contains("Write your score. We'll make it land on picture."));
    EXPECT_TRUE(area.visibleTexts().contains("Explore an example cue"));
    EXPECT_FALSE(area.readout()->isVisibleTo(&area)) << "no readout over the welcome screen";

    // A picture that was moved: the relink prompt names it, and pointing at it again clears it.
    Cue moved = defaultCue();
    // The folder "gone" is never created in the temporary directory, so the path is complete but
    // leads nowhere.
    moved.videoPath = (f.tmp.path() + "/gone/reel 1.mov").toStdString();
    moved.hits.push_back(makeHit("h1", Timecode{1, 0, 4, 0}, "door"));
    f.store.loadCue(moved, std::nullopt);
    EXPECT_EQ(area.face(), PictureFace::Relink);
    bool named = false;
    for (const QString& t : area.visibleTexts()) named = named || t.contains("<b>reel 1.mov</b> where it was");
    EXPECT_TRUE(named);
    EXPECT_EQ(f.store.cue().hits.size(), 1u) << "the cue is all there";

    const std::string good = shortGopPicture();
    // The fixture's file dialog answers with pickedFile, so it has to be set before choosePicture
    // is called.
    f.pickedFile = good;
    stage.choosePicture();
    EXPECT_EQ(f.pickFilters.back(), "Video");
    EXPECT_EQ(area.face(), PictureFace::Picture);
    EXPECT_EQ(f.store.cue().videoPath, good);

    // A file that opens but is no picture we can decode: the codec notice with the proxy offer.
    const std::string junk = (f.tmp.path() + "/not a movie.mov").toStdString();
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the stage opens it.
    std::ofstream(junk) << std::string(4096, 'x');
    f.pickedFile = junk;
    stage.choosePicture();
    settle(300); // the transcoder's availability is asked once, in the background
    EXPECT_EQ(area.face(), PictureFace::CodecNotice);
    EXPECT_TRUE(area.visibleTexts().contains("This video's codec can't play here"));
    EXPECT_TRUE(area.visibleTexts().contains(
        "Install ffmpeg (free, one time) and Velvane converts these automatically. In a terminal: brew install "
        "ffmpeg then reopen this video. Or ask your editor for an H.264 QuickTime reference movie, the "
        "scoring-stage standard."))
        << "this host is given no transcoder";
    EXPECT_TRUE(area.visibleTexts().contains("Choose a different video"));

    // Back to no picture: a bare name is never reloaded and shows the prompt.
    Cue bare = defaultCue();
    bare.videoPath = "reel1.mov";
    f.store.loadCue(bare, std::nullopt);
    EXPECT_EQ(area.face(), PictureFace::Relink);
    EXPECT_FALSE(stage.player().loaded());
}

TEST(StageTest, AFailedOrCancelledProxyLeavesTheProjectAsItWas) {
    QTemporaryDir tmp;
    // The host gets the usual ffmpeg locations here, so the proxy offer can appear; this test
    // therefore needs ffmpeg on the machine.
    Host host{HostPaths{ResolvedDir{tmp.path().toStdString(), {}}, ResolvedDir{tmp.path().toStdString(), {}},
                        defaultFfmpegCandidates()}};
    CueStore store;
    QWidget window;
    StageServices services;
    services.host = &host;
    Stage stage(&window, store, services);
    window.show();
    // Whether a transcoder is available is found out in the background. The answer should be in
    // before the picture is loaded, because it decides whether the notice offers a proxy.
    settle(200);
    const std::string junk = (tmp.path() + "/graded master.mxf").toStdString();
    std::ofstream(junk) << std::string(8192, 'x');
    stage.loadPicture(junk);
    settle(100);
    ASSERT_EQ(stage.pictureArea()->face(), PictureFace::CodecNotice);
    ASSERT_TRUE(stage.pictureArea()->visibleTexts().contains("Make a playable proxy for me"));
    // Taken after the unplayable file was loaded, so the snapshot includes its path. Both the
    // failure and the cancellation below are held to this same text.
    const std::string before = store.serialize();

    stage.makeProxy();
    EXPECT_TRUE(stage.state().transcoding);
    EXPECT_TRUE(stage.pictureArea()->visibleTexts().contains("Transcoding…"));
    QElapsedTimer t;
    t.start();
    while (stage.state().transcoding && t.elapsed() < 20000) settle(20);
    EXPECT_FALSE(stage.state().transcoding);
    ASSERT_TRUE(store.notice());
    // rfind with position 0 can match only at the start, so this is a "begins with" test; the
    // reason that follows the prefix is left open.
    EXPECT_EQ(store.notice()->rfind("Transcode failed: ", 0), 0u) << *store.notice();
    EXPECT_EQ(store.serialize(), before);
    EXPECT_EQ(stage.pictureArea()->face(), PictureFace::CodecNotice) << "the offer stays for another try";

    stage.makeProxy();
    // Cancelling must clear the transcoding state before the call returns, not when the background
    // work ends.
    stage.cancelTranscode();
    EXPECT_FALSE(stage.state().transcoding);
    settle(3000); // the transcoder's late answer is dropped
    EXPECT_EQ(store.serialize(), before);
    EXPECT_EQ(store.cue().videoPath, junk);
}

TEST(StageTest, PicturePeaksFilmstripAndMusicTrackLoadAndUnload) {
    ShellFixture f;
    f.window->show();
    Stage& stage = f.window->stage();
    // Turned on before the cue is loaded, so the filmstrip is part of the media work the loop
    // below waits for.
    f.store.setShowFilm(true);
    f.store.loadCue(pictureCue(shortGopPicture()), std::nullopt);
    QElapsedTimer t;
    t.start();
    while (stage.mediaWorkPending() && t.elapsed() < 30000) settle(20);
    ASSERT_FALSE(stage.mediaWorkPending());
    ASSERT_TRUE(f.store.wave());
    EXPECT_GE(f.store.wave()->peaks.size(), 100u);
    EXPECT_NEAR(f.store.wave()->duration, 8.0, 0.1);
    EXPECT_TRUE(stage.state().engineOwns) << "the engine holds the picture's sound";
    ASSERT_TRUE(f.store.filmstrip());
    EXPECT_EQ(f.store.filmstrip()->tiles.size(), 12u) << "an 8 s picture gets the minimum of 12 tiles";
    // Each tile lies within half a tile's spacing of its ideal time ((i + 0.5) / count of the picture).
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(f.store.filmstrip()->tiles[i].t, 8.0 * (static_cast<double>(i) + 0.5) / 12, 8.0 / 24 + 1e-6);
    EXPECT_EQ(f.store.filmstrip()->tiles[0].url.rfind("data:image/jpeg;base64,", 0), 0u);

    // A music track: chosen, decoded, its peaks published; the menu's lock and removal.
    const std::string music = (f.tmp.path() + "/mockup v2.wav").toStdString();
    // ffmpeg from the PATH makes 12 s of a 440 Hz tone. The path contains a space, hence the
    // single quotes around it in the shell command.
    ASSERT_EQ(
        std::system(
            ("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=f=440:d=12 -ar 48000 '" + music + "'").c_str()),
        0);
    f.pickedFile = music;
    stage.transportBar()->buttons().addMusic->click();
    EXPECT_EQ(f.pickFilters.back(), "Audio");
    t.restart();
    while (!stage.state().musicLoaded && t.elapsed() < 10000) settle(20);
    ASSERT_TRUE(stage.state().musicLoaded);
    ASSERT_TRUE(f.store.musicWave());
    EXPECT_NEAR(f.store.musicWave()->duration, 12.0, 0.01);
    const TransportButtons& b = stage.transportBar()->buttons();
    EXPECT_TRUE(b.music->isVisibleTo(stage.transportBar()));
    EXPECT_FALSE(b.addMusic->isVisibleTo(stage.transportBar()));
    EXPECT_EQ(b.music->toolTip(),
              "Your imported music, in sync. Click to mute/unmute, right-click for options (starts at bar 1)");

    // At 120 in four a bar lasts 2 s, so bar 3 runs from 4 s to 6 s and 4.5 s lies inside it. The
    // first menu item takes its bar from this position.
    f.store.seek(4.5); // bar 3
    stage.openMusicMenu(100, 100);
    const auto& menu = f.window->contextMenu().current();
    ASSERT_TRUE(menu);
    // Items are chosen below by their position, 0 for the start bar and 5 for the removal, so the
    // count is checked first: an added item would shift them.
    ASSERT_EQ(menu->items.size(), 6u);
    EXPECT_EQ(menu->items[0].label, "Starts at bar 1 · set to current bar");
    EXPECT_EQ(menu->items[2].label, "Unlock: pin to timecode (tempo changes leave it put)");
    EXPECT_TRUE(menu->items[5].danger);
    f.window->contextMenu().choose(0);
    EXPECT_EQ(f.store.cue().musicStartBar, 3);
    stage.openMusicMenu(100, 100);
    f.window->contextMenu().choose(5);
    EXPECT_FALSE(stage.state().musicLoaded);
    EXPECT_FALSE(f.store.cue().musicPath);
    EXPECT_EQ(f.store.cue().musicStartBar, 1) << "a new track starts at bar 1";
    EXPECT_FALSE(f.store.musicWave());

    // A file that is no audio: the exact notice, and nothing loaded.
    const std::string junk = (f.tmp.path() + "/notes.wav").toStdString();
    std::ofstream(junk) << "not audio";
    // The path is set in the store with no file dialog, so the stage has to notice the change by
    // itself and report the failure.
    f.store.setMusicPath(junk);
    t.restart();
    while (f.window->toastText() != "Couldn't read that audio file" && t.elapsed() < 5000) settle(20);
    EXPECT_EQ(f.window->toastText(), "Couldn't read that audio file");
    EXPECT_FALSE(stage.state().musicLoaded);

    // Clearing the picture unloads it with its sound, waveform and filmstrip.
    f.store.setVideoPath(std::nullopt);
    // Checked with no wait in between: the unloading has to be complete when setVideoPath returns.
    EXPECT_FALSE(stage.player().loaded());
    EXPECT_FALSE(f.store.wave());
    EXPECT_FALSE(f.store.filmstrip());
    EXPECT_FALSE(stage.state().engineOwns);
}

// Only the start button marks the setup as seen. Closing it with Escape leaves the mark unset, so
// the next click on the follow button brings the dialog up again.
TEST(StageTest, FollowSetupRemembersItWasSeen) {
    ShellFixture f;
    f.window->show();
    Stage& stage = f.window->stage();
    stage.transportBar()->buttons().follow->click();
    ASSERT_TRUE(stage.followLayer()->isVisible());
    EXPECT_TRUE(f.store.uiModal());
    QTest::keyClick(f.window->view(), Qt::Key_Space);
    EXPECT_FALSE(f.store.playing()) << "no transport keys under the dialog";
    QTest::keyClick(f.window->view(), Qt::Key_Escape);
    EXPECT_FALSE(stage.followLayer()->isVisible()) << "Escape closes it";
    stage.transportBar()->buttons().follow->click();
    ASSERT_TRUE(stage.followLayer()->isVisible()) << "not seen yet: the dialog again";
    stage.followSetup()->startButton()->click();
    EXPECT_FALSE(stage.followLayer()->isVisible());
    EXPECT_FALSE(f.store.uiModal());
    EXPECT_EQ(f.prefs.read("vl:followSeen"), std::optional<std::string>("1"));
}

TEST(StageTest, TheTimelineScrubsZoomsAndMirrorsItsWindow) {
    ShellFixture f;
    f.window->show();
    (void)QTest::qWaitForWindowExposed(f.window.get());
    f.store.loadExample();
    ScrubTimeline& timeline = *f.window->stage().timeline();
    settle(50);
    // This is a copy of the geometry at zoom 1 and does not follow later zooms. Checks after a
    // zoom ask the timeline for a fresh frame and use this one only as the starting measure.
    const TimelineFrame frame = timeline.frame();
    EXPECT_NEAR(f.store.tlWindow().span, frame.maxTime, 1e-9) << "zoom 1 shows the whole cue";
    const std::uint64_t scrubs = f.store.scrubNonce();
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, QPoint(static_cast<int>(frame.xAt(10.0)), 200));
    // The click position is cut to a whole pixel, which can cost one pixel's worth of time,
    // viewSpan / innerW; snapping to a frame can move it by up to 1/24 s more.
    EXPECT_NEAR(f.store.playheadSec(), 10.0, frame.viewSpan() / frame.innerW() + 1.0 / 24)
        << "within a pixel, snapped to a frame";
    EXPECT_EQ(f.store.scrubNonce(), scrubs + 1);

    // Zooming at a position has to keep the time under it in place. This is the time under x = 300
    // with the whole cue in view, and it must still be there after each zoom at that point.
    const double before = frame.timeAtX(300);
    timeline.zoomAtX(300, 4);
    EXPECT_DOUBLE_EQ(timeline.view().zoom, 4);
    EXPECT_NEAR(timeline.frame().timeAtX(300), before, 1e-9);
    EXPECT_NEAR(f.store.tlWindow().span, frame.maxTime / 4, 1e-9);
    EXPECT_NEAR(f.store.tlWindow().start, timeline.view().viewStart, 1e-9);
    timeline.fit();
    EXPECT_DOUBLE_EQ(timeline.view().zoom, 1);
    EXPECT_DOUBLE_EQ(f.store.tlWindow().start, 0);

    // Another view of the same window navigates through the store exactly as the timeline does.
    ASSERT_TRUE(f.store.tlNav());
    // fit has put the zoom back to 1, so a factor of 2 gives exactly 2 and the time remembered for
    // x = 300 still applies.
    f.store.tlNav()->zoomAt(300, 2);
    EXPECT_DOUBLE_EQ(timeline.view().zoom, 2);
    EXPECT_NEAR(timeline.frame().timeAtX(300), before, 1e-9);
    const double start = f.store.tlWindow().start;
    // Distances are given in pixels: a tenth of the inner width moves the window by a tenth of its
    // span. At zoom 2 half the cue is out of view, so there is room to move.
    f.store.tlNav()->panBy(timeline.frame().innerW() / 10);
    EXPECT_NEAR(f.store.tlWindow().start - start, f.store.tlWindow().span / 10, 1e-6);
    // The store outlives the window. Navigation left behind in it would call into a destroyed
    // timeline, so the timeline has to withdraw it on its way out; the local reference is dead
    // from here as well.
    f.window.reset();
    EXPECT_FALSE(f.store.tlNav()) << "no navigation once the timeline is gone";
}

TEST(StageTest, TransportButtonsAndKeysDriveTheStore) {
    ShellFixture f;
    f.window->show();
    f.store.loadCue(pictureCue(shortGopPicture()), std::nullopt);
    Stage& stage = f.window->stage();
    const TransportButtons& b = stage.transportBar()->buttons();
    EXPECT_EQ(b.play->text(), "▶");
    EXPECT_EQ(b.back->toolTip(), "Previous frame (←)");
    // The step buttons and their hints follow the scrub mode, and beat and frame exclude each
    // other.
    b.beat->click();
    EXPECT_EQ(f.store.scrubMode(), ScrubMode::Beat);
    EXPECT_EQ(b.forward->toolTip(), "Next beat (→)");
    EXPECT_TRUE(b.beat->isChecked());
    EXPECT_FALSE(b.frame->isChecked());

    EXPECT_FALSE(b.rehearse->isEnabled());
    // The button is disabled, but the key still arrives, and it answers with a hint instead of
    // doing nothing.
    QTest::keyClick(f.window->view(), Qt::Key_R);
    EXPECT_EQ(f.window->toastText(), "Click a sync point first, then rehearse the approach to it.");
    // Jumping to a sync point also selects it, which is what enables rehearse. It leaves the
    // playhead at "door", about 2.2 s in, and the tap result further down depends on that
    // position.
    QTest::keyClick(f.window->view(), Qt::Key_BracketRight);
    EXPECT_EQ(f.window->toastText(), "“door” · 01:00:02:05");
    EXPECT_TRUE(b.rehearse->isEnabled());
    EXPECT_EQ(b.rehearse->toolTip(),
              "Loop the approach to “door”: 2 bars before, through its bar, like a repeat sign (R)");

    QTest::keyClick(f.window->view(), Qt::Key_M);
    EXPECT_EQ(f.store.cue().hits.size(), 3u);
    QTest::keyClick(f.window->view(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(f.store.cue().hits.size(), 3u) << "keys with a modifier are not the transport's";

    QTest::keyClick(f.window->view(), Qt::Key_C);
    EXPECT_TRUE(stage.state().clickOn);
    EXPECT_TRUE(b.volume->isVisibleTo(stage.transportBar()));

    // Taps while stopped are wall-clock taps; three show a tempo and "set" writes it at the tap bar.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(f.window->view(), Qt::Key_T);
        QTest::qWait(500);
    }
    ASSERT_TRUE(b.tapResult->isVisibleTo(stage.transportBar()));
    // mid(2) skips the two characters before the number, and text that is no number gives 0, which
    // fails the range. Taps 0.5 s apart mean 60 / 0.5 = 120; each wait lasts 500 ms or a little
    // longer, so the range reaches further below 120 than above.
    const int tapped = b.tapResult->text().mid(2).toInt();
    EXPECT_TRUE(tapped >= 114 && tapped <= 121) << b.tapResult->text().toStdString() << ": taps every 0.5 s";
    // The playhead still stands at about 2.2 s, and bar 2 runs from 2 s to 4 s.
    EXPECT_EQ(b.applyTap->text(), "set @ bar 2");

    QTest::keyClick(f.window->view(), Qt::Key_Space);
    EXPECT_TRUE(f.store.playing());
    EXPECT_EQ(b.play->text(), "⏸");
    EXPECT_FALSE(b.tapResult->isVisibleTo(stage.transportBar())) << "starting playback clears the taps";
    QTest::keyClick(f.window->view(), Qt::Key_Space);
    EXPECT_FALSE(f.store.playing());
}

TEST(StageTest, TheAlignmentStripSetsPickupBarsAndOffersTheFilesTimecode) {
    // A picture carrying a start timecode in its QuickTime timecode track, as editors' reference movies do.
    const std::string path =
        test::frameCodedVideo({"stage-24-tc.mov", "24", "3",
                               "-c:v libx264 -preset veryfast -g 24 -pix_fmt yuv420p -c:a aac -timecode 01:00:00:00"});
    ShellFixture f;
    f.window->show();
    Cue cue = defaultCue();
    cue.videoPath = path;
    f.store.loadCue(cue, std::nullopt);
    Stage& stage = f.window->stage();
    stage.transportBar()->buttons().videoStart->click();
    AlignStrip& strip = *stage.alignStrip();
    ASSERT_TRUE(strip.isVisibleTo(&stage));
    EXPECT_EQ(strip.noteText(), "no pickup: picture starts at bar 1");
    // The field counts pickup bars while the cue stores the bar where the picture begins, one
    // more: 2 gives 3. In the note the picture's bar is called 1, so the two bars before it are -1
    // and 0.
    strip.pickupField()->setValue(2);
    EXPECT_EQ(f.store.cue().videoStartBar, 3);
    EXPECT_EQ(strip.noteText(), "bars -1…0 play first (video waits), then picture at bar 1");

    ASSERT_TRUE(strip.embeddedButton()->isVisibleTo(&strip));
    EXPECT_EQ(strip.embeddedButton()->text(), "Reel starts at 01:00:00:00, from the file");
    strip.embeddedButton()->click();
    ASSERT_TRUE(f.store.cue().videoTC);
    EXPECT_EQ(*f.store.cue().videoTC, (Timecode{1, 0, 0, 0}));
    EXPECT_FALSE(strip.embeddedButton()->isVisibleTo(&strip)) << "offered only while the cue has no reel timecode";
}

// A reel brought to a new cue gives it the reel's rate and start: the readout then names the frame on screen.
TEST(StageTest, AReelBroughtToANewCueSetsItsRateAndStartSoTheReadoutNamesTheFrame) {
    const std::string path = test::frameCodedVideo(
        {"stage-23976-tc.mov", "24000/1001", "8",
         "-c:v libx264 -preset veryfast -g 48 -bf 2 -pix_fmt yuv420p -c:a aac -timecode 00:59:58:00"});
    ASSERT_FALSE(path.empty());
    ShellFixture f;
    f.window->show();
    Stage& stage = f.window->stage();
    // The cue is still the fresh one with no sync points, so no label would change its meaning and
    // the reel's values can be taken over without a question.
    stage.loadPicture(path);
    const Timecode reel{0, 59, 58, 0};
    EXPECT_EQ(f.store.cue().rate, RateKey::R23_976);
    EXPECT_EQ(f.store.cue().startTC, reel);
    EXPECT_EQ(f.store.cue().videoTC, reel);
    EXPECT_TRUE(f.questions.empty()) << "a cue without sync points is not asked";
    const double fps = 24000.0 / 1001.0;
    for (std::int64_t frame : {0, 37, 150, 190}) {
        SCOPED_TRACE(frame);
        // Aims a fifth of a frame past the frame's start, so rounding cannot drop it into the
        // frame before: frame 37 is sought at 37.2 / fps, about 1.552 s.
        f.store.seek((static_cast<double>(frame) + 0.2) / fps);
        QElapsedTimer t;
        t.start();
        while (stage.shownFrameIndex() != frame && t.elapsed() < 5000) settle(5);
        settle(5);
        const auto tc = parseTC(stage.pictureArea()->readout()->timecodeText().toStdString());
        ASSERT_TRUE(tc);
        // The count starts at the reel's own first label. Frame 150 is 6 s and 6 frames on from
        // 00:59:58:00, so the readout should say 01:00:04:06, across the change of hour.
        EXPECT_EQ(tcToFrames(*tc, RateKey::R23_976) - tcToFrames(reel, RateKey::R23_976), frame);
        EXPECT_EQ(indexOnScreen(*stage.pictureArea()->view()), frame);
    }
}

// A cue whose sync points were counted at 24 against a 23.976 picture is asked; changing keeps each sync
// point on its picture frame, keeping changes nothing.
TEST(StageTest, ACueWithSyncPointsAtAnotherRateIsAskedBeforeItsLabelsChange) {
    const std::string path = shortGopPicture();
    ASSERT_FALSE(path.empty());
    for (const bool change : {true, false}) {
        SCOPED_TRACE(change);
        ShellFixture f;
        f.window->show();
        Cue cue = defaultCue();
        cue.hits.push_back(makeHit("h1", Timecode{1, 2, 37, 0}, "door"));
        f.store.loadCue(cue, std::nullopt);
        // The question is put while loadPicture runs, so the button to press has to be chosen
        // beforehand.
        f.pick = change ? "Change to 23.976 fps" : "Keep 24 fps";
        f.window->stage().loadPicture(path);
        ASSERT_EQ(f.questions.size(), 1u);
        EXPECT_EQ(f.questions[0].rfind("This picture runs at 23.976 fps, and this cue counts 24 fps", 0), 0u);
        // The sync point is 157 s in: 157 * 24 = 3768 frames. The 23.976 picture has reached frame
        // 3764 by then (157 * 24000 / 1001 = 3764.2), which is 156 s and 20 frames in labels,
        // hence 01:02:36:20. Keeping 24 leaves both the rate and the label alone.
        EXPECT_EQ(f.store.cue().rate, change ? RateKey::R23_976 : RateKey::R24);
        // 2:37 from the start: frame 3768 at 24, frame 3764 of the 23.976 picture.
        EXPECT_EQ(f.store.cue().hits[0].tc, change ? (Timecode{1, 2, 36, 20}) : (Timecode{1, 2, 37, 0}));
        // The answer decides only about the rate and the labels; the picture is taken either way.
        EXPECT_EQ(f.store.cue().videoPath, path);
    }
}

} // namespace
} // namespace velvane
