#pragma once
// The picture player as the playback clock sees it. The player has no sound of its own: the engine plays
// the picture's sound, so mute and volume are only remembered.

#include "media/picture_player.h"
#include "ui/stage/playback_clock.h"

namespace velvane {

class PlayerMedia final : public StageMedia {
  public:
    explicit PlayerMedia(PicturePlayer& player) : player_(player) {}
    bool loaded() override { return player_.loaded() && !player_.error(); }
    bool ended() override { return player_.ended(); }
    bool paused() override { return player_.paused(); }
    bool seeking() override { return player_.seeking(); }
    bool hasEnoughData() override { return player_.hasEnoughData(); }
    double currentTime() override { return player_.currentTime(); }
    double lastFrameSeconds() override { return player_.lastFrameSeconds(); }
    void setCurrentTime(double seconds) override { player_.setCurrentTime(seconds); }
    bool play() override { return player_.play(); }
    void pause() override { player_.pause(); }
    void setMuted(bool muted) override { player_.muted = muted; }
    void setVolume(double volume) override { player_.volume = volume; }
    bool hasOwnSound() override { return false; }

  private:
    PicturePlayer& player_;
};

} // namespace velvane
