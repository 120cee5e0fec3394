/*
 * Maps the kind of zone that zoneAt finds under the pointer to a cursor shape and a tip, keeping
 * no state. The switch has no default, so a new zone kind gets the plain hint at the end until it
 * has its own case.
 */
#include "ui/timeline/timeline_hover.h"

namespace velvane {

HoverHint hoverHint(ZoneKind zone) {
    switch (zone) {
    case ZoneKind::CurveNode:
        return {Qt::SizeVerCursor, "Drag up or down to change this tempo"};
    case ZoneKind::CurveStroke:
        return {Qt::SizeVerCursor, "Drag to bend the ramp or shift the level"};
    case ZoneKind::CurveBand:
        return {Qt::ArrowCursor, "Double-click to split the tempo curve here"};
    case ZoneKind::HitGrab:
        return {Qt::OpenHandCursor, "Drag to move this sync point; click to select it"};
    case ZoneKind::HitCard:
        return {Qt::PointingHandCursor, "Edit this sync point"};
    case ZoneKind::Barline:
        return {Qt::SizeHorCursor, "Drag the barline onto a sync point: the stretch takes the tempo"};
    case ZoneKind::BarNumber:
    case ZoneKind::TempoMark:
        return {Qt::PointingHandCursor, "Shape this bar: tempo, meter, accel./rit. or a fermata"};
    case ZoneKind::Fermata:
        return {Qt::PointingHandCursor, "Edit this bar's fermatas"};
    case ZoneKind::MusicBadge:
        // The tip stays empty because the badge's words depend on whether the music is locked,
        // which a zone kind doesn't carry; ScrubTimeline::musicBadgeTip words them from the cue.
        return {Qt::PointingHandCursor, {}};
    case ZoneKind::MusicWave:
        return {Qt::OpenHandCursor, "Drag to slide the music against the picture"};
    case ZoneKind::LaneGrip:
        return {Qt::SizeVerCursor, "Drag to resize the lane"};
    case ZoneKind::Background:
        // Falls out to HoverHint's own initial values: an arrow and no tip.
        break;
    }
    return {};
}

} // namespace velvane
