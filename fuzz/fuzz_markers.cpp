// libFuzzer target: editors' marker files (FCPXML, Resolve marker EDLs, OpenTimelineIO) at every frame rate.
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzMarkerFile(data, size);
}
