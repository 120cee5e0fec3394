#include "audio/metronome.h"

#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

constexpr double kSeekBackward = 0.05;  // a jump back by more than this is a seek
constexpr double kSeekForward = 0.5;    // a jump forward by more than this is a seek
constexpr double kForgetAfter = 0.5;    // pending clicks this far in the past have certainly sounded
constexpr double kRevokeMargin = 0.005; // a click starting sooner than this is left to sound
constexpr double kCountClickLead = 0.02;
// The playhead-to-engine offset is re-read every tick, but a change smaller than this is timer and
// display-frame jitter, not a real move: holding the offset keeps a steady grid sample-exact.
constexpr double kOffsetJitter = 0.002;

} // namespace

Metronome::Metronome(PlayheadFn getPlayhead, EventsFn getEvents, AudioEngine* engine, TickTimer& timer)
    : getPlayhead_(std::move(getPlayhead)), getEvents_(std::move(getEvents)), engine_(engine), timer_(timer) {}

Metronome::~Metronome() { dispose(); }

bool Metronome::ensureContext() {
    if (engine_ == nullptr || disposed_) return false;
    if (!contextReady_) {
        if (sink_) engine_->setOutputDevice(sink_);
        engine_->setBusGain(AudioBus::click, static_cast<float>(volume_));
        contextReady_ = true;
    }
    engine_->resume();
    return true;
}

void Metronome::setVolume(double v) {
    volume_ = std::clamp(v, 0.0, 1.0);
    if (contextReady_ && engine_ != nullptr) engine_->setBusGain(AudioBus::click, static_cast<float>(volume_));
}

void Metronome::setEnabled(bool on) {
    enabled_ = on;
    if (on)
        ensureContext();
    else
        stop();
}

void Metronome::prime() { ensureContext(); }

bool Metronome::isWarm() const { return contextReady_ && engine_ != nullptr && engine_->running(); }

void Metronome::click(ClickKind kind, double at) { pending_.push_back({engine_->startClick(kind, at), at}); }

void Metronome::countClick(ClickKind kind) {
    if (!ensureContext()) return;
    engine_->startClick(kind, engine_->now() + kCountClickLead);
}

std::optional<CountIn> Metronome::scheduleCountIn(int beats, double intervalSec) {
    if (engine_ == nullptr || disposed_) return std::nullopt;
    const bool wasRunning = engine_->running();
    ensureContext();
    const double lead = wasRunning ? 0.08 : 0.25; // a cold device needs time to wake
    const double t0 = engine_->now() + lead;
    for (int i = 0; i < beats; ++i) engine_->startClick(ClickKind::beat, t0 + i * intervalSec);
    return CountIn{lead * 1000.0, intervalSec * 1000.0};
}

void Metronome::start() {
    if (!enabled_ || !ensureContext()) return;
    auto& active = engine_->activeMetronomes();
    for (Metronome* other : std::vector<Metronome*>(active))
        if (other != this) other->stop();
    if (std::find(active.begin(), active.end(), this) == active.end()) active.push_back(this);
    // Start runs again on every re-run of the stage's transport: re-anchoring then would queue a beat twice
    // (a flam).
    if (timer_.active()) return;
    lastPh_ = getPlayhead_();
    scheduledUpTo_ = lastPh_ - SEEK_GRACE; // a beat exactly on the starting playhead sounds
    offset_.reset();
    timer_.start(LOOKAHEAD_MS, [this] { tick(); });
}

void Metronome::leaveActive() {
    if (engine_ == nullptr) return;
    std::erase(engine_->activeMetronomes(), this);
}

void Metronome::stop() {
    leaveActive();
    timer_.stop();
    revoke();
}

void Metronome::revoke() {
    if (engine_ != nullptr) {
        const double now = engine_->now();
        for (const Pending& p : pending_)
            if (p.at > now + kRevokeMargin) engine_->stopVoice(p.voice);
    }
    pending_.clear();
}

void Metronome::notifySeek() {
    if (!timer_.active()) return;
    const double ph = getPlayhead_();
    scheduledUpTo_ = ph - SEEK_GRACE;
    lastPh_ = ph;
    offset_.reset();
    revoke();
}

void Metronome::tick() {
    if (engine_ == nullptr || disposed_) return;
    const double ph = getPlayhead_();
    if (ph < lastPh_ - kSeekBackward || ph > lastPh_ + kSeekForward) {
        scheduledUpTo_ = ph - SEEK_GRACE;
        offset_.reset();
        revoke();
    }
    lastPh_ = ph;
    const double horizon = ph + SCHEDULE_AHEAD;
    if (horizon <= scheduledUpTo_) return;
    const double now = engine_->now();
    const double offset = now - ph;
    if (!offset_ || std::abs(offset - *offset_) > kOffsetJitter) offset_ = offset;
    for (const ClickEvent& e : getEvents_()) {
        if (e.time <= scheduledUpTo_ || e.time > horizon) continue;
        const double at = e.time + *offset_;
        if (at >= now - SEEK_GRACE) click(e.kind, std::max(at, now)); // further in the past: dropped
    }
    scheduledUpTo_ = horizon;
    std::erase_if(pending_, [&](const Pending& p) { return p.at < now - kForgetAfter; });
}

void Metronome::setSink(std::optional<int> deviceId) {
    sink_ = deviceId;
    if (contextReady_ && engine_ != nullptr) engine_->setOutputDevice(deviceId); // a refusal leaves the old one
}

void Metronome::dispose() {
    if (disposed_) return;
    stop();
    contextReady_ = false;
    disposed_ = true;
}

} // namespace velvane
