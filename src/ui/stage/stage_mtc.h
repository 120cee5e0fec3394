#pragma once
// The stage's MIDI Time Code: sending the playhead's timecode to other machines while it plays, and chasing
// another machine's code through the same mirroring path as following a notation program.
//
// Sending: after every playhead change and display frame the stage calls transportMoved(); the generator's
// sender thread then times each quarter frame on the audio engine's clock (the steady clock when there is no
// engine). Chasing: the input's messages wait in a short queue for the UI thread, which turns them into
// playback reports for the store (followTarget), so the stage's clock chases them as it chases MuseScore.
//
// The choices live in the preferences: "vl:mtcSend" ("1" sends on "Velvane MTC"), "vl:mtcChase" (the
// source chased; absent: none) and "vl:mtcSystem" ("alsa" or "jack" to insist on one MIDI system; absent or
// "auto": the ALSA sequencer when it answers, else a running JACK server).
#include "audio/midi_port.h"
#include "audio/mtc_generator.h"
#include "timing-core/mtc_chase.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velvane {

class CueStore;
class Preferences;

inline constexpr const char* MTC_SEND_PREF = "vl:mtcSend";
inline constexpr const char* MTC_CHASE_PREF = "vl:mtcChase";
inline constexpr const char* MTC_SYSTEM_PREF = "vl:mtcSystem";
inline constexpr int MTC_CHASE_POLL_MS = 10;

class StageMtc : public QObject {
  public:
    // clockSec: the master clock, callable from any thread; wallMs: the stage's wall clock (report times).
    StageMtc(CueStore& store, Preferences* prefs, std::function<double()> clockSec, std::function<double()> wallMs);
    ~StageMtc() override;

    // Opens or closes the output "Velvane MTC"; answers the failure's text, empty when done. Remembered.
    std::string setSending(bool on);
    // Chases the source whose name contains `source`, or nothing; answers the failure's text. Remembered.
    std::string chase(const std::optional<std::string>& source);
    // Reopens what the preferences remember (quietly: a missing port is said once, as a notice).
    void restore();

    [[nodiscard]] bool sending() const { return generator_ != nullptr; }
    // The MIDI outputs of other programs, to chase.
    [[nodiscard]] std::vector<std::string> sources() const { return MidiIn::sources(system()); }
    [[nodiscard]] const std::optional<std::string>& chasing() const { return chased_; }

    // UI thread, after every playhead change or clock frame.
    void transportMoved();

  private:
    struct Heard {
        std::vector<std::uint8_t> bytes;
        double steadySec = 0;
    };
    void drain();
    void stopChasing();
    [[nodiscard]] MidiSystem system() const;

    CueStore& store_;
    Preferences* prefs_;
    std::function<double()> clockSec_;
    std::function<double()> wallMs_;
    std::unique_ptr<MidiOut> out_;
    std::unique_ptr<MtcGenerator> generator_;
    MtcSendState sendState_;
    std::unique_ptr<MidiIn> in_;
    std::optional<std::string> chased_;
    MtcChaseState chaseState_;
    bool warnedRate_ = false;
    std::mutex heardMutex_;
    std::deque<Heard> heard_; // filled on the MIDI thread, drained on the UI thread
    QTimer poll_;
};

} // namespace velvane
