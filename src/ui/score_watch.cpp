/*
 * Keeps one score file in step with the open cue by polling its modification time on a timer.
 * path_ is the single sign that a watch is running: each poll starts by checking it, and stopping
 * clears it together with the remembered time. Reading and parsing are left to the score command
 * functions.
 */
#include "ui/score_watch.h"

#include "model/cue_store.h"
#include "ui/documents.h"

namespace velvane {

ScoreWatch::ScoreWatch(CueStore& store, ScoreServices services, int intervalMs)
    : store_(store), services_(std::move(services)) {
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

void ScoreWatch::watchMuseScore() {
    stopWatching();
    const auto path = services_.openDialog(SCORE_FILTER, scoreExtensions());
    if (!path) return;
    watchPath(*path);
}

void ScoreWatch::watchPath(const std::string& path) {
    stopWatching();
    path_ = path;
    name_ = baseName(path);
    lastMtime_.reset();
    store_.setWatching(WatchedScore{name_});
    // This first poll can end the watch if the host fails, so the timer starts only if the watch
    // survived.
    poll();
    if (active()) timer_.start();
}

void ScoreWatch::stopWatching() {
    timer_.stop();
    const bool wasWatching = path_.has_value();
    path_.reset();
    lastMtime_.reset();
    if (wasWatching) store_.flash("Stopped save-to-sync");
    if (store_.watching()) store_.setWatching(std::nullopt);
}

void ScoreWatch::poll() {
    if (!path_) return;
    // A copy, because path_ may be cleared or replaced before the poll ends; the last line
    // compares the two.
    const std::string path = *path_;
    const HostReply mtime = services_.host("file_mtime", {{"path", path}});
    if (!mtime.ok()) {
        stopWatching(); // moved, deleted or unreadable
        return;
    }
    // Kept as raw JSON and compared only for equality, so an older time also counts as a change.
    const nlohmann::ordered_json now = mtime.json;
    if (lastMtime_ && *lastMtime_ == now) return;
    const ScoreFileRead read = readScoreFile(services_, path);
    if (!read.file) {
        stopWatching();
        return;
    }
    // Remembered only after a good read, so a broken save is tried again at every poll until it is fixed.
    if (takeScoreFile(store_, name_, *read.file) && path_ == path) lastMtime_ = now;
}

} // namespace velvane
