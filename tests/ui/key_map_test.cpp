/*
 * Pins down how decideKey turns one key press and the shell's current state into an action. Each
 * test builds a KeyContext, passes it in with a KeyInput and compares the KeyDecision that comes
 * back. The cases fix which rule wins when several could apply: the splash before ordinary
 * shortcuts, the context menu before open layers, and typing in a field before undo but not before
 * save.
 */
#include "ui/key_map.h"

#include <Qt>
#include <gtest/gtest.h>

namespace velvane {
namespace {

KeyContext openLayers(std::initializer_list<ShellLayer> layers) {
    KeyContext ctx;
    // The enumerator's value is its index in open, so that array must have a slot for every layer
    // passed here.
    for (ShellLayer l : layers) ctx.open[static_cast<std::size_t>(l)] = true;
    return ctx;
}

TEST(KeyMapTest, EscapeClosesTheTopmostLayerFirst) {
    struct Case {
        const char* name;
        KeyContext ctx;
        KeyAction action;
        std::optional<ShellLayer> layer;
    };
    KeyContext withMenu = openLayers({ShellLayer::ExportMenu, ShellLayer::Shortcuts});
    KeyContext ctxMenu = withMenu;
    ctxMenu.contextMenu = true;
    // The layer rows each open two layers, so a row proves the order of that pair alone: with
    // Shortcuts and Recut open, Escape answers Shortcuts.
    const Case cases[] = {
        {"export menu before the overlay", withMenu, KeyAction::CloseLayer, ShellLayer::ExportMenu},
        {"then the overlay", openLayers({ShellLayer::Shortcuts, ShellLayer::Recut}), KeyAction::CloseLayer,
         ShellLayer::Shortcuts},
        {"score menu first of all", openLayers({ShellLayer::DisplayMenu, ShellLayer::ScoreMenu}), KeyAction::CloseLayer,
         ShellLayer::ScoreMenu},
        {"the context menu before anything", ctxMenu, KeyAction::CloseContextMenu, std::nullopt},
        {"nothing open passes on", KeyContext{}, KeyAction::Pass, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyDecision d = decideKey({Qt::Key_Escape, false, false}, c.ctx);
        EXPECT_EQ(d.action, c.action);
        // Rows that close no layer expect an empty layer, so a leftover value fails here too.
        EXPECT_EQ(d.layer, c.layer);
    }
}

TEST(KeyMapTest, ChordsAndTyping) {
    KeyContext typing;
    typing.typing = true;
    struct Case {
        const char* name;
        KeyInput in;
        KeyContext ctx;
        KeyAction action;
    };
    // The two flags after the key are the command modifier and Shift, so {Key_Z, true, true} is
    // mod+shift+Z. Plus comes with Shift held, yet must answer ScaleUp just as the unshifted Equal
    // does.
    const Case cases[] = {
        {"? toggles the overlay", {Qt::Key_Question, false, true}, {}, KeyAction::ToggleShortcuts},
        {"? in a field types", {Qt::Key_Question, false, true}, typing, KeyAction::Pass},
        {"mod+Z undoes the project", {Qt::Key_Z, true, false}, {}, KeyAction::Undo},
        {"mod+shift+Z redoes", {Qt::Key_Z, true, true}, {}, KeyAction::Redo},
        {"mod+Z in a field is the field's", {Qt::Key_Z, true, false}, typing, KeyAction::Pass},
        {"mod+S saves even while typing", {Qt::Key_S, true, false}, typing, KeyAction::Save},
        {"mod+shift+S saves as", {Qt::Key_S, true, true}, {}, KeyAction::SaveAs},
        {"mod+O opens", {Qt::Key_O, true, false}, {}, KeyAction::Open},
        {"mod+= grows", {Qt::Key_Equal, true, false}, {}, KeyAction::ScaleUp},
        {"mod++ grows", {Qt::Key_Plus, true, true}, {}, KeyAction::ScaleUp},
        {"mod+- shrinks", {Qt::Key_Minus, true, false}, {}, KeyAction::ScaleDown},
        {"mod+0 resets", {Qt::Key_0, true, false}, {}, KeyAction::ScaleReset},
        {"Space is the stage's", {Qt::Key_Space, false, false}, {}, KeyAction::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideKey(c.in, c.ctx).action, c.action);
    }
}

TEST(KeyMapTest, DuringTheSplashEveryKeyOnlyEndsIt) {
    KeyContext splash;
    splash.splash = true;
    for (int key : {int(Qt::Key_Space), int(Qt::Key_M), int(Qt::Key_Escape), int(Qt::Key_Question)}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(decideKey({key, false, false}, splash).action, KeyAction::EndSplash);
    }
    // mod+S, which wins even over typing, still loses to the splash.
    EXPECT_EQ(decideKey({Qt::Key_S, true, false}, splash).action, KeyAction::EndSplash);
    // A modifier pressed alone does not end it half-way through a chord.
    EXPECT_EQ(decideKey({Qt::Key_Control, true, false}, splash).action, KeyAction::Pass);
}

} // namespace
} // namespace velvane
