// A QApplication for the widget tests, on the offscreen platform unless a display is asked for.
#include "ui/theme.h"

#include <QApplication>
#include <gtest/gtest.h>

// Under LeakSanitizer: memory the platform libraries keep for the whole process (font caches, the
// offscreen platform's screens, D-Bus and GLib state) is not ours to free; our own leaks still report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libfreetype\nleak:libglib\nleak:libgobject\nleak:libdbus\n"
           "leak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libQt6DBus\nleak:libqoffscreen\n"
           "leak:libportaudio\nleak:libasound\nleak:libjack\n";
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    velvane::applyTheme(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
