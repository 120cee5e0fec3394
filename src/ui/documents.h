#pragma once
// The open project's file on disk: Save, Save As, Open, recent projects, the launch restore, the quiet
// autosave into the open file (with a backup at most every ten minutes), the local snapshot of a project
// never saved, New, and the prompts that keep unsaved work from being thrown away silently.
//
// Bytes reach the disk only through the host's commands (atomic writes, backups); dialogs, questions and
// the clock come in as services so tests can drive every path with real files and no window.

#include "host/host_reply.h"
#include "model/platform.h"
#include "ui/project_views.h"
#include "ui/recent_projects.h"

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLockFile;

namespace velvane {

class CueStore;

inline constexpr std::int64_t BAK_MIN_INTERVAL_MS = 600'000;
inline constexpr int AUTOSAVE_DELAY_MS = 2000;
inline constexpr int SNAPSHOT_DELAY_MS = 400;
inline constexpr std::size_t RECENT_LIMIT = 6;

namespace dockey {
inline constexpr const char* LAST_PROJECT_PATH = "vl:lastProjectPath";
inline constexpr const char* RECENT_PROJECTS = "vl:recentProjects";
inline constexpr const char* PROJECT_SNAPSHOT = "vl:projectSnapshot";
} // namespace dockey

// The answers of the question asked before unsaved changes could be lost.
inline constexpr const char* SAVE_CHOICE = "Save";
inline constexpr const char* DISCARD_CHOICE = "Discard";
inline constexpr const char* CANCEL_CHOICE = "Cancel";
// The answers when another window has the project open.
inline constexpr const char* OPEN_READ_ONLY_CHOICE = "Open read-only";
inline constexpr const char* TAKE_OVER_CHOICE = "Take over";

struct DocumentServices {
    // A host command, answered on the caller's thread (the file commands are inline ones).
    std::function<HostReply(std::string_view, const nlohmann::json&)> host;
    // Native dialogs: a path, or nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& defaultName)> saveDialog;
    std::function<std::optional<std::string>()> openDialog;
    // A yes/no question; true for yes.
    std::function<bool(const std::string& question)> ask;
    // A question with several answers: the index chosen; the last option (Cancel) changes nothing.
    std::function<int(const std::string& question, const std::vector<std::string>& options)> choose;
    // Milliseconds on a clock that only moves forward (for the backup rotation's spacing).
    std::function<std::int64_t()> nowMs;
    // Stops watching a score file (owned by the score watcher).
    std::function<void()> stopWatching;
    // A host failure the composer should hear about (the shell's error notice).
    std::function<void(const std::string&)> reportError;
    // Where the composer is in the window (playhead, timeline, size), kept per project file and put back
    // when the file opens again. Unset: nothing is kept.
    std::function<ProjectView()> captureView;
    std::function<void(const ProjectView&)> restoreView;
};

// The text after the last slash or backslash.
[[nodiscard]] std::string baseName(std::string_view path);

class Documents {
  public:
    Documents(CueStore& store, Preferences* prefs, DocumentServices services);
    ~Documents();
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    void saveProject();
    void saveProjectAs();
    void openProject(); // after the caller's discard question
    void openProjectPath(const std::string& path);
    void restoreLastProject();
    void forgetLastProject();
    // New: asks first when there are unsaved changes. False when the composer declined.
    bool newProject();
    // Open with the question first (the toolbar's and the keyboard's Open).
    void openWithConfirm();
    // The example cue, detached from the file that was open.
    void loadExample();
    // Asks when there are unsaved changes; true when the caller may discard them.
    [[nodiscard]] bool confirmDiscard();
    // The close guard: true when the window may close. Pending safety nets are written first.
    [[nodiscard]] bool closeRequested();

    [[nodiscard]] bool hasProjectPath() const { return currentProjectPath_.has_value(); }
    // Opened while another window had it, and not taken over: nothing is written to it.
    [[nodiscard]] bool readOnly() const { return readOnly_; }
    [[nodiscard]] const std::optional<std::string>& currentProjectPath() const { return currentProjectPath_; }
    [[nodiscard]] std::vector<RecentProject> getRecentProjects() const;

    // Keeps where the composer is in the open project's file, for its next opening.
    void keepView();

    void scheduleAutosave();
    void scheduleSnapshot();
    // Runs pending autosave and snapshot timers now (closing the window).
    void flushPending();
    [[nodiscard]] bool autosavePending() const { return autosaveTimer_.isActive(); }
    [[nodiscard]] bool snapshotPending() const { return snapshotTimer_.isActive(); }

  private:
    // Whether this window may write `path`: its own lock, or the composer's answer when another window
    // holds it. False when the composer cancelled the open.
    enum class Claim { Own, ReadOnly, Cancelled };
    Claim claim(const std::string& path);
    void release();
    // True when the caller may go on: saved, or discarded by choice.
    bool askSaveDiscardCancel(const std::string& question, const std::string& discardQuestion);
    enum class LoadWording { Opened, Restored };
    // Parses and loads under `name`; on failure the parse error, and the store is unchanged. `heading`
    // starts the notice.
    [[nodiscard]] std::optional<std::string> tryLoad(const std::string& text, const std::string& name,
                                                     const std::string& heading);
    // Loads a project's text; when it does not parse, its backup is offered. True when something loaded
    // (the path is then remembered).
    bool openText(const std::string& path, const std::string& text, LoadWording wording);
    enum class BackupOffer { None, Declined, Opened };
    // A project file that is there but does not open (`error` says why): its newest good backup is
    // offered. On yes the backup is loaded with the project's path as the save target.
    BackupOffer offerBackup(const std::string& path, const std::string& error);
    [[nodiscard]] bool fileIsThere(const std::string& path);
    void remember(const std::string& path);
    bool writeProject(const std::string& path, const std::string& text, bool manual);
    void autosaveNow();
    // The file changed on disk since this window read or wrote it: this window's text goes beside it.
    void keepBoth(const std::string& path, const std::string& text);
    [[nodiscard]] std::optional<std::int64_t> diskMtime(const std::string& path);
    void snapshotNow();
    bool restoreSnapshot();
    void writePref(const char* key, const std::string& value);
    void removePref(const char* key);
    [[nodiscard]] std::optional<std::string> readPref(const char* key) const;

    CueStore& store_;
    Preferences* prefs_;
    DocumentServices services_;
    std::optional<std::string> currentProjectPath_;
    // The open file's modification time when this window last read or wrote it.
    std::optional<std::int64_t> diskStamp_;
    // The open file's lock, held while this window may write it.
    std::unique_ptr<QLockFile> lock_;
    bool readOnly_ = false;
    std::int64_t lastBakAt_ = 0;
    bool everRotated_ = false;
    // The open project came from a backup: the next write keeps the damaged file as the backup first.
    bool rotateNextWrite_ = false;
    QTimer autosaveTimer_;
    QTimer snapshotTimer_;
};

} // namespace velvane
