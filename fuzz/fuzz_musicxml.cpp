// libFuzzer target: the MusicXML score reader.
#include "formats/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return velvane::fuzzMusicXml(data, size);
}
