/*
 * Runs the host's commands by name. A call looks the name up in the command table, checks the
 * arguments against the entry found, and then runs the command either at once on the calling
 * thread or on a thread pool, as the entry's mode says. Both ways turn JSON errors into failure
 * replies and hand the reply to the caller's callback. A new command needs a table entry and a
 * branch in the dispatcher its mode selects, otherwise it is answered as unknown. Inline commands
 * share the follow link and run one at a time, while workers touch only their arguments and the
 * paths.
 */
#include "host/host.h"

#include "host/base64.h"
#include "host/command_table.h"
#include "host/companion_plugin.h"
#include "host/file_services.h"
#include "host/plugin_installer.h"
#include "host/transcoder.h"

#include "media/audio_pcm.h"
#include "media/audio_peaks.h"
#include "media/cut_scan.h"

#include <QThreadPool>

#include <algorithm>
#include <variant>

namespace velvane {
namespace {

// Throws a JSON exception when the key is missing or its value is not a string, so call it only
// inside guarded().
std::string str(const nlohmann::json& args, const char* key) { return args.at(key).get<std::string>(); }

HostReply orNothing(const std::optional<std::string>& error) {
    return error ? HostReply::failure(*error) : HostReply::nothing();
}

// Decodes before touching the path, so malformed base64 fails with the existing file unchanged.
// Only the project form reads "rotateBak".
HostReply writeBytes(const nlohmann::json& args, bool project) {
    Base64Decoded decoded = decodeBase64Strict(str(args, "contentsB64"));
    if (!decoded.error.empty()) return HostReply::failure(decoded.error);
    const std::filesystem::path path = str(args, "path");
    if (project)
        return orNothing(writeProjectFile(path, decoded.bytes, args.at("rotateBak").get<bool>(), unixSecondsNow()));
    return orNothing(writeAtomic(path, decoded.bytes));
}

// Cut candidates of a picture, as frame indices of the file with their confidence; the interface turns
// frames into timecodes with the project's rate.
HostReply detectCuts(const std::string& path, const WorkerWatch& watch) {
    // The frame count is used only when positive, which avoids dividing by zero, and the ratio is
    // capped: 130 frames done of 120 announced reports 1.0, not 1.08.
    const auto progress = [&](const CutScanProgress& p) {
        if (watch.progress && p.frameCount > 0)
            watch.progress(std::min(1.0, static_cast<double>(p.framesDone) / static_cast<double>(p.frameCount)));
    };
    auto scanned = scanPictureCuts(path, {}, progress, watch.cancel.get());
    // Only a picture that cannot be opened is a failure. A cancelled scan or a decoding error
    // still answers with a value, whose flags tell the reader that the cuts may be incomplete.
    if (const auto* failed = std::get_if<PictureOpenFailure>(&scanned)) return HostReply::failure(failed->message);
    const CutScan& scan = std::get<CutScan>(scanned);
    nlohmann::json cuts = nlohmann::json::array();
    for (const CutCandidate& c : scan.cuts) cuts.push_back({{"frame", c.frame}, {"confidence", c.confidence}});
    // The rate travels as a fraction, so 30000/1001 arrives exact instead of as a rounded 29.97.
    return HostReply::value({{"frameRate", {{"num", scan.info.frameRate.num}, {"den", scan.info.frameRate.den}}},
                             {"frameCount", scan.info.frameCount},
                             {"framesScanned", scan.framesScanned},
                             {"cancelled", scan.cancelled},
                             {"decodeFailed", scan.decodeFailed},
                             {"cuts", std::move(cuts)}});
}

// The worker commands: each reads only its arguments and the paths, so several may run at once.
HostReply runWorker(std::string_view name, const nlohmann::json& args, const HostPaths& paths,
                    const WorkerWatch& watch) {
    if (name == "read_file_bytes" || name == "read_media_bytes") {
        BytesRead read = readFileBytes(str(args, "path"));
        return read.bytes ? HostReply::raw(std::move(*read.bytes)) : HostReply::failure(read.error);
    }
    if (name == "media_pcm") {
        auto pcm = computeMediaPcm(str(args, "path"));
        return pcm ? HostReply::raw(std::move(*pcm.value)) : HostReply::failure(pcm.error);
    }
    if (name == "media_peaks") {
        auto peaks = computeMediaPeaks(str(args, "path"), args.at("buckets").get<std::uint64_t>());
        if (!peaks) return HostReply::failure(peaks.error);
        return HostReply::value({{"peaks", peaks.value->peaks}, {"duration", peaks.value->duration}});
    }
    if (name == "transcode_to_proxy") {
        TranscodeResult t = transcodeToProxy(str(args, "path"), paths.ffmpegCandidates);
        return t.proxy ? HostReply::value(t.proxy->string()) : HostReply::failure(t.error);
    }
    if (name == "detect_cuts") return detectCuts(str(args, "path"), watch);
    return HostReply::failure("unknown command: " + std::string(name)); // the table and this list disagree
}

// The JSON library throws for what its parser or accessors refuse (a number no double holds, a text that is
// not UTF-8). At the command boundary that is the caller's bad input: answered as the command's failure text,
// never an exception leaving the host call.
template <class Run> HostReply guarded(std::string_view name, Run&& run) {
    // Only the command itself runs inside the try. The callers pass the finished reply to done
    // afterwards, so a JSON exception thrown by the callback is not mistaken for bad arguments.
    try {
        return run();
    } catch (const nlohmann::json::exception& e) {
        return HostReply::failure("invalid args for command " + std::string(name) + ": " + e.what());
    }
}

} // namespace

// The token path is computed from paths_ because the parameter has already been moved from; this
// needs paths_ to be declared before follow_ in the class.
Host::Host(HostPaths paths)
    : paths_(std::move(paths)), follow_(followTokenFileIn(paths_)), pool_(std::make_unique<QThreadPool>()) {}

// Queued workers hold this and read paths_, so they must finish before any member is destroyed.
Host::~Host() { pool_->waitForDone(); }

void Host::call(std::string_view name, const nlohmann::json& args, Callback done) {
    call(name, args, std::move(done), WorkerWatch{});
}

// An unknown name, bad arguments or an inline command calls done before this returns, on the
// caller's thread. A worker command calls it later from a pool thread, so done must cope with
// both.
void Host::call(std::string_view name, const nlohmann::json& args, Callback done, WorkerWatch watch) {
    const CommandSpec* spec = findCommand(name);
    if (!spec) return done(HostReply::failure("command " + std::string(name) + " not found"));
    if (auto error = checkArguments(*spec, args)) return done(HostReply::failure(*error));
    if (spec->mode == CommandMode::Inline) return done(guarded(name, [&] { return runInline(name, args); }));
    // The name and arguments are copied because the caller's may be gone by the time a pool thread
    // runs this. The captured watch also keeps the cancel flag alive during the scan.
    pool_->start([this, command = std::string(name), args, done = std::move(done), watch = std::move(watch)] {
        done(guarded(command, [&] { return runWorker(command, args, paths_, watch); }));
    });
}

std::future<HostReply> Host::call(std::string_view name, const nlohmann::json& args) {
    // A promise can only be moved; sharing it keeps the callback copyable.
    auto promise = std::make_shared<std::promise<HostReply>>();
    std::future<HostReply> answer = promise->get_future();
    call(name, args, [promise](HostReply reply) { promise->set_value(std::move(reply)); });
    return answer;
}

HostReply Host::callAndWait(std::string_view name, const nlohmann::json& args) { return call(name, args).get(); }

HostReply Host::runInline(std::string_view name, const nlohmann::json& args) {
    // Held until the reply is built and released before done runs, so a callback may issue another
    // inline command without deadlocking.
    std::lock_guard lock(inlineMutex_);
    if (name == "read_file_text") {
        TextRead read = readFileText(str(args, "path"));
        return read.text ? HostReply::value(std::move(*read.text)) : HostReply::failure(read.error);
    }
    if (name == "write_file_bytes") return writeBytes(args, false);
    if (name == "write_project_file") return writeBytes(args, true);
    if (name == "file_mtime") {
        MtimeRead m = fileMtimeMs(str(args, "path"));
        return m.ms ? HostReply::value(*m.ms) : HostReply::failure(m.error);
    }
    if (name == "log_error") {
        if (!paths_.dataDir.dir) return HostReply::failure(paths_.dataDir.error);
        return orNothing(appendErrorLog(*paths_.dataDir.dir, str(args, "line"), unixSecondsNow()));
    }
    if (name == "read_error_log") {
        if (!paths_.dataDir.dir) return HostReply::failure(paths_.dataDir.error);
        return HostReply::value(readErrorLog(*paths_.dataDir.dir));
    }
    if (name == "ffmpeg_available") return HostReply::value(findFfmpeg(paths_.ffmpegCandidates).has_value());
    // The link itself would start without a token file and write none, so the refusal has to
    // happen here. Starting while the server already runs succeeds and ignores the new port.
    if (name == "follow_start") {
        // Without a place for the token the plugin could never be let in.
        if (!followTokenFileIn(paths_))
            return HostReply::failure(paths_.configDir.error.empty() ? paths_.dataDir.error : paths_.configDir.error);
        return orNothing(follow_.start(args.at("port").get<std::uint16_t>()));
    }
    // No stored report is an empty success, not a failure: none has arrived yet, or a stop cleared
    // it.
    if (name == "follow_poll") {
        const auto state = follow_.poll();
        return state ? HostReply::value(followStateJson(*state)) : HostReply::nothing();
    }
    if (name == "follow_stop") {
        follow_.stop();
        return HostReply::nothing();
    }
    // Accepted whether or not the server runs; the text waits in the queue for the plugin's next
    // accepted request.
    if (name == "follow_command") return orNothing(follow_.command(str(args, "cmd")));
    if (name == "install_musescore_plugin") {
        PluginInstall r = installMusescorePlugin(paths_.documentsDir, COMPANION_PLUGIN_TEXT);
        return r.path ? HostReply::value(r.path->string()) : HostReply::failure(r.error);
    }
    if (name == "refresh_musescore_plugin") {
        PluginRefresh r = refreshMusescorePlugin(paths_.documentsDir, COMPANION_PLUGIN_TEXT);
        // Tests whether rewritten holds a value, not what that value is, so a false or zero inside
        // is still a success.
        return r.rewritten ? HostReply::value(*r.rewritten) : HostReply::failure(r.error);
    }
    return HostReply::failure("unknown command: " + std::string(name)); // the table and this list disagree
}

} // namespace velvane
