#include "ui/documents.h"

#include "host/base64.h"
#include "host/project_recovery.h"
#include "model/cue_store.h"
#include "timing-core/project_file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace velvane {

namespace {

std::string syncPoints(std::size_t n) { return std::to_string(n) + (n == 1 ? " sync point" : " sync points"); }

std::string b64(const std::string& text) { return encodeBase64(std::vector<std::uint8_t>(text.begin(), text.end())); }

// When a backup was saved, in the composer's local time ("15 Dec 2026, 22:41").
std::string savedAtText(std::int64_t unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString("d MMM yyyy, HH:mm").toStdString();
}

std::string leadFor(bool restored) { return restored ? "Picked up where you left off: " : "Opened "; }

} // namespace

std::string baseName(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

Documents::Documents(CueStore& store, Preferences* prefs, DocumentServices services)
    : store_(store), prefs_(prefs), services_(std::move(services)) {
    autosaveTimer_.setSingleShot(true);
    snapshotTimer_.setSingleShot(true);
    QObject::connect(&autosaveTimer_, &QTimer::timeout, [this] { autosaveNow(); });
    QObject::connect(&snapshotTimer_, &QTimer::timeout, [this] { snapshotNow(); });
}

Documents::~Documents() = default;

namespace {

// One lock a project file, kept out of the project's folder (which may be read-only or shared) and named
// by the file's whole path.
QString lockPathFor(const std::string& path) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    const QByteArray key = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex();
    QDir().mkpath(dir + "/velvane-open");
    return dir + "/velvane-open/" + QString::fromLatin1(key) + ".lock";
}

} // namespace

Documents::Claim Documents::claim(const std::string& path) {
    release();
    const QString lockPath = lockPathFor(path);
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock is stale only when the window that took it is gone, however long ago it was taken.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0) || lock->error() != QLockFile::LockFailedError || !services_.choose) {
        // Taken, or no lock can be kept here at all (nothing to compare with): this window owns the file.
        if (lock->isLocked()) lock_ = std::move(lock);
        return Claim::Own;
    }
    const QString since = QFileInfo(lockPath).lastModified().toString("HH:mm");
    const std::string question = baseName(path) + " is open in another Velvane window since " + since.toStdString() +
                                 ".\n\nOpen it read-only here (this window writes nothing to it), or take it over (the "
                                 "other window's later changes are then kept beside it, never over it)?";
    const int choice = services_.choose(question, {OPEN_READ_ONLY_CHOICE, TAKE_OVER_CHOICE, CANCEL_CHOICE});
    if (choice == 0) {
        readOnly_ = true;
        return Claim::ReadOnly;
    }
    if (choice != 1) return Claim::Cancelled;
    QFile::remove(lockPath);
    if (lock->tryLock(0)) lock_ = std::move(lock);
    return Claim::Own;
}

void Documents::release() {
    lock_.reset();
    readOnly_ = false;
}

std::optional<std::string> Documents::readPref(const char* key) const {
    return prefs_ ? prefs_->read(key) : std::nullopt;
}
void Documents::writePref(const char* key, const std::string& value) {
    if (prefs_) prefs_->write(key, value);
}
void Documents::removePref(const char* key) {
    if (prefs_) prefs_->remove(key);
}

std::vector<RecentProject> Documents::getRecentProjects() const {
    return parseRecentProjects(readPref(dockey::RECENT_PROJECTS));
}

std::optional<std::int64_t> Documents::diskMtime(const std::string& path) {
    const HostReply reply = services_.host("file_mtime", {{"path", path}});
    if (!reply.ok() || !reply.json.is_number_integer()) return std::nullopt;
    return reply.json.get<std::int64_t>();
}

void Documents::remember(const std::string& path) {
    currentProjectPath_ = path;
    diskStamp_ = diskMtime(path);
    std::vector<RecentProject> list = getRecentProjects();
    std::erase_if(list, [&](const RecentProject& r) { return r.path == path; });
    list.insert(list.begin(), RecentProject{path, baseName(path)});
    if (list.size() > RECENT_LIMIT) list.resize(RECENT_LIMIT);
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& r : list) arr.push_back({{"path", r.path}, {"name", r.name}});
    writePref(dockey::RECENT_PROJECTS, arr.dump());
    writePref(dockey::LAST_PROJECT_PATH, path);
}

void Documents::keepView() {
    if (!currentProjectPath_ || !services_.captureView) return;
    writePref(PROJECT_VIEWS_KEY,
              withProjectView(readPref(PROJECT_VIEWS_KEY), *currentProjectPath_, services_.captureView()));
}

void Documents::forgetLastProject() {
    currentProjectPath_.reset();
    release();
    rotateNextWrite_ = false;
    removePref(dockey::LAST_PROJECT_PATH);
    removePref(dockey::PROJECT_SNAPSHOT);
}

bool Documents::writeProject(const std::string& path, const std::string& text, bool manual) {
    const std::int64_t now = services_.nowMs ? services_.nowMs() : 0;
    // The first autosave of a run rotates: the backup then holds the file as it was before this run.
    const bool rotate = manual || rotateNextWrite_ || !everRotated_ || now - lastBakAt_ > BAK_MIN_INTERVAL_MS;
    const HostReply reply =
        services_.host("write_project_file", {{"path", path}, {"contentsB64", b64(text)}, {"rotateBak", rotate}});
    if (!reply.ok()) return false;
    diskStamp_ = diskMtime(path);
    if (rotate) {
        lastBakAt_ = now;
        everRotated_ = true;
        rotateNextWrite_ = false;
    }
    return true;
}

void Documents::saveProject() {
    const std::string text = store_.serialize();
    if (currentProjectPath_ && !readOnly_) {
        const std::string path = *currentProjectPath_;
        if (writeProject(path, text, true)) {
            keepView();
            store_.markSaved(baseName(path));
            store_.flash("Saved " + baseName(path));
            return;
        }
        // The file was moved or the disk is gone: ask where, as for a first save.
    }
    saveProjectAs();
}

void Documents::saveProjectAs() {
    const std::string text = store_.serialize();
    const auto path = services_.saveDialog(safeFileBase(store_.cue().name) + std::string(PROJECT_FILE_EXT));
    if (!path) return;
    const HostReply reply = services_.host("write_file_bytes", {{"path", *path}, {"contentsB64", b64(text)}});
    if (!reply.ok()) {
        if (services_.reportError) services_.reportError(reply.error);
        return;
    }
    const std::string name = baseName(*path);
    store_.markSaved(name);
    // The new file is this window's to write, as far as no other window has it.
    release();
    auto lock = std::make_unique<QLockFile>(lockPathFor(*path));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) lock_ = std::move(lock);
    remember(*path);
    store_.flash("Saved " + name);
}

std::optional<std::string> Documents::tryLoad(const std::string& text, const std::string& name,
                                              const std::string& heading) {
    TryProjectRead read = tryDeserializeProjectFile(text);
    if (!read.ok) return read.error;
    const std::vector<std::string> warnings = loadWarnings();
    ProjectContent& p = read.project;
    store_.loadProject(std::move(p.cues), p.activeCue, name, p.meta, std::move(p.versions));
    rotateNextWrite_ = false;
    const std::string what = store_.cues().size() > 1 ? std::to_string(store_.cues().size()) + " cues"
                                                      : syncPoints(store_.cue().hits.size());
    if (warnings.empty()) {
        store_.flash(heading + " · " + what);
    } else {
        // Every item the file held and this read could not keep is named, not only counted.
        const std::string warning = warnings.size() == 1 ? warnings.front()
                                                         : std::to_string(warnings.size()) +
                                                               " items dropped (unreadable), check your sync points";
        store_.flashReport(heading + " · " + what + " · ⚠ " + warning + " (show)",
                           ReadReport{"Not read from " + name, warnings});
    }
    return std::nullopt;
}

bool Documents::fileIsThere(const std::string& path) { return services_.host("file_mtime", {{"path", path}}).ok(); }

Documents::BackupOffer Documents::offerBackup(const std::string& path, const std::string& error) {
    const std::optional<GoodBackup> backup = newestGoodBackup(path);
    if (!backup) return BackupOffer::None;
    const std::string name = baseName(path);
    const std::string when = savedAtText(backup->savedUnixSeconds);
    const std::string question = "Couldn't open " + name + ": " + error + "\n\nOpen its newest good backup, saved " +
                                 when + "?\n(The damaged " + name +
                                 " is left as it is until the next save, which keeps it as " + name + ".bak.)";
    if (!services_.ask || !services_.ask(question)) {
        store_.flash("Couldn't open: " + error + " · " + name + " and its backups are left as they were");
        return BackupOffer::Declined;
    }
    const HostReply read = services_.host("read_file_text", {{"path", backup->path.string()}});
    // Checked good a moment ago; a backup that changed since is said, never half loaded.
    const std::optional<std::string> failed =
        !read.ok() || !read.json.is_string()
            ? std::optional<std::string>(read.error)
            : tryLoad(read.json.get<std::string>(), name, "Opened the backup of " + name + " saved " + when);
    if (failed) {
        store_.flash("Couldn't open the backup " + backup->path.filename().string() + ": " + *failed);
        return BackupOffer::Declined;
    }
    // The first write then keeps the damaged file as the backup instead of dropping it.
    rotateNextWrite_ = true;
    return BackupOffer::Opened;
}

bool Documents::openText(const std::string& path, const std::string& text, LoadWording wording) {
    const std::string name = baseName(path);
    const Claim claimed = claim(path);
    if (claimed == Claim::Cancelled) return false;
    keepView(); // of the project being replaced
    const auto error = tryLoad(text, name, leadFor(wording == LoadWording::Restored) + name);
    // Only a file that loaded (or its backup) becomes the save target: the next save must never overwrite
    // something else.
    if (!error) {
        remember(path);
        if (services_.restoreView)
            if (const std::optional<ProjectView> view = projectViewFor(readPref(PROJECT_VIEWS_KEY), path))
                services_.restoreView(*view);
        if (claimed == Claim::ReadOnly)
            store_.flash("Opened " + name + " read-only: another window has it. Save As keeps your changes", 8000);
        return true;
    }
    const BackupOffer offer = offerBackup(path, *error);
    if (offer == BackupOffer::Opened) {
        remember(path);
        return true;
    }
    if (offer == BackupOffer::None) store_.flash("Couldn't open: " + *error);
    return false;
}

void Documents::openProject() {
    if (services_.stopWatching) services_.stopWatching();
    const auto path = services_.openDialog();
    if (!path) return;
    const HostReply reply = services_.host("read_file_text", {{"path", *path}});
    if (!reply.ok() || !reply.json.is_string()) {
        // A file that is there but not readable as text (not UTF-8) is damaged: its backup may open.
        const BackupOffer offer = fileIsThere(*path) ? offerBackup(*path, reply.error) : BackupOffer::None;
        if (offer == BackupOffer::Opened)
            remember(*path);
        else if (offer == BackupOffer::None && services_.reportError)
            services_.reportError(reply.error);
        return;
    }
    openText(*path, reply.json.get<std::string>(), LoadWording::Opened);
}

void Documents::openProjectPath(const std::string& path) {
    if (services_.stopWatching) services_.stopWatching();
    const HostReply reply = services_.host("read_file_text", {{"path", path}});
    const std::string name = baseName(path);
    if (!reply.ok() || !reply.json.is_string()) {
        if (fileIsThere(path)) {
            // Damaged, not gone: it stays in the list, and its backup may open.
            const BackupOffer offer = offerBackup(path, reply.error);
            if (offer == BackupOffer::Opened) remember(path);
            if (offer == BackupOffer::None) store_.flash("Couldn't open: " + reply.error);
            return;
        }
        std::vector<RecentProject> list = getRecentProjects();
        std::erase_if(list, [&](const RecentProject& r) { return r.path == path; });
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& r : list) arr.push_back({{"path", r.path}, {"name", r.name}});
        writePref(dockey::RECENT_PROJECTS, arr.dump());
        store_.flash("Couldn't find " + name + ". Removed from recent projects");
        return;
    }
    openText(path, reply.json.get<std::string>(), LoadWording::Opened);
}

void Documents::restoreLastProject() {
    const auto last = readPref(dockey::LAST_PROJECT_PATH);
    if (!last || last->empty()) {
        restoreSnapshot();
        return;
    }
    const HostReply reply = services_.host("read_file_text", {{"path", *last}});
    if (!reply.ok() || !reply.json.is_string()) {
        // A moved or deleted file must never wedge start-up; a damaged one is said, and its backup offered.
        const bool there = fileIsThere(*last);
        const BackupOffer offer = there ? offerBackup(*last, reply.error) : BackupOffer::None;
        if (offer == BackupOffer::Opened) {
            remember(*last);
            return;
        }
        if (offer == BackupOffer::None && there) store_.flash("Couldn't open: " + reply.error);
        forgetLastProject();
        return;
    }
    if (!openText(*last, reply.json.get<std::string>(), LoadWording::Restored)) forgetLastProject();
}

bool Documents::restoreSnapshot() {
    const auto stored = readPref(dockey::PROJECT_SNAPSHOT);
    if (!stored) return false;
    const auto snap = nlohmann::json::parse(*stored, nullptr, false);
    if (!snap.is_object() || !snap.contains("json") || !snap["json"].is_string()) return false;
    TryProjectRead read = tryDeserializeProjectFile(snap["json"].get<std::string>());
    if (!read.ok) return false;
    std::optional<std::string> fileName;
    if (snap.contains("fileName") && snap["fileName"].is_string()) fileName = snap["fileName"].get<std::string>();
    const bool dirty = snap.contains("dirty") && snap["dirty"].is_boolean() && snap["dirty"].get<bool>();
    ProjectContent& p = read.project;
    store_.loadProject(std::move(p.cues), p.activeCue, fileName, p.meta, std::move(p.versions));
    store_.setDirty(dirty);
    store_.flash("Picked up where you left off: " + fileName.value_or("unsaved cue") + " · " +
                 syncPoints(store_.cue().hits.size()));
    return true;
}

bool Documents::confirmDiscard() {
    if (!store_.dirty()) return true;
    return askSaveDiscardCancel("You have unsaved changes. Save them first?",
                                "You have unsaved changes. Discard them?");
}

bool Documents::askSaveDiscardCancel(const std::string& question, const std::string& discardQuestion) {
    // Save, Discard, Cancel, as every desktop editor asks; Cancel (and a closed question) keeps everything.
    // Where only a yes/no question can be put, it is whether to discard.
    const std::vector<std::string> options{SAVE_CHOICE, DISCARD_CHOICE, CANCEL_CHOICE};
    int choice = 2;
    if (services_.choose)
        choice = services_.choose(question, options);
    else if (services_.ask)
        choice = services_.ask(discardQuestion) ? 1 : 2;
    if (choice == 1) return true;
    if (choice != 0) return false;
    saveProject();
    // A save that was cancelled or failed leaves the changes unsaved: nothing may be thrown away then.
    return !store_.dirty();
}

bool Documents::newProject() {
    if (!confirmDiscard()) return false;
    if (services_.stopWatching) services_.stopWatching();
    store_.newProject();
    forgetLastProject();
    return true;
}

void Documents::openWithConfirm() {
    if (confirmDiscard()) openProject();
}

void Documents::loadExample() {
    store_.loadExample();
    // Neither Save nor autosave may write the example over the file that was open.
    currentProjectPath_.reset();
}

bool Documents::closeRequested() {
    // Whatever the answer, the safety nets are written before the question is put.
    flushPending();
    keepView();
    if (store_.dirty() && !hasProjectPath()) {
        if (!askSaveDiscardCancel("This project has never been saved to a file. Save it before closing?",
                                  "This project has never been saved to a file. Close anyway?"))
            return false;
        if (store_.dirty()) {
            // Discarded by the composer's own choice: the local snapshot goes with it, so the next launch does
            // not bring back what was thrown away.
            snapshotTimer_.stop();
            removePref(dockey::PROJECT_SNAPSHOT);
            return true;
        }
    }
    flushPending();
    return true;
}

void Documents::flushPending() {
    // A change made in the last moments before closing is kept too, not lost to a timer that never fires.
    if (snapshotTimer_.isActive()) {
        snapshotTimer_.stop();
        snapshotNow();
    }
    if (autosaveTimer_.isActive()) {
        autosaveTimer_.stop();
        autosaveNow();
    }
}

void Documents::scheduleAutosave() { autosaveTimer_.start(AUTOSAVE_DELAY_MS); }

void Documents::scheduleSnapshot() {
    if (currentProjectPath_) return;
    snapshotTimer_.start(SNAPSHOT_DELAY_MS);
}

void Documents::autosaveNow() {
    if (!currentProjectPath_ || !store_.dirty() || readOnly_) return;
    const std::string path = *currentProjectPath_;
    const std::string text = store_.serialize();
    // Another window, program or person wrote the file since this window last read or wrote it: a quiet
    // save must not overwrite their work. Both are kept, and the composer is told where.
    if (const std::optional<std::int64_t> now = diskMtime(path); now && diskStamp_ && *now != *diskStamp_) {
        keepBoth(path, text);
        return;
    }
    if (!writeProject(path, text, false)) return; // silent: memory, history and manual Save are unaffected
    if (currentProjectPath_ != path) return;
    if (store_.serialize() == text)
        store_.markSaved(baseName(path));
    else
        scheduleAutosave(); // an edit landed during the write
}

void Documents::keepBoth(const std::string& path, const std::string& text) {
    const std::string ext(PROJECT_FILE_EXT);
    std::string stem =
        path.size() > ext.size() && path.ends_with(ext) ? path.substr(0, path.size() - ext.size()) : path;
    const std::string when = QDateTime::currentDateTime().toString("yyyy-MM-dd HH.mm.ss").toStdString();
    const std::string copy = stem + " (this window's changes, " + when + ")" + ext;
    const HostReply reply =
        services_.host("write_project_file", {{"path", copy}, {"contentsB64", b64(text)}, {"rotateBak", false}});
    if (!reply.ok()) {
        store_.flash(baseName(path) +
                         " changed on disk since it was opened here, and this window's changes could "
                         "not be written beside it: " +
                         reply.error + ". Use Save As to keep them",
                     12000);
        return;
    }
    remember(copy);
    store_.markSaved(baseName(copy));
    store_.flash(baseName(path) +
                     " changed on disk since it was opened here; it is left as it is, and this "
                     "window's changes are kept in " +
                     baseName(copy),
                 12000);
}

void Documents::snapshotNow() {
    if (currentProjectPath_) return;
    if (!store_.dirty() && !store_.fileName()) return; // an untouched blank project is not worth keeping
    nlohmann::json snap = {{"json", store_.serialize()}, {"dirty", store_.dirty()}};
    snap["fileName"] = store_.fileName() ? nlohmann::json(*store_.fileName()) : nlohmann::json(nullptr);
    writePref(dockey::PROJECT_SNAPSHOT, snap.dump());
}

} // namespace velvane
