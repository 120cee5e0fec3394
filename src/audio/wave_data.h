#pragma once
#include <vector>

namespace velvane {

// View data only: never saved, rebuilt on every load.
struct WaveData {
    std::vector<float> peaks; // each 0..1, normalised to the loudest moment; bucket i covers i/n..(i+1)/n
    double duration = 0.0;    // seconds of audio
};

} // namespace velvane
