/*
 * Turns the store's cue and its report into the rows of the timing sheet, one per downbeat in grid
 * order, with everything but the bar number already formatted as text. hitPerDownbeat settles
 * which sync point a row carries; a row without one keeps its id, label and closeness empty.
 */
#include "ui/panels/measure_table_rules.h"

#include "model/cue_store.h"
#include "timing-core/export_lists.h"
#include "timing-core/verdict.h"
#include "ui/format.h"

#include <cmath>

namespace velvane {

namespace {
// A downbeat this close before the picture's first frame still counts as on it.
constexpr double BEFORE_PICTURE_SLACK_SEC = 0.000001;
} // namespace

std::vector<MeasureRow> measureRows(const CueStore& store, double pictureStartSec) {
    const Cue& cue = store.cue();
    const CueReport& report = store.report();
    const double startSec = tcToSeconds(cue.startTC, cue.rate);
    const std::vector<int> owner = hitPerDownbeat(report, false);
    std::vector<MeasureRow> rows;
    rows.reserve(report.grid.downbeats.size());
    for (std::size_t i = 0; i < report.grid.downbeats.size(); ++i) {
        const GridBeat& db = report.grid.downbeats[i];
        MeasureRow row;
        row.bar = store.displayBar(db.bar);
        row.timecode = formatTC(secondsToTC(startSec + db.timeSec, cue.rate), cue.rate);
        const double fromPicture = db.timeSec - pictureStartSec;
        // The clamp turns a tiny negative distance inside the slack into frame 0. The 1e-6 added
        // before the floor absorbs rounding error: a downbeat computed as frame 47.9999999 is
        // listed as 48, not 47.
        row.feetFrames =
            fromPicture < -BEFORE_PICTURE_SLACK_SEC
                ? "—"
                : formatFeetFrames(std::floor(secondsToFrames(std::max(0.0, fromPicture), cue.rate) + 1e-6));
        row.seconds = fmtSeconds(db.timeSec);
        // An owner entry is an index into report.reports, and a negative one means that no sync
        // point belongs to this bar.
        if (i < owner.size() && owner[i] >= 0) {
            const HitReport& r = report.reports[static_cast<std::size_t>(owner[i])];
            row.hitId = r.hitId;
            row.hitLabel = r.label.empty() ? "—" : r.label;
            // The hit is graded against its own beat, as everywhere else; a row names that beat when it is
            // not this downbeat.
            const HitVerdict v = hitVerdict(r);
            row.closeness = v.phrase;
            // The bars are compared in the report's own numbering; displayBar is applied only for
            // the text.
            if (v.bar != db.bar || v.beat != 1) row.closeness += " on " + beatPlace(store.displayBar(v.bar), v.beat);
            row.closenessClass = framesClass(r.target.framesOff);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string measureTableSubtitle(std::size_t bars) {
    return std::to_string(bars) + (bars == 1 ? " bar" : " bars") + " · where every downbeat falls";
}

} // namespace velvane
