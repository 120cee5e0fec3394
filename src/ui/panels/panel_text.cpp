/*
 * Builds word-wrapped body labels and bold headings from the shared theme fonts; dimming sets a
 * stylesheet colour read once, when the label is made, and the parent owns it.
 */
#include "ui/panels/panel_text.h"

#include "ui/theme.h"

#include <QLabel>

namespace velvane {

QLabel* panelText(QWidget* parent, const QString& text, double pointSize, bool dim) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(uiFont(pointSize));
    if (dim) l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

QLabel* panelHeading(QWidget* parent, const QString& text, double pointSize) {
    auto* l = new QLabel(text, parent);
    l->setFont(uiFont(pointSize, true));
    return l;
}

} // namespace velvane
