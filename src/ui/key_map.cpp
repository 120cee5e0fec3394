#include "ui/key_map.h"

#include <Qt>

namespace velvane {

KeyDecision decideKey(const KeyInput& in, const KeyContext& ctx) {
    // Modifier keys alone are not a key press worth acting on (and must not end the splash half-way
    // through a chord).
    switch (in.key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return {};
    default:
        break;
    }
    if (ctx.splash) return {KeyAction::EndSplash, {}};
    if (in.key == Qt::Key_Escape) {
        if (ctx.contextMenu) return {KeyAction::CloseContextMenu, {}};
        for (ShellLayer layer : ESCAPE_ORDER)
            if (ctx.open[static_cast<std::size_t>(layer)]) return {KeyAction::CloseLayer, layer};
        return {};
    }
    if (in.mod) {
        switch (in.key) {
        case Qt::Key_S:
            return {in.shift ? KeyAction::SaveAs : KeyAction::Save, {}};
        case Qt::Key_O:
            return {KeyAction::Open, {}};
        case Qt::Key_Z:
            // A text field keeps its own undo.
            if (ctx.typing) return {};
            return {in.shift ? KeyAction::Redo : KeyAction::Undo, {}};
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return {KeyAction::ScaleUp, {}};
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return {KeyAction::ScaleDown, {}};
        case Qt::Key_0:
        case Qt::Key_ParenRight:
            return {KeyAction::ScaleReset, {}};
        default:
            return {};
        }
    }
    if (in.key == Qt::Key_Question && !ctx.typing) return {KeyAction::ToggleShortcuts, {}};
    return {};
}

} // namespace velvane
