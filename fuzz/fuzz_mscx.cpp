// libFuzzer target: the reader of MuseScore's uncompressed score (.mscx).
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzMscx(data, size);
}
