// libFuzzer target: the score view's reading of the engraving worker's answer line (JSON from a Node.js
// process running Verovio on the composer's score).
#include "ui/score/engraving.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)velvane::parseEngraveAnswer(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
