/*
 * Turns the stage's transport into outgoing MIDI Time Code, and incoming code into follow reports
 * for the store. Outgoing, transportMoved compares the transport with the state it last sent and
 * gives the generator at most one order. Incoming, the MIDI handler only queues bytes with their
 * arrival time; a timer on the UI thread drains the queue, interprets it and passes on at most one
 * report per tick. The queue is the one thing both threads touch here, and heardMutex_ guards it.
 */
#include "ui/stage/stage_mtc.h"

#include "model/cue_store.h"
#include "model/platform.h"

#include <chrono>

namespace velvane {
namespace {

// Messages waiting for the UI thread. Code arrives at about a hundred quarter frames a second; a UI thread
// stalled for longer than this has lost the position anyway, so the oldest go.
constexpr std::size_t HEARD_LIMIT = 1024;

double steadyNowSec() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Built afresh at each use, so a change of the cue's start timecode or rate takes effect at the
// next step.
MtcTimeline timelineOf(const CueStore& store) { return {store.cue().startTC, store.cue().rate}; }

} // namespace

StageMtc::StageMtc(CueStore& store, Preferences* prefs, std::function<double()> clockSec,
                   std::function<double()> wallMs)
    : store_(store), prefs_(prefs), clockSec_(std::move(clockSec)), wallMs_(std::move(wallMs)) {
    // Only prepared here; the timer runs from a successful chase until stopChasing.
    poll_.setInterval(MTC_CHASE_POLL_MS);
    connect(&poll_, &QTimer::timeout, this, [this] { drain(); });
}

StageMtc::~StageMtc() {
    generator_.reset(); // before the port it sends on
    out_.reset();
    in_.reset(); // no handler call after this
}

// The preference becomes "1" only after the port has opened, so a failed attempt does not alter
// what is remembered. When closing, the generator goes before the port it holds a reference to.
std::string StageMtc::setSending(bool on) {
    if (on == sending()) return {};
    if (!on) {
        generator_.reset();
        out_.reset();
        if (prefs_) prefs_->write(MTC_SEND_PREF, "0");
        return {};
    }
    MidiOut::Opened opened = MidiOut::openVirtual(system());
    if (!opened.port) return "MTC output not opened: " + opened.error;
    out_ = std::move(opened.port);
    generator_ = std::make_unique<MtcGenerator>(*out_, clockSec_);
    // A new generator knows nothing of the transport, so the send state starts over and
    // transportMoved tells it at once where the playhead is.
    sendState_ = {};
    if (prefs_) prefs_->write(MTC_SEND_PREF, "1");
    transportMoved();
    return {};
}

// Ends the previous chase first, so a failure leaves nothing being chased. The remembered source
// is removed only when nothing is asked for; a source that fails to open stays remembered as it
// was.
std::string StageMtc::chase(const std::optional<std::string>& source) {
    stopChasing();
    if (!source) {
        if (prefs_) prefs_->remove(MTC_CHASE_PREF);
        return {};
    }
    // Our own chase has just switched following off, so if it is still on, the notation program is
    // being followed.
    if (store_.following()) return "Stop following MuseScore before chasing MTC";
    MidiIn::Opened opened = MidiIn::open(system(), *source, [this](std::span<const std::uint8_t> bytes, double at) {
        const std::lock_guard lock(heardMutex_);
        if (heard_.size() >= HEARD_LIMIT) heard_.pop_front();
        heard_.push_back({{bytes.begin(), bytes.end()}, at});
    });
    if (!opened.port) return "MTC input not opened: " + opened.error;
    in_ = std::move(opened.port);
    chased_ = source;
    chaseState_ = {};
    warnedRate_ = false;
    store_.resetFollowSeq();
    store_.setFollowing(true);
    poll_.start();
    if (prefs_) prefs_->write(MTC_CHASE_PREF, *source);
    return {};
}

// An absent or unknown preference falls back to the automatic choice.
MidiSystem StageMtc::system() const {
    const std::optional<std::string> text = prefs_ ? prefs_->read(MTC_SYSTEM_PREF) : std::nullopt;
    return parseMidiSystem(text.value_or("auto")).value_or(MidiSystem::automatic);
}

void StageMtc::restore() {
    if (!prefs_) return;
    if (prefs_->read(MTC_SEND_PREF) == std::optional<std::string>("1")) {
        const std::string error = setSending(true);
        if (!error.empty()) store_.flash(error);
    }
    if (const std::optional<std::string> source = prefs_->read(MTC_CHASE_PREF)) {
        const std::string error = chase(*source);
        if (!error.empty()) store_.flash(error);
    }
}

// Returns when no input is open, so following a notation program is not switched off by mistake.
// The port closes before the queue is emptied, or a late message could be left for the next chase.
void StageMtc::stopChasing() {
    if (!in_) return;
    poll_.stop();
    in_.reset();
    chased_.reset();
    {
        const std::lock_guard lock(heardMutex_);
        heard_.clear();
    }
    store_.setFollowing(false);
    store_.resetFollowSeq();
}

void StageMtc::transportMoved() {
    if (!generator_) return;
    const MtcTimeline timeline = timelineOf(store_);
    const double clock = clockSec_();
    const MtcSendStep step = mtcSendStep(sendState_, timeline, store_.playing(), store_.playheadSec(), clock);
    sendState_ = step.next;
    switch (step.action) {
    case MtcSendStep::Action::roll:
        generator_->roll(timeline, store_.playheadSec(), clock);
        break;
    case MtcSendStep::Action::retime:
        generator_->retime(store_.playheadSec(), clock);
        break;
    case MtcSendStep::Action::locate:
        generator_->locate(timeline, store_.playheadSec());
        break;
    case MtcSendStep::Action::none:
        break;
    }
}

// Swapping the queue out keeps the lock short, so the MIDI thread hardly waits while the batch is
// worked through.
void StageMtc::drain() {
    std::deque<Heard> batch;
    {
        const std::lock_guard lock(heardMutex_);
        batch.swap(heard_);
    }
    const MtcTimeline timeline = timelineOf(store_);
    // Arrival times move from the steady clock to the stage's wall clock, which the playback clock reads.
    const double wallNow = wallMs_();
    const double steadyNow = steadyNowSec();
    std::optional<MtcChaseReport> latest;
    for (const Heard& h : batch) {
        // The message's age is taken on the steady clock and subtracted from the wall time. Heard
        // at 11.990 s with the steady clock at 12.000 s, it is 10 ms old; with the wall clock at
        // 50000 ms it arrived at 49990 ms.
        const double atMs = wallNow - (steadyNow - h.steadySec) * 1000.0;
        if (std::optional<MtcChaseReport> r = chaseMessage(chaseState_, timeline, h.bytes, atMs)) {
            if (r->jump || (latest && latest->jump)) r->jump = true; // a jump within the batch stays a jump
            latest = r;
        }
    }
    // Silence is judged only when the batch gave no report, so code that has just arrived is not
    // overruled.
    if (!latest) latest = chaseSilence(chaseState_, wallNow);
    if (!latest) return;
    if (latest->rateMismatch && !warnedRate_) {
        warnedRate_ = true;
        store_.flash("The MTC arriving is not at this cue's frame rate; its labels are read at the cue's rate");
    }
    // A jump is a locate: the playhead goes there at once instead of being bent toward it.
    if (latest->jump && store_.playing()) {
        // The report's position is as old as the report, so its age is added: 20.0 s reported 15
        // ms ago seeks to 20.015 s.
        store_.seek(std::max(0.0, latest->seconds + (wallNow - latest->atMs) / 1000.0));
        store_.markScrub();
    }
    // Position and time go on as a pair, without the age added, so the receiver can work out the
    // present position itself.
    store_.setFollowReport(latest->playing, latest->seconds, latest->seq, latest->atMs);
}

} // namespace velvane
