#pragma once
// The feature cue the benchmarks share (bench/fixtures/feature-cue.velvane: 900 bars, ramps, holds, 200 sync
// points), read from the committed fixture.
#include "timing-core/project_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velvane {

inline Cue featureCue() {
    std::ifstream in(VELVANE_BENCH_FIXTURES "/feature-cue.velvane", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    ProjectRead read = deserializeProjectFile(ss.str());
    if (!read.project) throw std::runtime_error("feature-cue.velvane did not read");
    return read.project->cues.at(static_cast<std::size_t>(read.project->activeCue));
}

} // namespace velvane
