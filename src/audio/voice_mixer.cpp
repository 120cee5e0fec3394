/*
 * Mixes voices held in a fixed set of slots into interleaved stereo. start fills a free slot, and
 * render cuts the request into chunks that fit the scratch buffers. For each chunk, renderChunk
 * lets the voices add themselves to the scratch, frees those that have ended, and applies the bus
 * gains last. Voices keep no play position: it is worked out from blockStart, so successive calls
 * must pass blockStart values that continue the timeline.
 */
#include "audio/voice_mixer.h"

#include <algorithm>
#include <cmath>

namespace velvane {

VoiceMixer::VoiceMixer(int sampleRate, int maxVoices, int maxBlockFrames)
    : sampleRate_(sampleRate), maxBlockFrames_(maxBlockFrames), slots_(static_cast<std::size_t>(maxVoices)),
      clickMono_(static_cast<std::size_t>(maxBlockFrames)),
      busLeft_(static_cast<std::size_t>(maxBlockFrames) * AUDIO_BUS_COUNT),
      busRight_(static_cast<std::size_t>(maxBlockFrames) * AUDIO_BUS_COUNT) {}

// The slot copies the spec with its buffer pointer, which renderBuffer follows on each chunk, so
// the buffer must outlive the voice. Raising the start frame to blockStart also replaces
// START_NOW, whose extreme value would overflow when subtracted later.
void VoiceMixer::start(const VoiceStart& voice, std::int64_t blockStart) {
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
    if (free == slots_.end()) {
        ++dropped_; // more voices than slots: dropping one is better than allocating on this thread
        return;
    }
    free->used = true;
    free->spec = voice;
    // A start that arrives late sounds at once, whole, as a source started in the past does.
    if (free->spec.startFrame < blockStart) free->spec.startFrame = blockStart;
    if (voice.isClick) free->click.begin(voice.kind, voice.noise, sampleRate_);
}

void VoiceMixer::stop(VoiceId id) {
    for (Slot& s : slots_)
        if (s.used && s.spec.id == id) s.used = false;
}

void VoiceMixer::stopBus(AudioBus bus) {
    for (Slot& s : slots_)
        if (s.used && s.spec.bus == bus) s.used = false;
}

void VoiceMixer::setBusGain(AudioBus bus, float gain) { busGain_[static_cast<int>(bus)] = gain; }

int VoiceMixer::activeVoices() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.used; }));
}

void VoiceMixer::render(float* stereo, int frames, std::int64_t blockStart) {
    while (frames > 0) {
        // With a limit of 4096, a request for 10000 frames runs as 4096, 4096 and 1808.
        const int n = std::min(frames, maxBlockFrames_);
        renderChunk(stereo, n, blockStart);
        stereo += static_cast<std::ptrdiff_t>(n) * 2;
        frames -= n;
        blockStart += n;
    }
}

void VoiceMixer::renderChunk(float* stereo, int frames, std::int64_t blockStart) {
    std::fill_n(clickMono_.begin(), frames, 0.0F);
    std::fill(busLeft_.begin(), busLeft_.end(), 0.0F);
    std::fill(busRight_.begin(), busRight_.end(), 0.0F);
    for (Slot& s : slots_) {
        // A voice that starts after this chunk keeps its slot and waits.
        if (!s.used || s.spec.startFrame >= blockStart + frames) continue;
        const bool alive = s.spec.isClick ? renderClick(s, blockStart, frames) : renderBuffer(s, blockStart, frames);
        if (!alive) s.used = false;
    }
    const float clickGain = busGain_[static_cast<int>(AudioBus::click)];
    for (int i = 0; i < frames; ++i) {
        float left = clickMono_[i] * clickGain;
        float right = left;
        // Begins at 1 because bus 0, the clicks, was already taken from clickMono_ and goes
        // equally to both sides.
        for (int b = 1; b < AUDIO_BUS_COUNT; ++b) {
            left += busLeft_[static_cast<std::size_t>(b) * maxBlockFrames_ + i] * busGain_[b];
            right += busRight_[static_cast<std::size_t>(b) * maxBlockFrames_ + i] * busGain_[b];
        }
        stereo[2 * i] = left;
        stereo[2 * i + 1] = right;
    }
}

bool VoiceMixer::renderClick(Slot& slot, std::int64_t blockStart, int frames) {
    const std::int64_t from = blockStart - slot.spec.startFrame; // negative: starts inside this block
    // A click starting at frame 1100 in a block at 1000 has from = -100, so skip is 100: writing
    // begins 100 frames into the scratch, at the click's own frame 0.
    const int skip = static_cast<int>(std::max<std::int64_t>(0, -from));
    slot.click.renderAdd(clickMono_.data() + skip, from + skip, frames - skip);
    return from + frames < slot.click.lengthFrames();
}

bool VoiceMixer::renderBuffer(Slot& slot, std::int64_t blockStart, int frames) {
    const AudioBuffer& buffer = *slot.spec.buffer;
    const auto total = static_cast<double>(buffer.frames());
    // Both lengths are in the buffer's own frames, not output frames, and the end never passes the
    // buffer's last frame.
    const double end =
        slot.spec.lengthFrames < 0 ? total : std::min(total, slot.spec.offsetFrames + slot.spec.lengthFrames);
    const float* left = buffer.channels[0].data();
    const float* right = buffer.channels.size() > 1 ? buffer.channels[1].data() : left;
    // Buffer frames per output frame: a 44100 Hz buffer in a 48000 Hz mix advances 0.91875 each
    // time.
    const double step = static_cast<double>(buffer.sampleRate) / sampleRate_;
    const std::size_t bus = static_cast<std::size_t>(slot.spec.bus) * maxBlockFrames_;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t local = blockStart + i - slot.spec.startFrame;
        if (local < 0) continue;
        // Computed afresh from the frame number rather than summed step by step, so rounding
        // errors do not build up over a long voice.
        const double pos = slot.spec.offsetFrames + static_cast<double>(local) * step;
        if (pos >= end) return false;
        // Linear interpolation; at equal rates and a whole-frame offset frac is 0 and the sample is copied
        // exactly.
        const auto i0 = static_cast<std::size_t>(pos);
        const auto frac = static_cast<float>(pos - static_cast<double>(i0));
        // The last frame has no successor, so it is interpolated with itself instead of reading
        // past the end.
        const std::size_t i1 = std::min(i0 + 1, buffer.frames() - 1);
        busLeft_[bus + i] += frac == 0.0F ? left[i0] : left[i0] + (left[i1] - left[i0]) * frac;
        busRight_[bus + i] += frac == 0.0F ? right[i0] : right[i0] + (right[i1] - right[i0]) * frac;
    }
    // Tests the first position of the next block, so a voice that ends exactly on the block edge
    // frees its slot now.
    return slot.spec.offsetFrames + static_cast<double>(blockStart + frames - slot.spec.startFrame) * step < end;
}

} // namespace velvane
