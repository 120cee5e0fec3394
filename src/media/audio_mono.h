#pragma once
// A file's sound mixed down to one channel of floats, for analysis (onsets): every channel counts, so an
// impact panned hard left is not lost.
#include "media/audio_result.h"

#include <string>
#include <vector>

namespace velvane {

struct MonoSound {
    int sampleRate = 0;
    std::vector<float> samples;
};

// At most sample rate x PCM_LIMIT_SECONDS frames (the rest of a longer file is left out, and `truncated` says
// so). Failure texts are those of decodeFirstAudioTrack, and "no decodable audio" when nothing decodes.
struct MonoDecode {
    MonoSound sound;
    bool truncated = false;
};
AudioResult<MonoDecode> decodeMonoSound(const std::string& path);

} // namespace velvane
