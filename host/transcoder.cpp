/*
 * Finds a working ffmpeg by running each candidate, then uses it to make a proxy beside the
 * source. Both steps go through runQuietly, which blocks the calling thread until the child ends
 * and keeps a failed start apart from a failed run. transcodeToProxy ties the steps together and
 * turns each outcome into a path or an error text.
 */
#include "host/transcoder.h"

#include "host/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace velvane {
namespace {

struct SpawnOutcome {
    bool started = false;
    int startError = 0;
    int exitStatus = -1; // -1 when it did not exit normally
};

// Runs the program with the arguments and waits. Its standard streams go to /dev/null: the output is
// not used, and an inherited terminal on standard input would let ffmpeg wait for keystrokes.
SpawnOutcome runQuietly(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from program and args, which must stay unchanged until the spawn
    // returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // A name without a slash is searched for in PATH, while one with a slash is used as given. The
    // error comes back as the return value, not through errno.
    const int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    SpawnOutcome out;
    if (err != 0) {
        out.startError = err;
        return out;
    }
    out.started = true;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal may interrupt the wait, so EINTR tries again. Any other error returns started
        // with status -1, which callers treat as a failed run.
        if (errno != EINTR) return out;
    }
    // A child killed by a signal keeps -1 and so never passes for success.
    if (WIFEXITED(status)) out.exitStatus = WEXITSTATUS(status);
    return out;
}

} // namespace

const std::vector<std::string>& defaultFfmpegCandidates() {
    static const std::vector<std::string> candidates{
        "ffmpeg",          "/opt/homebrew/bin/ffmpeg",    "/usr/local/bin/ffmpeg",
        "/usr/bin/ffmpeg", "C:\\ffmpeg\\bin\\ffmpeg.exe", "C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe",
    };
    return candidates;
}

std::optional<std::string> findFfmpeg(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates) {
        const SpawnOutcome run = runQuietly(c, {"-version"});
        if (run.started && run.exitStatus == 0) return c;
    }
    return std::nullopt;
}

fs::path proxyPathFor(const fs::path& source) {
    std::string stem = source.stem().string();
    // "clip.mov" gives "clip (Velvane proxy).mp4"; a stem that is not valid UTF-8 gives "video
    // (Velvane proxy).mp4".
    if (stem.empty() || !isValidUtf8(stem)) stem = "video";
    return source.parent_path() / (stem + " (Velvane proxy).mp4");
}

std::vector<std::string> proxyArguments(const fs::path& source, const fs::path& proxy) {
    // Each element reaches ffmpeg as one argument, so spaces in paths need no quoting. With
    // standard input on /dev/null nobody could answer an overwrite question, hence "-y".
    return {"-y",   "-i",        source.string(), "-c:v",        "libx264", "-preset", "veryfast",
            "-crf", "18",        "-pix_fmt",      "yuv420p",     "-c:a",    "aac",     "-b:a",
            "192k", "-movflags", "+faststart",    proxy.string()};
}

TranscodeResult transcodeToProxy(const fs::path& source, const std::vector<std::string>& candidates) {
    const auto ffmpeg = findFfmpeg(candidates);
    // The search comes before the check for an existing proxy, so without ffmpeg even a finished
    // proxy is not returned.
    if (!ffmpeg) return {std::nullopt, "ffmpeg not found"};
    const fs::path proxy = proxyPathFor(source);
    std::error_code ec;
    if (fs::exists(proxy, ec)) return {proxy, {}};
    const SpawnOutcome run = runQuietly(*ffmpeg, proxyArguments(source, proxy));
    if (!run.started) return {std::nullopt, "ffmpeg failed to start: " + std::string(std::strerror(run.startError))};
    // Exit status 0 alone is not enough: the file must also be there before its path is returned.
    if (run.exitStatus == 0 && fs::exists(proxy, ec)) return {proxy, {}};
    return {std::nullopt, "transcode failed — the file may be corrupt or an unknown codec"};
}

} // namespace velvane
