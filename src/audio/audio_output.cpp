/*
 * Two sources can drive the one renderer: the device's callback and a null-output thread, which
 * start() launches even when a device is open. The thread watches the time of the last callback
 * and claims the output after a long enough silence; the next device block takes that claim away.
 * Both go through render(), whose flag lets one in and turns the other away. The constructor only
 * opens the stream, so no block reaches the renderer before start().
 */
#include "audio/audio_output.h"

#include "audio/audio_probe_log.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace velvane {

namespace {

// More than nine default blocks of 21.3 ms, so one late callback does not cause a hand-over.
constexpr std::chrono::milliseconds kDeviceSilenceLimit{200};

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int deviceCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* self) {
    static_cast<AudioOutput*>(self)->onDeviceBlock(static_cast<float*>(output), static_cast<int>(frames));
    return paContinue;
}

} // namespace

std::vector<OutputDevice> listOutputDevices() {
    std::vector<OutputDevice> devices;
    quietAudioLibraries();
    // PortAudio counts its initialisations, so this pair can run beside an open AudioOutput; a
    // failed call must not be matched by Pa_Terminate.
    if (Pa_Initialize() != paNoError) return devices;
    const int count = Pa_GetDeviceCount();
    // A negative count, PortAudio's error report, runs the loop zero times.
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxOutputChannels > 0) devices.push_back({i, info->name});
    }
    Pa_Terminate();
    return devices;
}

AudioOutput::AudioOutput(AudioOutputOptions options)
    : sampleRate_(options.sampleRate), blockFrames_(options.blockFrames),
      nullBlock_(static_cast<std::size_t>(options.blockFrames) * 2) {
    // Counts as a device although stream_ stays null, so the silence watch in nullOutputLoop()
    // runs just as with a real one.
    if (options.simulatedDevice) hasDevice_ = true;
    if (!options.useDevice || options.simulatedDevice) return;
    quietAudioLibraries();
    const PaError init = Pa_Initialize();
    paInitialised_ = init == paNoError;
    if (!paInitialised_) {
        recordAudioOutcome(std::string("no audio output, playing silently: ") + Pa_GetErrorText(init));
        return;
    }
    const PaDeviceIndex device = options.deviceId.value_or(Pa_GetDefaultOutputDevice());
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr || info->maxOutputChannels < 2) {
        recordAudioOutcome(info == nullptr
                               ? "no audio output device, playing silently"
                               : std::string("audio device ") + info->name + " has no stereo output, playing silently");
        return;
    }
    // Zeroed because PortAudio also reads the host-specific pointer, which is not set below.
    PaStreamParameters out{};
    out.device = device;
    out.channelCount = 2;
    out.sampleFormat = paFloat32;
    // At least two blocks queued: through a sound server (ALSA's PulseAudio plugin) the device's low
    // latency is a few milliseconds, and a 1024-frame callback cannot keep so short a queue from running dry.
    out.suggestedLatency = std::max(info->defaultLowOutputLatency, 2.0 * blockFrames_ / sampleRate_);
    PaStream* stream = nullptr;
    const PaError opened = Pa_OpenStream(&stream, nullptr, &out, sampleRate_, static_cast<unsigned long>(blockFrames_),
                                         paNoFlag, &deviceCallback, this);
    if (opened == paNoError) {
        stream_ = stream;
        hasDevice_ = true;
    } else {
        recordAudioOutcome(std::string("audio device ") + info->name +
                           " did not open, playing silently: " + Pa_GetErrorText(opened));
    }
}

// The null thread is joined first, which can take one sleep of its loop, and the stream is stopped
// before it is closed, so neither source calls into this object once its members go. Pa_Terminate
// comes last and only balances an initialisation that succeeded.
AudioOutput::~AudioOutput() {
    quit_ = true;
    if (nullThread_.joinable()) nullThread_.join();
    if (stream_ != nullptr) {
        Pa_StopStream(static_cast<PaStream*>(stream_));
        Pa_CloseStream(static_cast<PaStream*>(stream_));
    }
    if (paInitialised_) Pa_Terminate();
}

void AudioOutput::start(AudioRenderer& renderer) {
    renderer_ = &renderer;
    // Set before the stream and the thread start: left at 0 it would read as a long silence, and
    // the thread would claim the output at once.
    lastCallbackNs_ = steadyNs();
    if (stream_ != nullptr && Pa_StartStream(static_cast<PaStream*>(stream_)) != paNoError) hasDevice_ = false;
    if (!hasDevice_) nullOwns_ = true;
    nullThread_ = std::thread([this] { nullOutputLoop(); });
}

bool AudioOutput::render(float* stereo, int frames) {
    // A try-lock: the loser returns without waiting. Acquire here and release below also hand the
    // renderer's plain, non-atomic state from one thread to the other.
    if (rendering_.exchange(true, std::memory_order_acquire)) return false;
    renderer_->renderBlock(stereo, frames);
    rendering_.store(false, std::memory_order_release);
    return true;
}

void AudioOutput::onDeviceBlock(float* stereo, int frames) {
    // Stored before nullOwns_ is cleared, so a loop that sees the claim gone also sees this fresh
    // time and does not claim the output straight back.
    lastCallbackNs_.store(steadyNs(), std::memory_order_release);
    nullOwns_.store(false, std::memory_order_release); // the device is back: the null output stands down
    // Only at a hand-over can the null output still be inside its last block; this one is then silent.
    if (!render(stereo, frames)) std::fill_n(stereo, static_cast<std::size_t>(frames) * 2, 0.0F);
}

void AudioOutput::nullOutputLoop() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(blockFrames_) / sampleRate_));
    auto next = Clock::now();
    while (!quit_.load()) {
        if (!nullOwns_.load()) {
            const auto silentFor = std::chrono::nanoseconds(steadyNs() - lastCallbackNs_.load());
            if (silentFor < kDeviceSilenceLimit) {
                // Polling every 20 ms puts the takeover roughly 200 to 220 ms after the last
                // callback. Resetting the deadline each time means the null output starts without
                // a backlog.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                next = Clock::now();
                continue;
            }
            nullOwns_ = true; // the device stopped calling: keep the clock running silently
        }
        if (nullOwns_.load()) render(nullBlock_.data(), blockFrames_); // unless the device just came back
        // Deadlines advance by whole periods, so a late wake-up does not add up to drift. A lag of
        // up to a second is made good by blocks rendered back to back, since sleep_until returns
        // at once for a past time.
        next += period;
        const auto now = Clock::now();
        if (now - next > std::chrono::seconds(1)) next = now; // after a long stall, do not race to catch up
        std::this_thread::sleep_until(next);
    }
}

} // namespace velvane
