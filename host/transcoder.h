#pragma once
// The proxy: an H.264/AAC copy of a picture the player cannot show, made by the composer's own ffmpeg
// beside the source. The host only finds the program, runs it with a fixed argument list (never through
// a shell) and reports the outcome.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

// Where ffmpeg is looked for, in order. The fixed paths matter because an application started from
// the desktop does not inherit a terminal's search path.
[[nodiscard]] const std::vector<std::string>& defaultFfmpegCandidates();

// The first candidate that runs "-version" and exits with status 0.
[[nodiscard]] std::optional<std::string> findFfmpeg(const std::vector<std::string>& candidates);

// "{stem} (Velvane proxy).mp4" in the source's folder (a bare name stays relative to the current folder).
[[nodiscard]] std::filesystem::path proxyPathFor(const std::filesystem::path& source);

// The transcoder's arguments after the program name.
[[nodiscard]] std::vector<std::string> proxyArguments(const std::filesystem::path& source,
                                                      const std::filesystem::path& proxy);

struct [[nodiscard]] TranscodeResult {
    std::optional<std::filesystem::path> proxy;
    std::string error; // "ffmpeg not found", "ffmpeg failed to start: {detail}" or "transcode failed — …"
};

// Answers an existing proxy at once without looking at it; otherwise runs the transcoder and waits.
TranscodeResult transcodeToProxy(const std::filesystem::path& source, const std::vector<std::string>& candidates);

} // namespace velvane
