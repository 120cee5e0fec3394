/*
 * Carries playback requests to the audio thread and reports back without locks. The start, stop
 * and gain calls each fill a command, which send numbers and queues; renderBlock drains the queue,
 * applies the commands to the mixer and then renders. Three things come back through atomics: the
 * clock that now reads, the number of the last command handled, and the count of captured frames.
 * That command number decides when a retired buffer may be freed.
 */
#include "audio/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velvane {

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<const AudioBuffer> makePunchNoise(int sampleRate) {
    std::random_device seed;
    std::mt19937 rng(seed());
    return std::make_shared<const AudioBuffer>(buildPunchBuffer(sampleRate, rng));
}

} // namespace

AudioEngine::AudioEngine(AudioEngineOptions options)
    : options_(options), sampleRate_(options.output.sampleRate), mixer_(options.output.sampleRate),
      punchNoise_(makePunchNoise(options.output.sampleRate)), capture_(options.captureFrames) {
    // Comes last because resume may start an output that calls renderBlock on this object, which
    // needs the members in place.
    if (!options_.startSuspended) resume();
}

// The output goes first, so nothing calls renderBlock while the other members are being destroyed.
AudioEngine::~AudioEngine() { output_.reset(); }

// A second call does nothing. With a manual clock no output is opened, and blocks are rendered by
// calling pump.
void AudioEngine::resume() {
    if (running_) return;
    running_ = true;
    if (!options_.manualClock) startOutput();
}

void AudioEngine::startOutput() {
    output_ = std::make_unique<AudioOutput>(options_.output);
    output_->start(*this);
}

void AudioEngine::setOutputDevice(std::optional<int> deviceId) {
    if (deviceId) {
        const auto devices = listOutputDevices();
        if (std::none_of(devices.begin(), devices.end(), [&](const OutputDevice& d) { return d.id == *deviceId; }))
            return; // refused: the device in use stays
    }
    // The choice is stored even when nothing is running, so the next startOutput picks it up. No
    // id skips the lookup above.
    options_.output.deviceId = deviceId;
    options_.output.useDevice = true;
    if (!running_ || options_.manualClock) return;
    output_.reset(); // stops the old stream and its thread before the new one calls renderBlock
    startOutput();
}

double AudioEngine::now() const {
    if (!running_) return static_cast<double>(clockBlockStart_.load()) / sampleRate_;
    for (;;) {
        const std::uint64_t before = clockSeq_.load(std::memory_order_acquire);
        if (before & 1U) continue;
        const std::int64_t blockStart = clockBlockStart_.load(std::memory_order_relaxed);
        const std::int64_t wallNs = clockWallNs_.load(std::memory_order_relaxed);
        const int blockFrames = clockBlockFrames_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (clockSeq_.load(std::memory_order_relaxed) != before) continue;
        if (options_.manualClock) return static_cast<double>(blockStart + blockFrames) / sampleRate_;
        const double elapsed = static_cast<double>(steadyNs() - wallNs) * 1e-9 * sampleRate_;
        return (static_cast<double>(blockStart) + std::clamp(elapsed, 0.0, static_cast<double>(blockFrames))) /
               sampleRate_;
    }
}

std::int64_t AudioEngine::frameAt(double seconds) const { return std::llround(seconds * sampleRate_); }

void AudioEngine::send(Command command) {
    // The number is used up even if the push fails. The gap does no harm, since collectRetired
    // compares with <= and any later command moves past it.
    command.seq = nextSeq_++;
    if (!commands_.push(command)) ++dropped_;
    collectRetired();
}

VoiceId AudioEngine::startClick(ClickKind kind, double atSeconds) {
    Command c;
    c.type = Command::Type::start;
    c.voice.id = nextVoice_++;
    c.voice.bus = AudioBus::click;
    c.voice.startFrame = frameAt(atSeconds);
    c.voice.isClick = true;
    c.voice.kind = kind;
    // A plain pointer is enough because the engine itself holds the noise buffer.
    c.voice.noise = punchNoise_.get();
    send(c);
    return c.voice.id;
}

// The voice carries a plain pointer, so the caller must keep the buffer alive and hand it to
// retire when done. The buffer must not be null.
VoiceId AudioEngine::startBuffer(AudioBus bus, const AudioBufferPtr& buffer, std::optional<double> atSeconds,
                                 double offsetSeconds, double lengthSeconds) {
    Command c;
    c.type = Command::Type::start;
    c.voice.id = nextVoice_++;
    c.voice.bus = bus;
    c.voice.startFrame = atSeconds ? frameAt(*atSeconds) : START_NOW;
    c.voice.isClick = false;
    c.voice.buffer = buffer.get();
    // Offset and length count frames at the buffer's own rate, while the start frame uses the
    // engine's: 0.5 s into a 44100 Hz buffer is frame 22050. A negative offset becomes 0 and any
    // negative length becomes -1.
    c.voice.offsetFrames = std::round(std::max(0.0, offsetSeconds) * buffer->sampleRate);
    c.voice.lengthFrames = lengthSeconds < 0 ? -1.0 : std::round(lengthSeconds * buffer->sampleRate);
    send(c);
    return c.voice.id;
}

void AudioEngine::stopVoice(VoiceId id) {
    Command c;
    c.type = Command::Type::stop;
    c.id = id;
    send(c);
}

void AudioEngine::stopBus(AudioBus bus) {
    Command c;
    c.type = Command::Type::stopBus;
    c.bus = bus;
    send(c);
}

void AudioEngine::setBusGain(AudioBus bus, float gain) {
    Command c;
    c.type = Command::Type::setGain;
    c.bus = bus;
    c.gain = gain;
    send(c);
}

// Send the stop for voices using the buffer before this call. If the last command sent was number
// 7, the buffer is held until the audio thread reports 7 or more.
void AudioEngine::retire(AudioBufferPtr buffer) {
    if (!buffer) return;
    // Every command up to the last one sent must be processed before the audio thread is sure to have let go.
    retired_.emplace_back(std::move(buffer), nextSeq_ - 1);
    collectRetired();
}

void AudioEngine::collectRetired() {
    const std::uint64_t done = processedSeq_.load(std::memory_order_acquire);
    std::erase_if(retired_, [&](const auto& entry) { return entry.second <= done; });
}

// Renders one block on the calling thread and discards the sound; the clock and the capture still
// advance. Two floats per frame, left and right.
void AudioEngine::pump(int frames) {
    std::vector<float> block(static_cast<std::size_t>(frames) * 2);
    renderBlock(block.data(), frames);
    collectRetired();
}

std::span<const float> AudioEngine::captured() const {
    return {capture_.data(), captured_.load(std::memory_order_acquire)};
}

void AudioEngine::renderBlock(float* stereo, int frames) {
    const std::int64_t blockStart = framesRendered_;
    // Draining before rendering lets a command take effect in this very block.
    while (auto command = commands_.pop()) {
        switch (command->type) {
        case Command::Type::start:
            mixer_.start(command->voice, blockStart);
            break;
        case Command::Type::stop:
            mixer_.stop(command->id);
            break;
        case Command::Type::stopBus:
            mixer_.stopBus(command->bus);
            break;
        case Command::Type::setGain:
            mixer_.setBusGain(command->bus, command->gain);
            break;
        }
        // Stored after the mixer has acted, with release order, so a thread that sees this number
        // knows the command is done with.
        processedSeq_.store(command->seq, std::memory_order_release);
    }
    // Makes the count odd while the values change; the second increment makes it even again and
    // publishes them.
    clockSeq_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    clockBlockStart_.store(blockStart, std::memory_order_relaxed);
    clockWallNs_.store(steadyNs(), std::memory_order_relaxed);
    clockBlockFrames_.store(frames, std::memory_order_relaxed);
    clockSeq_.fetch_add(1, std::memory_order_release);

    mixer_.render(stereo, frames, blockStart);
    const std::size_t have = captured_.load(std::memory_order_relaxed);
    // Keeps the left channel until the capture is full, then takes nothing more. With room for
    // 1000 frames and 960 held, a 480-frame block adds 40.
    const std::size_t take = std::min(capture_.size() - have, static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < take; ++i) capture_[have + i] = stereo[2 * i];
    captured_.store(have + take, std::memory_order_release);
    framesRendered_ += frames;
}

} // namespace velvane
