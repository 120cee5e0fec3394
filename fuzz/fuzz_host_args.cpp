// libFuzzer target: the host's checking of a command's arguments, as `velvane-cli host NAME JSON-ARGS`
// hands them over: the first byte picks the command of the table, the rest is the JSON text.
#include "host/command_table.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto table = velvane::commandTable();
    const velvane::CommandSpec& spec = table[data[0] % table.size()];
    const nlohmann::json args = nlohmann::json::parse(data + 1, data + size, nullptr, false);
    if (args.is_discarded()) return 0;
    (void)velvane::checkArguments(spec, args);
    return 0;
}
