#pragma once
// The currency between the stage, the exports and the audio code: a click at a time from bar 1.
#include <string_view>

namespace velvane {

enum class ClickKind { down, beat, hit };

struct ClickEvent {
    double time = 0.0; // seconds of playhead time from bar 1; negative for count-off clicks
    ClickKind kind = ClickKind::beat;
};

[[nodiscard]] constexpr std::string_view clickKindName(ClickKind kind) {
    switch (kind) {
    case ClickKind::down:
        return "down";
    case ClickKind::beat:
        return "beat";
    case ClickKind::hit:
        return "hit";
    }
    return "beat";
}

} // namespace velvane
