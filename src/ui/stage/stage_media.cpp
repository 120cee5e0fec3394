// The stage's media: loading the picture and keeping it in step with the project, handing its sound to
// the engine and its peaks to the timeline, the filmstrip from a decoder of its own, the proxy transcode,
// the music track and its menu, and the plugin installation of the follow setup. Every result that comes
// back late is checked against the picture or music it was asked for, and dropped when that changed.

#include "audio/pcm.h"
#include "host/host.h"
#include "media/picture_filmstrip.h"
#include "model/cue_store.h"
#include "timing-core/exact_rate.h"
#include "ui/context_menu.h"
#include "ui/decode_peaks.h"
#include "ui/frame_image.h"
#include "ui/layers.h"
#include "ui/stage/align_strip.h"
#include "ui/stage/host_async.h"
#include "ui/stage/picture_area.h"
#include "ui/stage/picture_view.h"
#include "ui/stage/stage.h"
#include "ui/timeline/scrub_timeline.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace velvane {

namespace {

// These lists only filter the file dialogs. Whether a chosen video really plays is found out by
// player_.load.
const std::vector<std::string> VIDEO_EXTENSIONS{"mov",  "mp4", "m4v", "mxf",  "mkv",  "avi", "webm", "mts",
                                                "m2ts", "ts",  "mpg", "mpeg", "m2v",  "wmv", "flv",  "3gp",
                                                "ogv",  "vob", "dv",  "r3d",  "braw", "mpe", "mp2",  "qt"};
const std::vector<std::string> AUDIO_EXTENSIONS{"wav", "aif", "aiff", "mp3", "m4a", "aac", "flac", "ogg"};

// Reads the host's peaks reply. Anything without a "peaks" array gives nullopt, which sends the
// caller to peaksFallback. Entries that are not numbers are skipped, and a missing duration keeps
// the default of WaveData.
std::optional<WaveData> waveFromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object() || !j.contains("peaks") || !j["peaks"].is_array()) return std::nullopt;
    WaveData wave;
    for (const auto& v : j["peaks"])
        if (v.is_number()) wave.peaks.push_back(v.get<float>());
    if (j.contains("duration") && j["duration"].is_number()) wave.duration = j["duration"].get<double>();
    return wave;
}

// Runs on the filmstrip worker, so it works on its arguments alone. One tile that cannot be
// converted or saved gives up the whole strip, so the timeline never gets one with gaps.
std::optional<Filmstrip> encodeTiles(const std::vector<FilmstripFrame>& frames) {
    Filmstrip strip;
    for (const auto& tile : frames) {
        const QImage image = frameImage(tile.frame);
        if (image.isNull()) return std::nullopt;
        const int height = filmstripTileHeight(image.width(), image.height());
        // The height was already worked out from the picture's own shape, so the scaling takes
        // both sizes as given instead of fitting the aspect a second time.
        const QImage small =
            image.scaled(FILMSTRIP_TILE_WIDTH, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!small.save(&buffer, "JPEG", 55)) return std::nullopt;
        strip.tiles.push_back({tile.t, "data:image/jpeg;base64," + jpeg.toBase64().toStdString()});
    }
    return strip;
}

// The embedded start timecode "HH:MM:SS:FF" (";" before the frames when drop-frame).
std::optional<Timecode> embeddedStart(const PictureInfo& info) {
    if (!info.startTimecode) return std::nullopt;
    return parseTC(*info.startTimecode);
}

} // namespace

// The host calls of the stage's media go through here and are answered later through `done`. By
// then the picture or music may have changed, so callers whose result belongs to one of them
// capture its generation number and compare it first.
void Stage::hostCall(const char* name, const nlohmann::json& args, std::function<void(HostReply)> done) {
    callHostAsync(services_.host, this, name, args, std::move(done));
}

// ---- The picture

void Stage::choosePicture() {
    if (!services_.pickFile) return;
    if (const auto path = services_.pickFile("Video", VIDEO_EXTENSIONS)) loadPicture(*path);
}

// Loads in a fixed order: the player first, then the store's path, then sound, peaks and
// filmstrip. The sound and peaks are requested even when the player could not open the picture,
// since they come from the host and not from the player.
void Stage::loadPicture(const std::string& path) {
    // A picture the composer brings to this cue, not the cue's own picture coming back with its project.
    const bool broughtIn = store_.cue().videoPath != path;
    // Set before the store hears of the path, so that syncPictureWithProject finds this picture
    // already loaded and does not load it twice.
    state_.loadedVideoPath = path;
    state_.videoError = false;
    state_.codecUnsupported = false;
    state_.pendingProSource.reset();
    // A missing file and an undecodable one are kept apart: the first sets videoError, while any
    // other failure sets codecUnsupported and may leave a source for makeProxy.
    const std::optional<PictureOpenFailure> failure = player_.load(path);
    if (failure) {
        if (failure->kind == PictureOpenError::missingFile) {
            state_.videoError = true;
        } else {
            // The file is there but its picture cannot be decoded here: offer the proxy.
            state_.codecUnsupported = true;
            if (isRealFilePath(path)) state_.pendingProSource = path;
        }
    } else if (const PictureInfo* info = player_.info()) {
        // A picture that reports no usable rate is treated as 24 fps, so pictureFps_ stays above
        // zero.
        pictureFps_ = info->frameRate.fps() > 0 ? info->frameRate.fps() : 24.0;
        // The cast keeps the division from being done in integers: 1920 by 1080 gives 1.78, not 1.
        // A zero height leaves the view's aspect alone.
        if (info->displayHeight > 0)
            pictureArea_->view()->setAspect(static_cast<double>(info->displayWidth) / info->displayHeight);
        align_->setEmbeddedStart(embeddedStart(*info));
        // Only a picture new to the cue may touch its rate. One that comes back with its project
        // must not raise the rate question again.
        if (broughtIn) takePictureRate(*info);
        player_.muted = true;
        // Picture time is playhead time less the point where the video starts. With the video
        // starting at 10 s, a playhead at 12 s shows picture second 2, and a playhead at 4 s is
        // held at 0.
        player_.setCurrentTime(std::max(0.0, store_.playheadSec() - videoStartPlayhead(store_)));
    }
    pictureArea_->view()->clearFrame();
    // Written only when it differs, so reopening a project does not count as a change to its path.
    if (store_.cue().videoPath != path) store_.setVideoPath(path);
    startSoundAndPeaks(path);
    refreshViews();
    showFrameForPlayhead();
}

// Offers the picture's rate and start timecode to the cue. If the store takes them, nothing is
// asked. Otherwise the composer may get a question, and only its first option (answer 0) relabels
// the cue; any other answer leaves the rate as it was.
void Stage::takePictureRate(const PictureInfo& info) {
    // The frame rate alone cannot tell drop-frame from non-drop counting, so the separator
    // decides: "01:00:00;00" is drop, "01:00:00:00" is not.
    const bool drop = info.startTimecode && info.startTimecode->find(';') != std::string::npos;
    const PictureFacts facts{rateKeyOf(ExactRate{info.frameRate.num, info.frameRate.den}, drop), embeddedStart(info)};
    if (store_.takePictureFacts(facts)) return;
    const std::optional<RateQuestion> question = pictureRateQuestion(store_.cue(), facts);
    if (!question || !services_.choose) return;
    if (services_.choose(question->text, question->options) == 0) store_.relabelRate(question->pictureRate);
}

// Takes the stage back to having no picture, but leaves the cue's path alone. Raising the
// generation first makes replies still on their way for the old picture fail their check.
void Stage::unloadPicture() {
    ++pictureGeneration_;
    // Candidates belong to the picture they were found in.
    suggestions_.clear();
    state_.suggesting = false;
    if (timeline_) timeline_->setSuggestions({});
    if (suggestLayer_) suggestLayer_->hide();
    // Can go straight to zero because outdated replies return before they count down, so none of
    // them can push it below.
    pendingWork_ = 0;
    engineSetBuffer(tracks_, nullptr);
    state_.engineOwns = false;
    store_.setFilmstrip(std::nullopt);
    store_.setWave(std::nullopt);
    player_.unload();
    pictureArea_->view()->clearFrame();
    align_->setEmbeddedStart(std::nullopt);
    state_.loadedVideoPath.reset();
    state_.videoError = false;
    state_.codecUnsupported = false;
    state_.pendingProSource.reset();
}

// Compares the cue's path with the last one seen, so calls without a change cost nothing. A
// removed path unloads, a real file not yet loaded is loaded, and a path that loadPicture itself
// has just set matches loadedVideoPath and needs no more work.
void Stage::syncPictureWithProject() {
    const std::optional<std::string>& path = store_.cue().videoPath;
    if (path == lastVideoPath_) return;
    lastVideoPath_ = path;
    if (!path) {
        if (player_.loaded() || state_.loadedVideoPath) unloadPicture();
        return;
    }
    if (isRealFilePath(*path) && path != state_.loadedVideoPath) {
        loadPicture(*path);
        return;
    }
    if (path != state_.loadedVideoPath && (player_.loaded() || state_.loadedVideoPath)) {
        // A bare name is never reloaded: whatever was loaded before is not this project's picture.
        unloadPicture();
    }
}

// Starts a new generation and clears what belonged to the previous picture before asking for
// anything, so old sound or peaks are not shown against the new one. pendingWork_ is set rather
// than added to, which also writes off whatever the previous picture still had outstanding.
void Stage::startSoundAndPeaks(const std::string& path) {
    const std::uint64_t generation = ++pictureGeneration_;
    pendingWork_ = 2; // the sound and the peaks; the filmstrip counts itself
    store_.setWave(std::nullopt);
    store_.setFilmstrip(std::nullopt);
    engineSetBuffer(tracks_, nullptr);
    state_.engineOwns = false;
    hostCall("media_pcm", {{"path", path}}, [this, generation](const HostReply& reply) {
        // Must come before the count goes down: a reply for an earlier picture is no longer part
        // of pendingWork_.
        if (generation != pictureGeneration_) return;
        --pendingWork_;
        std::optional<AudioBuffer> buffer;
        if (reply.ok() && reply.kind == HostReply::Kind::Bytes) buffer = parsePcm(reply.bytes);
        if (!buffer) {
            // Our player has no sound of its own to fall back on: a picture whose sound track cannot be
            // decoded plays silent, and the composer is told why.
            const PictureInfo* info = player_.info();
            // A picture without any audio stream is silent by nature, so the notice appears only
            // when there was a sound track to decode.
            if (info && !info->audioStreams.empty())
                store_.flash("Couldn't decode this video's sound. The picture plays silent", 6000);
            return;
        }
        engineSetBuffer(tracks_, std::make_shared<const AudioBuffer>(std::move(*buffer)));
        // The mute choice is applied again to the new buffer, and the player stays muted because
        // the engine now carries the sound.
        engineSetMuted(tracks_, state_.videoMuted);
        state_.engineOwns = true;
        player_.muted = true;
        // Sound can arrive while the transport is already running, so the engine is brought in at
        // the current place in the picture and not at its start.
        if (store_.playing()) velvane::engineSync(tracks_, store_.playheadSec() - videoStartPlayhead(store_));
    });
    hostCall("media_peaks", {{"path", path}, {"buckets", 2000}}, [this, generation, path](const HostReply& reply) {
        if (generation != pictureGeneration_) return;
        if (reply.ok()) {
            if (std::optional<WaveData> wave = waveFromJson(reply.json)) {
                // Counted down only on success. When the peaks cannot be used, the count stays up
                // and peaksFallback settles it, so the peaks are counted once whichever way they
                // come.
                --pendingWork_;
                store_.setWave(std::move(wave));
                return;
            }
        }
        peaksFallback(path, generation);
    });
    maybeBuildFilmstrip();
}

// Second way to the waveform: fetches the file's bytes from the host and computes the peaks here.
// It carries the generation of the first attempt, so a picture changed in between drops this reply
// too.
void Stage::peaksFallback(const std::string& path, std::uint64_t generation) {
    hostCall("read_media_bytes", {{"path", path}}, [this, generation](const HostReply& reply) {
        if (generation != pictureGeneration_) return;
        --pendingWork_;
        std::optional<WaveData> wave;
        if (reply.ok() && reply.kind == HostReply::Kind::Bytes) wave = decodePeaks(reply.bytes);
        if (!wave) {
            store_.flash("Couldn't read this video's audio. No waveform strip");
            return;
        }
        store_.setWave(std::move(wave));
    });
}

// May be called freely: it does nothing when the strip is switched off, already there or being
// built, or when no picture is loaded. Only one build runs at a time, even across a change of
// picture.
void Stage::maybeBuildFilmstrip() {
    if (!store_.prefs().showFilm || !pictureLoaded() || store_.filmstrip() || filmstripBuilding_) return;
    filmstripBuilding_ = true;
    ++pendingWork_;
    const std::uint64_t generation = pictureGeneration_;
    // Copied so that the worker does not read the stage's state while the UI thread changes it.
    const std::string path = *state_.loadedVideoPath;
    QPointer<Stage> self(this);
    // A decoder of its own on a worker: the playing picture is never disturbed.
    QThreadPool::globalInstance()->start([self, generation, path] {
        auto built = buildFilmstrip(path);
        std::optional<Filmstrip> strip;
        if (auto* tiles = std::get_if<std::vector<FilmstripFrame>>(&built)) strip = encodeTiles(*tiles);
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return; // the application is closing: nobody waits for the strip
        // Posted to the application object, since the stage may be gone by the time the worker
        // ends. `self` is looked at only inside the queued call, on the application's thread.
        QMetaObject::invokeMethod(
            app,
            [self, generation, strip = std::move(strip)]() mutable {
                if (!self) return;
                // Cleared before the generation check, because the call to maybeBuildFilmstrip
                // below would otherwise stop at its own guard. An outdated strip does not count
                // down: the newer picture has already reset pendingWork_.
                self->filmstripBuilding_ = false;
                if (generation != self->pictureGeneration_) {
                    self->maybeBuildFilmstrip(); // the strip of the picture loaded since
                    return;
                }
                --self->pendingWork_;
                if (!strip) {
                    // Switching the strip off keeps maybeBuildFilmstrip from decoding the same
                    // failing video again at its next call.
                    self->store_.setShowFilm(false);
                    self->store_.flash("Couldn't build the filmstrip from this video");
                    return;
                }
                self->store_.setFilmstrip(std::move(strip));
            },
            Qt::QueuedConnection);
    });
}

// Works only after loadPicture has left a pendingProSource, and one transcode at a time. The
// generation is separate from the picture's and is raised by a new transcode or a cancel.
void Stage::makeProxy() {
    if (!state_.pendingProSource || state_.transcoding) return;
    state_.transcoding = true;
    const std::uint64_t generation = ++transcodeGeneration_;
    store_.flash("Transcoding to a playable proxy… (large files take a minute)");
    hostCall("transcode_to_proxy", {{"path", *state_.pendingProSource}}, [this, generation](const HostReply& reply) {
        if (generation != transcodeGeneration_) return; // cancelled: the project stays as it was
        state_.transcoding = false;
        if (!reply.ok() || !reply.json.is_string()) {
            // A host that answers without error but sends no text has given no path to load, so
            // that counts as a failure with its own wording.
            store_.flash("Transcode failed: " + (reply.ok() ? std::string("no proxy path") : reply.error));
            refreshViews();
            return;
        }
        state_.codecUnsupported = false;
        state_.pendingProSource.reset();
        // The proxy's path differs from the cue's, so loadPicture writes it into the project in
        // place of the undecodable file.
        loadPicture(reply.json.get<std::string>());
        store_.flash("Proxy ready. Your cue plays against picture now.");
    });
    refreshViews();
}

// Does not stop the host's work; raising the generation makes its reply be ignored. The flag is
// cleared here because that ignored reply will not do it.
void Stage::cancelTranscode() {
    if (!state_.transcoding) return;
    ++transcodeGeneration_;
    state_.transcoding = false;
    store_.flash("Proxy cancelled. Your project is as it was.");
    refreshViews();
}

// ---- The music track

void Stage::chooseMusic() {
    if (!services_.pickFile) return;
    // Only the cue's path is set here. The loading follows when syncMusicWithProject sees the path
    // change, unlike choosePicture, which loads directly.
    if (const auto path = services_.pickFile("Audio", AUDIO_EXTENSIONS)) store_.setMusicPath(*path);
}

// The counterpart of syncPictureWithProject for the music: acts only when the cue's path has
// changed, and loads only a real file that is not already loaded.
void Stage::syncMusicWithProject() {
    const std::optional<std::string>& path = store_.cue().musicPath;
    if (path == lastMusicPath_) return;
    lastMusicPath_ = path;
    if (!path) {
        if (state_.musicLoaded || state_.loadedMusicPath) unloadMusic();
        return;
    }
    if (isRealFilePath(*path) && path != state_.loadedMusicPath) loadMusic(*path);
}

// The music has its own generation, so changing the picture does not disturb a music load, nor the
// other way round.
void Stage::loadMusic(const std::string& path) {
    state_.loadedMusicPath = path;
    const std::uint64_t generation = ++musicGeneration_;
    hostCall("media_pcm", {{"path", path}}, [this, generation](const HostReply& reply) {
        if (generation != musicGeneration_) return;
        std::optional<AudioBuffer> buffer;
        if (reply.ok() && reply.kind == HostReply::Kind::Bytes) buffer = parsePcm(reply.bytes);
        if (!buffer) {
            state_.musicLoaded = false;
            store_.setMusicWave(std::nullopt);
            store_.flash("Couldn't read that audio file");
            refreshViews();
            return;
        }
        tracks_.musicTrack.setBuffer(std::make_shared<const AudioBuffer>(std::move(*buffer)));
        tracks_.musicTrack.setMuted(store_.musicMuted());
        state_.musicLoaded = true;
        // The waveform comes from the track itself, so the buffer has to be set first. No second
        // host request is needed, as it is for the picture.
        store_.setMusicWave(tracks_.musicTrack.peaks());
        refreshViews();
    });
}

// Raising the generation keeps a decode still under way from putting the music back after it was
// unloaded.
void Stage::unloadMusic() {
    ++musicGeneration_;
    tracks_.musicTrack.setBuffer(nullptr);
    state_.musicLoaded = false;
    state_.loadedMusicPath.reset();
    store_.setMusicWave(std::nullopt);
}

void Stage::removeMusic() {
    // Unloaded before the path is cleared, so syncMusicWithProject then finds nothing loaded and
    // has nothing left to do.
    unloadMusic();
    store_.setMusicPath(std::nullopt);
    refreshViews();
}

void Stage::setContextMenu(ContextMenu* menu) {
    services_.contextMenu = menu;
    if (timeline_) timeline_->setContextMenu(menu);
}

void Stage::openMusicMenu(double windowX, double windowY) {
    if (!services_.contextMenu) return;
    const Cue& cue = store_.cue();
    std::vector<CtxItem> items;
    // The label shows the bar in display numbering, while the action stores the playhead's own
    // bar. The playhead is read when the item is picked, not when the menu opens.
    items.push_back({"Starts at bar " + std::to_string(store_.displayBar(cue.musicStartBar)) + " · set to current bar",
                     "⏱", false, false, [this] { store_.setMusicStartBar(store_.playheadPos().bar); }});
    items.push_back({"Starts at bar 1", "⇤", false, false, [this] { store_.setMusicStartBar(1); }});
    // The text names what a click will do, so a locked track offers to unlock.
    items.push_back({cue.musicLocked ? "Unlock: pin to timecode (tempo changes leave it put)"
                                     : "Lock to bars (tempo changes move it with the music)",
                     cue.musicLocked ? "⇥" : "⌖", false, false, [this] { store_.toggleMusicLock(); }});
    items.push_back({"Change audio file…", "⤒", false, false, [this] { chooseMusic(); }});
    CtxItem divider;
    divider.divider = true;
    items.push_back(divider);
    items.push_back({"Remove music track", "✕", true, false, [this] { removeMusic(); }});
    services_.contextMenu->open(windowX, windowY, std::move(items));
}

// ---- The follow setup's plugin

void Stage::installPlugin() {
    // The flag blocks a second install until the host has answered, and views are refreshed on
    // both sides of the call so they can follow it.
    if (state_.pluginInstalling) return;
    state_.pluginInstalling = true;
    refreshViews();
    hostCall("install_musescore_plugin", nlohmann::json::object(), [this](const HostReply& reply) {
        state_.pluginInstalling = false;
        if (reply.ok() && reply.json.is_string()) {
            state_.pluginInstalledAt = reply.json.get<std::string>();
            store_.flash("Plugin installed. Enable it in MuseScore: Plugins, Manage plugins.");
        } else {
            store_.flash("Couldn't install the plugin: " + (reply.ok() ? std::string("no path") : reply.error));
        }
        refreshViews();
    });
}

} // namespace velvane
