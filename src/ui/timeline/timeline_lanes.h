#pragma once
// The extra lanes under the staff (the filmstrip, the music track, the score's notes as a roll): which are
// on, where each sits and how tall the drawing becomes. Lanes stack film, music, roll; each band begins
// 8 px above its top value, and each has a resize grip across its bottom.

#include <optional>

namespace velvane {

class CueStore;

enum class LaneKind { Film, Music, Roll };

struct LaneLayout {
    bool film = false, music = false, roll = false;
    double filmTop = 0, filmH = 0;
    double musicTop = 0, musicH = 0;
    double rollTop = 0, rollH = 0;
    double height = 0; // the whole drawing's height
    [[nodiscard]] double musicMid() const;
    [[nodiscard]] double musicAmp() const;
    [[nodiscard]] double rollBot() const;
    [[nodiscard]] bool any() const { return film || music || roll; }
};

// The heights are the store's preferences; a lane is on when it has something to show.
[[nodiscard]] LaneLayout laneLayout(const CueStore& store);

// The 9 px resize grip whose band holds y, if any.
[[nodiscard]] std::optional<LaneKind> laneGripAt(const LaneLayout& lanes, double y);
// A lane's height as its preference holds it.
[[nodiscard]] double laneHeight(const LaneLayout& lanes, LaneKind kind);

// The lock badge at the music lane's right end: "⌖ moves with bar {bar}" or "⇥ fixed to timecode".
struct BadgeBox {
    double left = 0, top = 0, width = 0, height = 0;
    [[nodiscard]] bool contains(double x, double y) const {
        return x >= left && x <= left + width && y >= top && y <= top + height;
    }
};
[[nodiscard]] BadgeBox musicBadgeBox(const LaneLayout& lanes, double drawingWidth, double textWidth);
// The music lane's grab area: the inner width from 8 px below its top, at least 8 px tall.
[[nodiscard]] bool inMusicGrab(const LaneLayout& lanes, double drawingWidth, double x, double y);

} // namespace velvane
