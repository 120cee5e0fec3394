#pragma once
// The labels the panels are written with: wrapped body text (dimmed for hints) and section headings.

#include <QString>

class QLabel;
class QWidget;

namespace velvane {

[[nodiscard]] QLabel* panelText(QWidget* parent, const QString& text, double pointSize = 10, bool dim = false);
[[nodiscard]] QLabel* panelHeading(QWidget* parent, const QString& text, double pointSize = 10);

} // namespace velvane
