// libFuzzer target: the check of a command text queued for the notation application's plugin (JSON).
#include "host/follow_protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)velvane::checkFollowCommand(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
