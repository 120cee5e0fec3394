#pragma once
// The stage: the picture area with its readouts, the transport bar, the "video start" strip and, at its
// foot, the scrub timeline. It plays the picture with the click and its own sound on the audio engine's
// clock, loads the picture and the music track, and keeps both in step with the open project.
//
// The code is split by concern: stage.cpp builds and refreshes, stage_transport.cpp holds the transport's
// actions and keys, stage_media.cpp loading the picture, its sound, the filmstrip and the music.

#include "audio/audio_track.h"
#include "audio/click_event.h"
#include "audio/metronome.h"
#include "media/picture_player.h"
#include "ui/overlays/streamer_overlay.h"
#include "ui/stage/playback_clock.h"
#include "ui/stage/player_media.h"
#include "ui/stage/stage_state.h"
#include "ui/stage/sync_suggestions.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace velvane {

class AlignStrip;
class AudioEngine;
class BackdropLayer;
class ContextMenu;
class CueStore;
class Documents;
class FollowSetup;
class Host;
class PictureArea;
class ScrubTimeline;
class Preferences;
class TransportBar;
struct HostReply;

struct StageServices {
    Host* host = nullptr;
    AudioEngine* audio = nullptr; // none: no output at all (tests); the clock then runs on the steady clock
    Preferences* prefs = nullptr;
    Documents* docs = nullptr;
    ContextMenu* contextMenu = nullptr;
    QWidget* canvas = nullptr;           // where the follow setup layer lies
    std::function<double()> scale;       // the UI scale in force
    std::function<std::int64_t()> nowMs; // the wall clock
    // The open dialog for one file with a named filter; none when cancelled.
    std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&)> pickFile;
    // A question with named answers: the index chosen (the last one changes nothing). Unset: the last.
    std::function<int(const std::string&, const std::vector<std::string>&)> choose;
    // Following the notation program (the follow client); unset: not available in this build.
    std::function<void()> startFollow;
    std::function<void()> stopFollow;
    std::function<void(const std::string&)> commandMuseScore;
};

// The metronome's scheduling tick on the event loop.
class QtTickTimer final : public TickTimer {
  public:
    QtTickTimer();
    void start(int intervalMs, std::function<void()> tick) override;
    void stop() override;
    [[nodiscard]] bool active() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
    std::function<void()> tick_;
};

class StageMtc;

class Stage : public QWidget {
  public:
    Stage(QWidget* parent, CueStore& store, StageServices services);
    ~Stage() override;

    // ---- Transport (buttons and keys)
    void togglePlay();
    void backToStart();
    void step(int dir, bool shift);
    void jumpToHit(int dir);
    void startCountIn();
    void cancelCountIn();
    void tap();
    void applyTap();
    void clearTaps();
    void toggleRehearse();
    void toggleClick();
    void setClickVolume(double volume);
    void toggleSession();
    void followButton();
    // A window-level key the shell passed on; true when the stage took it.
    bool handleKey(int key, bool shift);

    // ---- Picture and music
    void choosePicture();
    void loadPicture(const std::string& path);
    void makeProxy();
    void cancelTranscode();
    void chooseMusic();
    void removeMusic();
    void openMusicMenu(double windowX, double windowY);
    void openFollowSetup();
    void closeFollowSetup();
    [[nodiscard]] bool followSetupOpen() const;
    void installPlugin();
    // Suggested sync points: the picture's cuts as candidates, listed and shown faintly on the timeline.
    void suggestSyncPoints();
    void addSuggestion(std::size_t index);
    void closeSuggestions();
    [[nodiscard]] bool suggestionsOpen() const;
    [[nodiscard]] const std::vector<SyncSuggestion>& suggestions() const { return suggestions_; }
    [[nodiscard]] SuggestionList* suggestionList() const { return suggestList_; }

    // The window's one context menu (the music menu opens in it).
    void setContextMenu(ContextMenu* menu);

    // ---- What the stage holds (views, tests, benchmarks)
    [[nodiscard]] const StageState& state() const { return state_; }
    [[nodiscard]] PictureArea* pictureArea() const { return pictureArea_; }
    [[nodiscard]] TransportBar* transportBar() const { return transport_; }
    [[nodiscard]] AlignStrip* alignStrip() const { return align_; }
    [[nodiscard]] ScrubTimeline* timeline() const { return timeline_; }
    [[nodiscard]] PicturePlayer& player() { return player_; }
    [[nodiscard]] const std::vector<ClickEvent>& clickEvents() const { return clickEvents_; }
    [[nodiscard]] Metronome& metronome() { return *metronome_; }
    [[nodiscard]] BackdropLayer* followLayer() const { return followLayer_; }
    [[nodiscard]] FollowSetup* followSetup() const { return followSetup_.get(); }
    [[nodiscard]] StageMtc& mtc() { return *mtc_; } // MIDI Time Code out and in (stage_mtc.h)
    // The index of the frame on screen, or -1 with none.
    [[nodiscard]] std::int64_t shownFrameIndex() const;
    // Called after every clock step with the frame index shown and the media time it was chosen for.
    std::function<void(std::int64_t shownIndex, double mediaSec)> onFramePainted;
    // One step of the playback loop now (the frame timer calls it; tests and benchmarks may too).
    void clockFrame();
    // Whether the media work started for the loaded picture has all come back (sound, peaks, filmstrip).
    [[nodiscard]] bool mediaWorkPending() const { return pendingWork_ > 0; }

  protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // stage.cpp
    void buildViews();
    void refresh(unsigned changedBits);
    void refreshViews();
    void layoutHeights();
    void playingChanged();
    void syncStoppedPicture();
    void showFrameForPlayhead();
    void rebuildClickEvents();
    void reportGlitch(const std::string& detail);
    [[nodiscard]] double nowSec() const;
    [[nodiscard]] bool pictureLoaded();
    // stage_transport.cpp
    void scrubbed();
    void scrubTaste();
    void rehearseNonceChanged();
    void refreshStreamers();
    // stage_follow.cpp
    void followReportChanged();
    // stage_suggest.cpp
    void buildSuggestionLayer();
    void showSuggestions();
    void enterFullscreen();
    void leaveFullscreen();
    // stage_media.cpp
    void syncPictureWithProject();
    void unloadPicture();
    // The picture's rate and start, taken by a cue without sync points; a cue with them is asked.
    void takePictureRate(const PictureInfo& info);
    void startSoundAndPeaks(const std::string& path);
    void peaksFallback(const std::string& path, std::uint64_t generation);
    void maybeBuildFilmstrip();
    void syncMusicWithProject();
    void loadMusic(const std::string& path);
    void unloadMusic();
    void hostCall(const char* name, const nlohmann::json& args, std::function<void(HostReply)> done);

    CueStore& store_;
    StageServices services_;
    StageState state_;
    int storeToken_ = 0;

    AudioTracks tracks_;
    PicturePlayer player_;
    PlayerMedia media_;
    QtTickTimer tickTimer_;
    std::unique_ptr<Metronome> metronome_;
    StreamerOverlay streamerOverlay_;
    std::vector<ClickEvent> clickEvents_;
    bool clickEventsStale_ = true;
    std::unique_ptr<PlaybackClock> clock_;
    QTimer frameTimer_;
    QElapsedTimer monotonic_;
    bool wasPlaying_ = false;
    std::uint64_t lastScrubNonce_ = 0;
    std::uint64_t lastRehearseNonce_ = 0;
    std::optional<std::int64_t> mirroredSeq_; // the last followed report the transport acted on
    bool masterWasPlaying_ = false;
    std::vector<SyncSuggestion> suggestions_;
    BackdropLayer* suggestLayer_ = nullptr;
    SuggestionList* suggestList_ = nullptr;
    std::optional<std::string> lastVideoPath_;
    std::optional<std::string> lastMusicPath_;
    std::uint64_t countInGeneration_ = 0;
    std::uint64_t tasteGeneration_ = 0;
    std::uint64_t pictureGeneration_ = 0; // bumped on every load or unload: late results are dropped
    std::uint64_t musicGeneration_ = 0;
    std::uint64_t transcodeGeneration_ = 0;
    int pendingWork_ = 0;
    bool filmstripBuilding_ = false;
    bool metronomeWarm_ = false;
    double pictureFps_ = 24;
    bool fullscreen_ = false;

    QVBoxLayout* column_ = nullptr;
    PictureArea* pictureArea_ = nullptr;
    QWidget* grip_ = nullptr;
    TransportBar* transport_ = nullptr;
    AlignStrip* align_ = nullptr;
    ScrubTimeline* timeline_ = nullptr;
    BackdropLayer* followLayer_ = nullptr;
    std::unique_ptr<FollowSetup> followSetup_;
    std::unique_ptr<StageMtc> mtc_;
};

} // namespace velvane
