#pragma once
// Test pictures whose every frame carries its own index (see make-frame-coded-video.sh beside this file),
// made by ffmpeg on first use and kept in the build tree so each test process does not make them again.
#include "media/picture_info.h"

#include <string>

namespace velvane::test {

struct FrameCodedSpec {
    std::string name; // file name, extension included
    std::string rate; // "24000/1001", "25", ...
    std::string seconds;
    std::string extra; // ffmpeg output arguments after "--", or empty for the script's H.264 default
};

// The path of the picture, made now when missing. Fails the test (and answers "") when ffmpeg fails.
std::string frameCodedVideo(const FrameCodedSpec& spec);
// A file of the given bytes in the fixture folder.
std::string fixtureFile(const std::string& name, const std::string& bytes);
std::string fixtureDir();
// The index drawn into the frame's top band, or -1 when the band does not read as a valid code.
std::int64_t readFrameIndex(const RgbFrame& frame);

} // namespace velvane::test
