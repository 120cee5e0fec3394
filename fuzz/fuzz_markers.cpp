// libFuzzer target: editors' marker files (FCPXML, Premiere / FCP7 xmeml, Resolve marker EDLs and CSV,
// OpenTimelineIO) at every frame rate (one per input, picked by its last byte).
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzMarkerFileOneRate(data, size);
}
