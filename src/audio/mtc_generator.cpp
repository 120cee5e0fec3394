#include "audio/mtc_generator.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <utility>

namespace velvane {
namespace {

// A sleep ends late by up to a scheduler tick; the last stretch before a quarter frame is waited out in
// short yields so the message leaves within a fraction of a millisecond of its moment.
constexpr double SPIN_SECONDS = 0.001;
// A quarter frame this late (the clock jumped, the machine stalled) is not sent in a burst with the ones
// after it: the sequence restarts at the clock's present position.
constexpr double LATE_SECONDS = 0.05;
constexpr double MAX_SLEEP_SECONDS = 0.05; // re-read the clock at least this often
// Below a JACK server's own threads (their default is 10 and above), above everything ordinary.
constexpr int SENDER_PRIORITY = 5;

} // namespace

MtcGenerator::MtcGenerator(MidiOut& port, Clock clock)
    : port_(port), clock_(std::move(clock)), thread_([this] { run(); }) {}

MtcGenerator::~MtcGenerator() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MtcGenerator::roll(const MtcTimeline& timeline, double playheadSec, double clockSec) {
    {
        const std::lock_guard lock(mutex_);
        anchor_ = Anchor{timeline, playheadSec, clockSec};
        pendingFullFrame_ = anchor_;
        ++generation_;
    }
    wake_.notify_all();
}

void MtcGenerator::retime(double playheadSec, double clockSec) {
    {
        const std::lock_guard lock(mutex_);
        if (!anchor_) return;
        anchor_->playheadSec = playheadSec;
        anchor_->clockSec = clockSec;
    }
    wake_.notify_all();
}

void MtcGenerator::locate(const MtcTimeline& timeline, double playheadSec) {
    {
        const std::lock_guard lock(mutex_);
        anchor_.reset();
        pendingFullFrame_ = Anchor{timeline, playheadSec, 0};
        ++generation_;
    }
    wake_.notify_all();
}

bool MtcGenerator::rolling() const {
    const std::lock_guard lock(mutex_);
    return anchor_.has_value();
}

double MtcGenerator::worstLateSeconds() const {
    const std::lock_guard lock(mutex_);
    return worstLateSec_;
}

std::uint64_t MtcGenerator::refused() const {
    const std::lock_guard lock(mutex_);
    return refused_;
}

void MtcGenerator::sendFullFrame(const MtcTimeline& timeline, double playheadSec) {
    const MtcFullFrame bytes = encodeFullFrame(mtcLabelAt(timeline, playheadSec), mtcRateFor(timeline.rate));
    if (!port_.send(bytes)) {
        const std::lock_guard lock(mutex_);
        ++refused_;
    }
}

void MtcGenerator::run() {
    // Real-time priority where the system grants it (an audio group, rtkit limits, root): a quarter frame
    // that waits behind a busy core arrives late. Without it the thread still runs, at ordinary priority.
    sched_param priority{};
    priority.sched_priority = SENDER_PRIORITY;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    std::uint64_t seen = 0;
    std::int64_t next = 0; // the next quarter frame's index in the current run
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || generation_ != seen || anchor_; });
        if (quit_) return;
        if (generation_ != seen) {
            seen = generation_;
            const std::optional<Anchor> full = std::exchange(pendingFullFrame_, std::nullopt);
            if (anchor_) {
                // Start on a whole set so a receiver's first eight quarter frames already name a position.
                next = firstQuarterFrameAtOrAfter(anchor_->timeline, anchor_->playheadSec);
                while (next % 8 != 0) ++next;
            }
            if (full) {
                lock.unlock();
                sendFullFrame(full->timeline, full->playheadSec);
                lock.lock();
            }
            continue;
        }
        const Anchor a = *anchor_;
        const MtcQuarterFrame q = quarterFrameAt(a.timeline, next);
        const double dueClock = a.clockSec + (q.atSeconds - a.playheadSec);
        lock.unlock();
        double wait = dueClock - clock_();
        bool interrupted = false;
        while (wait > SPIN_SECONDS && !interrupted) {
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::min(wait - SPIN_SECONDS, MAX_SLEEP_SECONDS)));
            wait = dueClock - clock_();
            const std::lock_guard check(mutex_);
            interrupted = quit_ || generation_ != seen;
        }
        while (wait > 0 && !interrupted) {
            std::this_thread::yield();
            wait = dueClock - clock_();
        }
        lock.lock();
        if (quit_ || generation_ != seen) continue; // a locate came while waiting: this quarter frame is void
        if (wait < -LATE_SECONDS) {
            next = firstQuarterFrameAtOrAfter(a.timeline, a.playheadSec + (clock_() - a.clockSec));
            while (next % 8 != 0) ++next;
            continue;
        }
        lock.unlock();
        const std::uint8_t message[2] = {MTC_QUARTER_FRAME_STATUS, q.data};
        const double late = clock_() - dueClock;
        const bool sent = port_.send(message);
        lock.lock();
        if (!sent) ++refused_;
        worstLateSec_ = std::max(worstLateSec_, late);
        ++next;
    }
}

} // namespace velvane
