#pragma once
// What the pointer says over each part of the timeline: the cursor and the tip name what a press there
// would do, so a drag is never a surprise.

#include "ui/timeline/timeline_gestures.h"

#include <QString>
#include <Qt>

namespace velvane {

struct HoverHint {
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QString tip;
};

[[nodiscard]] HoverHint hoverHint(ZoneKind zone);

} // namespace velvane
