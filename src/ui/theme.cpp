/*
 * Supplies the application's colours, fonts and style sheet from one palette and a set of embedded
 * font files. The palette and the font families are built on first use and kept for the rest of
 * the run. applyTheme() installs them on the application, and views call colours(), uiFont(),
 * monoFont() and cssColor() for what they paint themselves. Fonts can be registered only once the
 * QApplication exists, so nothing here that makes a font may run earlier.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace velvane {

const Palette& colours() {
    static const Palette p;
    return p;
}

namespace {

// Loads one font file and answers its first family name. A file that fails to load (id below 0) or
// names no family gives the fallback, so the caller always has a name to use.
QString familyOf(const QString& resource, const QString& fallback) {
    const int id = QFontDatabase::addApplicationFont(resource);
    if (id < 0) return fallback;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? fallback : families.front();
}

} // namespace

// The lambda runs once, at the first call, so a file that failed to load is not tried again.
const Faces& registerFaces() {
    static const Faces faces = [] {
        Faces f;
        f.ui = familyOf(":/faces/ui.ttf", "Sans Serif");
        // Called only to register the bold file; the family name it answers is dropped and the
        // regular one is kept.
        familyOf(":/faces/ui-bold.ttf", f.ui);
        f.mono = familyOf(":/faces/mono.ttf", "Monospace");
        familyOf(":/faces/mono-bold.ttf", f.mono);
        f.music = familyOf(":/faces/music.ttf", f.ui);
        // Fallbacks chain: without the symbols file this is the music family, and without that one
        // too, the interface family.
        f.symbols = familyOf(":/faces/symbols.ttf", f.music);
        return f;
    }();
    return faces;
}

QFont uiFont(double pointSize, bool bold) {
    const Faces& f = registerFaces();
    QFont font;
    // Order matters: Qt goes to a later family only for glyphs the earlier ones lack.
    font.setFamilies({f.ui, f.music, f.symbols});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont monoFont(double pointSize, bool bold) {
    const Faces& f = registerFaces();
    QFont font;
    font.setFamilies({f.mono, f.music, f.symbols});
    // Steers Qt to another fixed-width font if the named family isn't available.
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// HexRgb leaves out alpha, so a translucent colour comes out opaque: (255, 180, 84) gives
// "#ffb454" at any alpha.
QString cssColor(const QColor& c) { return c.name(QColor::HexRgb); }

void applyTheme(QApplication& app) {
    const Palette& p = colours();
    QPalette qp;
    qp.setColor(QPalette::Window, p.background);
    qp.setColor(QPalette::WindowText, p.text);
    qp.setColor(QPalette::Base, p.panel);
    qp.setColor(QPalette::AlternateBase, p.background);
    qp.setColor(QPalette::Text, p.text);
    qp.setColor(QPalette::Button, p.panel);
    qp.setColor(QPalette::ButtonText, p.text);
    qp.setColor(QPalette::Highlight, p.accent);
    qp.setColor(QPalette::HighlightedText, p.background);
    qp.setColor(QPalette::ToolTipBase, p.panel);
    qp.setColor(QPalette::ToolTipText, p.text);
    qp.setColor(QPalette::PlaceholderText, p.dimText);
    // setColor without a group writes all groups, so these disabled colours must come after the
    // general ones or they would be overwritten.
    qp.setColor(QPalette::Disabled, QPalette::ButtonText, p.dimText);
    qp.setColor(QPalette::Disabled, QPalette::Text, p.dimText);
    qp.setColor(QPalette::Disabled, QPalette::WindowText, p.dimText);
    app.setPalette(qp);
    app.setFont(uiFont(10));

    // The places follow the order of the arguments: %1 panel, %2 line, %3 text, %4 accent, %5 dim
    // text, %6 bright accent, %7 background, %8 warning, %9 a dark green used just here, %10 good.
    // Qt reads %10 as ten, not as %1 and a zero. A new colour goes at the end, or the numbers
    // shift.
    const QString sheet = QStringLiteral(R"(
QToolTip { background: %1; color: %3; border: 1px solid %2; padding: 4px; }
QPushButton, QToolButton { background: %1; color: %3; border: 1px solid %2; border-radius: 6px; padding: 4px 10px; }
QPushButton:hover, QToolButton:hover { border-color: %4; }
QPushButton:disabled, QToolButton:disabled { color: %5; border-color: %2; }
QPushButton:checked, QToolButton:checked { background: %2; color: %6; border-color: %4; }
QPushButton[primary="true"] { background: %4; color: %7; border-color: %6; font-weight: bold; }
QPushButton[primary="true"]:hover { background: %6; }
QPushButton[lit="true"]:checked { background: %9; color: %10; border-color: %10; }
QProgressBar { background: %7; border: 1px solid %2; border-radius: 4px; color: %3; text-align: center; }
QProgressBar::chunk { background: %4; }
QLineEdit, QComboBox { background: %7; color: %3; border: 1px solid %2; border-radius: 4px; padding: 3px 6px; }
QLineEdit[warn="true"] { color: %8; border-color: %8; }
QCheckBox { color: %3; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QPlainTextEdit { background: %7; color: %3; border: 1px solid %2; }
QSplitter::handle { background: %2; }
)")
                              .arg(cssColor(p.panel), cssColor(p.line), cssColor(p.text), cssColor(p.accent),
                                   cssColor(p.dimText), cssColor(p.brightAccent), cssColor(p.background),
                                   cssColor(p.warning), cssColor(QColor(0x14, 0x3a, 0x27)), cssColor(p.good));
    app.setStyleSheet(sheet);
}

} // namespace velvane
