#pragma once
// The window-level keyboard map as one decision: given the key and what is open, what the shell does.
// Keys the shell does not take pass on to the focused view (the stage's transport keys, the editors).

#include <array>
#include <optional>

namespace velvane {

// The layers Escape closes, topmost first.
enum class ShellLayer { ScoreMenu, ExportMenu, DisplayMenu, Shortcuts, Recut };
inline constexpr std::array<ShellLayer, 5> ESCAPE_ORDER{
    ShellLayer::ScoreMenu, ShellLayer::ExportMenu, ShellLayer::DisplayMenu, ShellLayer::Shortcuts, ShellLayer::Recut};

struct KeyInput {
    int key = 0;      // Qt::Key
    bool mod = false; // Control or Command: either is accepted everywhere
    bool shift = false;
};

struct KeyContext {
    bool splash = false;
    bool contextMenu = false;
    bool typing = false;        // focus in a text field, a multi-line field or a selector
    std::array<bool, 5> open{}; // by ShellLayer
};

enum class KeyAction {
    Pass,      // not the shell's: the focused view gets it
    EndSplash, // consumed
    CloseContextMenu,
    CloseLayer,
    ToggleShortcuts,
    Save,
    SaveAs,
    Open,
    Undo,
    Redo,
    ScaleUp,
    ScaleDown,
    ScaleReset,
};

struct KeyDecision {
    KeyAction action = KeyAction::Pass;
    std::optional<ShellLayer> layer; // for CloseLayer
};

[[nodiscard]] KeyDecision decideKey(const KeyInput& in, const KeyContext& ctx);

} // namespace velvane
