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
    double startSeconds = 0.0; // the first sample's time on the file's clock (AudioSink::startsAt)
};
AudioResult<MonoDecode> decodeMonoSound(const std::string& path);

// Where the decoded sound's first sample lies, in samples from the picture's first frame (rounded to a
// sample; negative when the sound starts first). The tracks of one file need not start together: a sound
// track with a later start time stamp or an edit list's offset would otherwise put every onset that much
// early against the picture.
[[nodiscard]] std::int64_t soundOffsetSamples(const MonoDecode& sound, double pictureStartSeconds);

} // namespace velvane
