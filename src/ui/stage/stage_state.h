#pragma once
// The stage's own state: what the transport and the picture area show and do that the project does not
// keep (the project keeps only paths and anchors in the cue).

#include "ui/stage/stage_rules.h"

#include <optional>
#include <string>

namespace velvane {

struct StageState {
    // Transport and listening.
    bool clickOn = false;
    double clickVol = 0.5;
    bool videoMuted = false;
    bool countInOn = false;
    std::optional<int> countingIn; // the number on screen
    TapRun taps;
    bool rehearsing = false;
    bool sessionOn = false;
    // The picture.
    bool engineOwns = false; // the engine holds the picture's decoded sound; the player only shows frames
    std::optional<std::string> loadedVideoPath;
    bool videoError = false;
    bool codecUnsupported = false;
    std::optional<std::string> pendingProSource;
    bool transcoding = false;
    bool ffmpegOk = false;
    // The music track.
    bool musicLoaded = false;
    std::optional<std::string> loadedMusicPath;
    // Strips and dialogs.
    bool showAlign = false;
    bool pluginInstalling = false;
    bool suggesting = false; // the cut scan for suggested sync points runs
    std::optional<std::string> pluginInstalledAt;
};

} // namespace velvane
