// libFuzzer target: the Standard MIDI File reader of the mock-up import.
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzMidi(data, size);
}
