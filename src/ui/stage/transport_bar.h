#pragma once
// The transport bar under the picture, in groups that wrap one by one when the window is narrow:
// transport (start, play, step, count-in, scrub mode), spotting (mark, rehearse), listening (click and
// its volume, the picture's sound and lane toggles, tap tempo, music, video start), performing (session,
// follow), and at the right end the tempo and meter now.

#include "model/store_types.h"
#include "ui/stage/stage_state.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QSlider;

namespace velvane {

class CueStore;

struct TransportActions {
    std::function<void()> backToStart, togglePlay, stepBack, stepForward, toggleCountIn;
    std::function<void(ScrubMode)> setScrubMode;
    std::function<void()> mark, toggleRehearse, toggleClick;
    std::function<void(double)> setClickVolume;
    std::function<void()> togglePictureSound, toggleWave, toggleFilm, toggleNotes, toggleScore, toggleCurve;
    std::function<void()> toggleMusicMute, openMusicMenu, addMusic, toggleAlign, suggest;
    std::function<void()> tap, applyTap, clearTaps;
    std::function<void()> toggleSession, follow;
};

struct TransportButtons {
    QPushButton *start = nullptr, *play = nullptr, *back = nullptr, *forward = nullptr, *countIn = nullptr;
    QPushButton *frame = nullptr, *beat = nullptr, *bar = nullptr;
    QPushButton *mark = nullptr, *rehearse = nullptr, *click = nullptr;
    QSlider* volume = nullptr;
    QPushButton *pictureSound = nullptr, *wave = nullptr, *film = nullptr, *notes = nullptr, *score = nullptr;
    QPushButton *music = nullptr, *addMusic = nullptr, *curve = nullptr, *tap = nullptr;
    QLabel* tapResult = nullptr;
    QPushButton *applyTap = nullptr, *clearTaps = nullptr;
    QPushButton *videoStart = nullptr, *suggest = nullptr, *session = nullptr, *follow = nullptr;
    QLabel* tempoBox = nullptr;
};

// What the bar shows besides the store's own values.
struct TransportModel {
    const StageState* state = nullptr;
    bool pictureLoaded = false;
    std::optional<RehearseSpan> rehearseSpan;
    std::optional<std::string> chasingMtc; // the source, while the playhead chases MIDI Time Code
};

class TransportBar : public QWidget {
  public:
    TransportBar(QWidget* parent, TransportActions actions);
    void refresh(const CueStore& store, const TransportModel& model);
    [[nodiscard]] const TransportButtons& buttons() const { return b_; }

  private:
    TransportActions actions_;
    TransportButtons b_;
};

} // namespace velvane
