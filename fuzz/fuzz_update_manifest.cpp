// libFuzzer target: the updater's reading of the service's manifest, the first bytes it trusts from the
// network (before any signature is checked), at most what the updater keeps of it.
#include "host/update_manifest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, velvane::MAX_MANIFEST_BYTES));
    (void)velvane::parseUpdateManifest(text);
    return 0;
}
