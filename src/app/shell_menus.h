#pragma once
// The contents of the shell's menus and overlays: the Score, Export and Display menus, the shortcuts
// overlay with its help card, the error-log viewer and the recut dialog's frame.

#include <QString>

class QWidget;

namespace velvane {

class AudioEngine;
class BackdropLayer;
class Preferences;
class ShellWindow;

void buildScoreMenu(ShellWindow& shell, BackdropLayer& layer);
// Rebuilt on each opening: the preflight line, the click rate, the device list are read afresh.
void buildExportMenu(ShellWindow& shell, BackdropLayer& layer, Preferences* prefs);
void buildDisplayMenu(ShellWindow& shell, BackdropLayer& layer, AudioEngine* audio);
void buildShortcutsOverlay(ShellWindow& shell, BackdropLayer& layer);
// The overlay's "Check for updates" reads "Checking…" and is disabled while an update runs.
inline constexpr const char* CHECK_UPDATES_BUTTON = "checkForUpdates";
void showUpdating(ShellWindow& shell, bool updating);
// The height the overlay's content needs at `width` logical pixels.
[[nodiscard]] int shortcutsContentHeight(const QWidget& panel, int width);
struct RecutServices;
class RecutPanel;
RecutPanel* buildRecutDialog(ShellWindow& shell, BackdropLayer& layer, RecutServices services);
void buildErrorLog(ShellWindow& shell, BackdropLayer& layer, const QString& text);
// A read-only text with a title, a Copy button (which flashes `copiedNotice`) and a close button.
void buildTextPanel(ShellWindow& shell, BackdropLayer& layer, const QString& heading, const QString& text,
                    const std::string& copiedNotice);

// The click track's sample rate, kept with the preferences: 48000 or 44100.
inline constexpr const char* CLICK_RATE_KEY = "vl:clickSampleRate";
[[nodiscard]] int clickSampleRate(Preferences* prefs);

} // namespace velvane
