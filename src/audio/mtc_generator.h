#pragma once
// Sends MIDI Time Code for the playhead: quarter frames while the transport rolls, each at its moment on the
// master clock (the audio engine's), a full frame on every locate (start, stop, seek, scrub, loop wrap), and
// nothing while stopped.
//
// Threads: the public functions run on the UI thread. A sender thread of the generator's own waits for each
// quarter frame's moment on the clock and sends it; it is the only thread that touches the port. It is not
// the audio callback: a MIDI send may block, which the callback must never do.
#include "audio/midi_port.h"
#include "timing-core/mtc.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velvane {

class MtcGenerator {
  public:
    // Seconds on the master clock; called from the sender thread.
    using Clock = std::function<double()>;
    MtcGenerator(MidiOut& port, Clock clock);
    ~MtcGenerator();
    MtcGenerator(const MtcGenerator&) = delete;
    MtcGenerator& operator=(const MtcGenerator&) = delete;

    // The transport rolls from playheadSec, which is under the playhead at master-clock time clockSec: a full
    // frame now, then quarter frames from the next whole set (piece 0) on.
    void roll(const MtcTimeline& timeline, double playheadSec, double clockSec);
    // The playhead bent a little away from the clock while rolling (a followed master's drift correction):
    // the quarter frames go on in sequence, timed from the new anchor, with no full frame.
    void retime(double playheadSec, double clockSec);
    // The transport stopped, or moved while stopped: one full frame naming the frame under the playhead.
    void locate(const MtcTimeline& timeline, double playheadSec);

    [[nodiscard]] bool rolling() const;
    // Messages the port refused (counted, never retried: a late time code is worse than a missing one).
    [[nodiscard]] std::uint64_t refused() const;
    // How late the latest-sent quarter frame left, by the clock, since this generator started.
    [[nodiscard]] double worstLateSeconds() const;

  private:
    struct Anchor {
        MtcTimeline timeline;
        double playheadSec = 0;
        double clockSec = 0;
    };
    void run();
    void sendFullFrame(const MtcTimeline& timeline, double playheadSec);

    MidiOut& port_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Anchor> anchor_;           // rolling from here; none: stopped
    std::optional<Anchor> pendingFullFrame_; // a locate waiting for the sender thread
    std::uint64_t generation_ = 0;           // bumps on every roll or locate; the sender restarts its sequence
    std::uint64_t refused_ = 0;
    double worstLateSec_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace velvane
