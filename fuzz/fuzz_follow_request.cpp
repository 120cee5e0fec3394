// libFuzzer target: the follow server's request parser, fed the first read of a connection (at most 2048
// bytes, as the server reads).
#include "host/follow_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 2048));
    const velvane::FollowRequest request = velvane::parseFollowRequest(bytes);
    if (request.report) (void)velvane::isStorableReport(*request.report);
    return 0;
}
