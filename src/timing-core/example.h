#pragma once
// The example cue: a short chase with an accelerando that locks the final impact to bar 17 while the
// other hits fall where they may. Shared by the store's "load example" and velvane-cli.

#include "timing-core/cue.h"

#include <functional>
#include <string>

namespace velvane {

// newId is called once per hit, in the order the hits are made (impact, door, he turns, glass).
[[nodiscard]] Cue buildExampleCue(const std::function<std::string()>& newId);

} // namespace velvane
