#pragma once
// Naming a sync point on the command line: by its id, or by its label when no id matches. An
// ambiguous label is an error that lists the candidates, so the editor can pick one by id.

#include "timing-core/cue.h"

#include <string>

namespace velvane::cli {

struct HitLookup {
    const HitPoint* hit = nullptr;
    std::string error; // set when hit is null
};

[[nodiscard]] HitLookup findHit(const Cue& cue, const std::string& key);

} // namespace velvane::cli
