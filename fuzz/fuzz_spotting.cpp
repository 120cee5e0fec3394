// libFuzzer target: spotting lists in all three dialects (plain lines, CSV/TSV markers, CMX3600 EDLs) at
// every frame rate (one per input, picked by its last byte).
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzSpottingOneRate(data, size);
}
