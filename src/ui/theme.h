#pragma once
// The look, defined once: the dark palette every view paints with and the three embedded faces.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace velvane {

// The colours by role. Views never spell a colour of their own.
struct Palette {
    QColor background{0x0e, 0x0f, 0x13};
    QColor panel{0x17, 0x19, 0x20};
    QColor line{0x2a, 0x2e, 0x38};
    QColor text{0xe6, 0xe9, 0xec};
    QColor dimText{0x8b, 0x93, 0x9e};
    QColor accent{0xe8, 0x95, 0x3a};
    QColor brightAccent{0xff, 0xb4, 0x54};
    QColor good{0x4f, 0xd1, 0x8b};
    QColor warning{0xff, 0x6b, 0x5e};
    QColor data{0x5a, 0xb8, 0xff};
    QColor info{0x9d, 0x8c, 0xff};
};

[[nodiscard]] const Palette& colours();

// The family names of the embedded faces, after registerFaces().
struct Faces {
    QString ui;
    QString mono;
    QString music;
    QString symbols; // transport glyphs the other faces lack (⏮, the speaker)
};

// Registers the embedded font files with the application; idempotent. Answers the families.
const Faces& registerFaces();

// Interface text: the sans-serif face with the music face as fallback for note glyphs.
[[nodiscard]] QFont uiFont(double pointSize, bool bold = false);
// Timecode and figures: the monospaced face (its digits are all one width).
[[nodiscard]] QFont monoFont(double pointSize, bool bold = false);

// Installs the palette, the faces and the style sheet on the application.
void applyTheme(QApplication& app);

// "#rrggbb" of a colour, for style sheets and rich text.
[[nodiscard]] QString cssColor(const QColor& c);

} // namespace velvane
