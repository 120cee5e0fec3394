// libFuzzer target: the MTC chase's decoding of what a MIDI input delivers (quarter frames, full-frame
// SysEx, anything else a port may carry), message by message as the input thread hands them over, with
// the silence check between them. The input: one byte choosing the cue's rate, then messages, each a
// length byte (0-31), a clock step byte (milliseconds) and that many bytes.
#include "timing-core/mtc_chase.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const velvane::MtcTimeline timeline{{1, 0, 0, 0}, static_cast<velvane::RateKey>(data[0] % 6)};
    velvane::MtcChaseState state;
    double nowMs = 0;
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::size_t length = data[at] % 32;
        nowMs += data[at + 1];
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        (void)velvane::chaseMessage(state, timeline, std::span(data + at, take), nowMs);
        (void)velvane::chaseSilence(state, nowMs);
        at += take;
    }
    return 0;
}
