#pragma once
// The write-in tab's rules that need no widget: which face it shows, its lede, and the edit an item
// hands to the notation program's plugin.

#include "formats/write_in.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velvane {

enum class WriteInFace {
    NeverSynced, // no score read yet: what the tab becomes, and how to get there
    Clear,       // the score says everything solved
    Items,       // the checklist
};
[[nodiscard]] WriteInFace writeInFace(bool synced, const std::vector<WriteInItem>& items);

// "3 changes to write into your score. They clear themselves when your next save matches."
[[nodiscard]] std::string writeInLede(std::size_t count);

// The plugin's "apply" members (without "command"), in the order the plugin reads them.
[[nodiscard]] nlohmann::ordered_json writeInPayloadJson(const WriteInPayload& payload);

} // namespace velvane
