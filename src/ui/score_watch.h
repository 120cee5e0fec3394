#pragma once
// Save-to-sync: one watched score file, re-read into whichever cue is open each time the composer saves.
// Polling asks the host only for the file's modification time; the file is read and parsed only when that
// time changes, or when the last read failed (a save caught half-written is read again at the next poll).

#include "ui/score_commands.h"

#include <QTimer>
#include <optional>
#include <string>

namespace velvane {

class CueStore;

inline constexpr int WATCH_INTERVAL = 1500; // ms between polls

class ScoreWatch {
  public:
    // `intervalMs` stays WATCH_INTERVAL in the product; tests may poll faster.
    ScoreWatch(CueStore& store, ScoreServices services, int intervalMs = WATCH_INTERVAL);
    ScoreWatch(const ScoreWatch&) = delete;
    ScoreWatch& operator=(const ScoreWatch&) = delete;

    // "Keep in sync": stops any watch, asks for a file, then watches it.
    void watchMuseScore();
    // Watches `path` (after the dialog): the store's indicator goes on, one poll now, then every interval.
    void watchPath(const std::string& path);
    // Ends the watch; "Stopped save-to-sync" when a file was being watched.
    void stopWatching();
    // One poll: the time, and a read when it changed. Ends the watch when the host fails.
    void poll();

    [[nodiscard]] bool active() const { return path_.has_value(); }
    [[nodiscard]] const std::optional<std::string>& path() const { return path_; }
    [[nodiscard]] bool timerRunning() const { return timer_.isActive(); }
    [[nodiscard]] int intervalMs() const { return timer_.interval(); }

  private:
    CueStore& store_;
    ScoreServices services_;
    QTimer timer_;
    std::optional<std::string> path_;
    std::string name_;
    std::optional<nlohmann::ordered_json> lastMtime_; // of the last version read successfully
};

} // namespace velvane
