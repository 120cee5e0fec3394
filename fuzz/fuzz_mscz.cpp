// libFuzzer target: the reader of MuseScore's compressed score (.mscz, a zip archive holding the .mscx).
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzMscz(data, size);
}
