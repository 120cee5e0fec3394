// The window chasing MIDI Time Code from another machine: a JACK server of the test's own (dummy driver), a
// generator in the test sending 25 fps code from 01:00:10:00, and the stage's playhead following it within a
// frame, then stopping when the code stops. The other way: the stage's own code while it plays.
#include "audio/mtc_generator.h"
#include "jack_server.h"
#include "model/cue_store.h"
#include "shell_fixture.h"
#include "ui/layers.h"
#include "ui/stage/stage.h"
#include "ui/stage/stage_mtc.h"
#include "ui/stage/transport_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace velvane {
namespace {

using test::JackServer;
using test::steadyNow;

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(JackServer, ThePlayheadChasesCodeFromAnotherMachineAndStopsWithIt) {
    ShellFixture f;
    f.prefs.write(MTC_SYSTEM_PREF, "jack");
    f.window->show();
    f.store.setRate(RateKey::R25);
    f.store.setStartTC({1, 0, 0, 0});
    Stage& stage = f.window->stage();

    MidiOut::Opened daw = MidiOut::openVirtual(MidiSystem::jack, "DAW MTC", "test-daw");
    ASSERT_TRUE(daw.port) << daw.error;
    ASSERT_EQ(stage.mtc().chase("DAW MTC"), "");
    EXPECT_EQ(f.prefs.read(MTC_CHASE_PREF), std::optional<std::string>("DAW MTC"));
    EXPECT_TRUE(f.store.following());

    auto generator = std::make_unique<MtcGenerator>(*daw.port, steadyNow);
    const MtcTimeline code{{1, 0, 10, 0}, RateKey::R25};
    const double startedAt = steadyNow();
    generator->roll(code, 0.0, startedAt);
    settle(400);
    ASSERT_TRUE(f.store.playing()) << "the code started the transport";
    // The play button does not fight the master (nor ask MuseScore): it says where the transport is driven.
    stage.togglePlay();
    EXPECT_TRUE(f.store.playing());
    EXPECT_EQ(f.store.notice(), std::optional<std::string>("Chasing MTC from DAW MTC: start and stop it there"));
    EXPECT_EQ(stage.transportBar()->buttons().follow->toolTip(), "Chasing MTC from DAW MTC: click to stop");
    // Every time the playhead moves, it is compared with where the code is at that moment (01:00:10:00 is 10 s
    // into the cue), so a busy machine that paints late does not count against the chase.
    double worst = 0;
    double last = f.store.playheadSec();
    const int token = f.store.subscribe([&](ChangeSet changes) {
        // The playhead group also tells of new reports; only a playhead that moved is measured.
        if (!changes.has(ChangeGroup::Playhead) || !f.store.playing() || f.store.playheadSec() == last) return;
        last = f.store.playheadSec();
        worst = std::max(worst, std::abs(last - (10.0 + (steadyNow() - startedAt))));
    });
    settle(1000);
    f.store.unsubscribe(token);
    RecordProperty("worst_playhead_error_us", static_cast<int>(worst * 1e6));
    // Under the address sanitizer every step of the window's thread runs several times slower, which shows
    // as lag between the code's arrival and the playhead; there a second frame of slack is allowed.
#if defined(__SANITIZE_ADDRESS__)
    constexpr double frames = 2;
#else
    constexpr double frames = 1;
#endif
    EXPECT_LT(worst, frames * 0.04) << "within " << frames << " frame(s) of the code";

    generator.reset(); // the code stops arriving
    const double stoppedAt = steadyNow();
    QElapsedTimer waited;
    waited.start();
    while (f.store.playing() && waited.elapsed() < 2000) settle(5);
    EXPECT_FALSE(f.store.playing()) << "silence stopped the transport";
    const double stopDelay = steadyNow() - stoppedAt;
    // 250 ms of silence is the rule (held exactly by the chase's own tests); the window adds its 10 ms poll and
    // a display frame, and a busy machine more, so only "not before the rule, and soon" is asked here.
    EXPECT_GE(stopDelay, 0.2);
    EXPECT_LT(stopDelay, 1.0);
    EXPECT_NEAR(f.store.playheadSec(), 10.0 + (stoppedAt - startedAt), 0.06);

    // The follow button, lit while chasing, ends the chase.
    stage.followButton();
    EXPECT_FALSE(stage.mtc().chasing());
    EXPECT_FALSE(f.store.following());
    EXPECT_FALSE(f.prefs.read(MTC_CHASE_PREF));
    settle(50);
    EXPECT_EQ(stage.transportBar()->buttons().follow->toolTip(),
              "Follow your notation software: press play there and the picture chases");
}

TEST_F(JackServer, TheStageSendsCodeWhilePlayingAndAFullFrameWhenItStops) {
    ShellFixture f;
    f.prefs.write(MTC_SYSTEM_PREF, "jack");
    f.window->show();
    f.store.setRate(RateKey::R25);
    f.store.setStartTC({1, 0, 0, 0});
    Stage& stage = f.window->stage();
    ASSERT_EQ(stage.mtc().setSending(true), "");
    EXPECT_EQ(f.prefs.read(MTC_SEND_PREF), std::optional<std::string>("1"));

    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> heard;
    MidiIn::Opened ear = MidiIn::open(
        MidiSystem::jack, MTC_PORT_NAME,
        [&](std::span<const std::uint8_t> bytes, double) {
            const std::lock_guard lock(mutex);
            heard.emplace_back(bytes.begin(), bytes.end());
        },
        "test-reader");
    ASSERT_TRUE(ear.port) << ear.error;
    settle(200); // the server makes the new connection in a later cycle
    f.store.seek(10.0);
    settle(100);
    f.store.setPlaying(true);
    settle(1000);
    f.store.setPlaying(false);
    const double stoppedAt = f.store.playheadSec();
    settle(200);

    std::vector<std::vector<std::uint8_t>> got;
    {
        const std::lock_guard lock(mutex);
        got = heard;
    }
    ASSERT_FALSE(got.empty());
    // A full frame for the seek, one as play starts, quarter frames, one as it stops.
    std::vector<Timecode> fulls;
    int quarters = 0;
    MtcQuarterFrameState state;
    int sets = 0;
    for (const auto& m : got) {
        if (auto full = decodeFullFrame(m)) fulls.push_back(full->tc);
        if (m.size() == 2 && m[0] == MTC_QUARTER_FRAME_STATUS) {
            ++quarters;
            if (pushQuarterFrame(state, m[1])) ++sets;
        }
    }
    ASSERT_GE(fulls.size(), 3U);
    EXPECT_EQ(fulls[fulls.size() - 3], (Timecode{1, 0, 10, 0}));
    EXPECT_EQ(fulls.back(), mtcLabelAt({{1, 0, 0, 0}, RateKey::R25}, stoppedAt));
    EXPECT_GE(quarters, 80);
    EXPECT_GE(sets, 9);
    EXPECT_TRUE(decodeFullFrame(got.back())) << "nothing after the stop's full frame";

    ASSERT_EQ(stage.mtc().setSending(false), "");
    EXPECT_EQ(f.prefs.read(MTC_SEND_PREF), std::optional<std::string>("0"));
}

// The display menu's Sync section: what the port sends for the cue's rate, the send switch, and the other
// machines' outputs to chase (never Velvane's own).
TEST_F(JackServer, TheDisplayMenusSyncSectionSendsAndChasesThroughTheServer) {
    ShellFixture f;
    f.prefs.write(MTC_SYSTEM_PREF, "jack");
    f.window->show();
    f.store.setRate(RateKey::R23_976);
    MidiOut::Opened daw = MidiOut::openVirtual(MidiSystem::jack, "DAW MTC", "test-daw");
    ASSERT_TRUE(daw.port) << daw.error;

    f.window->openLayer(ShellLayer::DisplayMenu);
    QWidget* menu = f.window->layer(ShellLayer::DisplayMenu);
    const auto labels = menu->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == "Sends MTC at 24 fps; set the DAW to 23.976 (the cue's speed)";
    }));
    QCheckBox* send = nullptr;
    for (QCheckBox* c : menu->findChildren<QCheckBox*>())
        if (c->text() == "Send MTC on “Velvane MTC”") send = c;
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isChecked());
    send->click();
    EXPECT_TRUE(send->isChecked());
    EXPECT_TRUE(f.window->stage().mtc().sending());

    // Reopened, the menu reads the sources afresh: the DAW's output is there, Velvane's own is not.
    f.window->closeLayer(ShellLayer::DisplayMenu);
    f.window->openLayer(ShellLayer::DisplayMenu);
    menu = f.window->layer(ShellLayer::DisplayMenu);
    const auto combos = menu->findChildren<QComboBox*>();
    auto chooser = std::find_if(combos.begin(), combos.end(),
                                [](QComboBox* c) { return c->itemText(0) == "Chase MTC from: nothing"; });
    ASSERT_NE(chooser, combos.end());
    QStringList items;
    for (int i = 0; i < (*chooser)->count(); ++i) items << (*chooser)->itemText(i);
    const int dawRow = (*chooser)->findText("Chase MTC from: test-daw:DAW MTC");
    ASSERT_GE(dawRow, 0) << items.join(" | ").toStdString();
    EXPECT_FALSE(items.join("|").contains("Velvane MTC")) << items.join(" | ").toStdString();
    for (QCheckBox* c : menu->findChildren<QCheckBox*>())
        if (c->text() == "Send MTC on “Velvane MTC”") {
            EXPECT_TRUE(c->isChecked()) << "the switch shows the port open";
        }
    (*chooser)->setCurrentIndex(dawRow);
    emit(*chooser)->activated(dawRow);
    EXPECT_EQ(f.window->stage().mtc().chasing(), std::optional<std::string>("test-daw:DAW MTC"));
    EXPECT_TRUE(f.store.following());
    f.window->closeLayer(ShellLayer::DisplayMenu);
    EXPECT_EQ(f.window->stage().mtc().chase(std::nullopt), "");
    EXPECT_EQ(f.window->stage().mtc().setSending(false), "");
}

} // namespace
} // namespace velvane
