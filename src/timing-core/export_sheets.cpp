/*
 * Builds the printable timing sheet of one cue and the project's master cue list as complete HTML
 * pages, and the same list as CSV, all by appending to a string that is returned. The timing sheet
 * draws on the cue for its settings, tempo, meter and holds, and on the report for verdicts and
 * downbeat times. The master lists read only rows that were prepared beforehand, so they compute
 * no timing themselves. Free text is escaped or quoted where it is inserted, because the cell
 * helper passes its text through unchanged.
 */
#include "timing-core/export_sheets.h"

#include "timing-core/bar_numbers.h"
#include "timing-core/verdict.h"

#include "timing-core/export_lists.h"
#include "timing-core/export_text.h"
#include "timing-core/numbers.h"
#include "timing-core/tempo_text.h"

#include <cmath>

namespace velvane {

namespace {

// The class names here are repeated as plain strings in exportTimingSheetHtml, so renaming one
// means changing both places.
constexpr const char* SHEET_STYLE = R"(@page { margin: 18mm 16mm; }
body { font: 13px/1.5 Georgia, "Times New Roman", serif; color: #14131a; max-width: 760px; margin: 0 auto; padding: 24px; }
@media print { body { padding: 0; } }
h1 { font-size: 22px; margin: 0 0 2px; }
.sub { color: #555; font-size: 12.5px; margin: 0 0 14px; }
h2 { font-size: 14px; text-transform: uppercase; letter-spacing: 0.04em; border-bottom: 1.5px solid #14131a; padding-bottom: 3px; margin: 22px 0 8px; }
table { border-collapse: collapse; width: 100%; }
th { font-size: 10.5px; text-transform: uppercase; color: #666; text-align: left; border-bottom: 1px solid #bbb; padding: 4px 6px; }
td { border-bottom: 1px solid #e4e2da; padding: 4px 6px; vertical-align: top; }
.mono, .num { font-family: "SF Mono", Menlo, Consolas, monospace; font-size: 12px; }
.num { text-align: right; }
.good { color: #1d7a3a; }
.warn { color: #b3261e; font-weight: 600; }
em { font-style: italic; color: #444; }
dl.meta { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; }
dl.meta dt { color: #666; }
dl.meta dd { margin: 0; font-family: "SF Mono", Menlo, Consolas, monospace; }
.notes { font-style: italic; color: #444; border-left: 3px solid #bbb; padding-left: 10px; }
footer { color: #999; font-size: 10.5px; margin-top: 24px; }
)";

constexpr const char* MASTER_STYLE = R"(body { font: 13px/1.5 Georgia, serif; color: #111; margin: 42px; }
@media print { body { margin: 12mm; } }
h1 { font-size: 21px; margin: 0 0 4px; }
.sub { color: #555; margin: 0 0 16px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 6px 10px; border-bottom: 1px solid #ccc; vertical-align: top; }
th { font-size: 11px; text-transform: uppercase; letter-spacing: .06em; color: #555; border-bottom: 2px solid #111; }
.mono { font-family: "Courier New", monospace; white-space: nowrap; }
.num { text-align: right; }
.notes { color: #444; font-size: 12px; }
)";

// The text goes in as markup, which lets a cell hold an em or div element; callers must therefore
// escape free text first. A null class leaves the attribute out.
std::string td(const std::string& text, const char* cls = nullptr) {
    return cls ? "<td class=\"" + std::string(cls) + "\">" + text + "</td>" : "<td>" + text + "</td>";
}

// The caller decides what counts as one, since the number arrives already formatted. Only an s is
// added, so the word must form its plural that way.
std::string plural(const std::string& n, bool one, const char* word) { return n + " " + word + (one ? "" : "s"); }

// The roadmap and the downbeat table both format tempos through here, so the same event shows the
// same figure in each.
std::string tempoText(double tempo) { return formatRounded(tempo, 1); }

} // namespace

std::string exportTimingSheetHtml(const Cue& cue, const std::optional<CueReport>& given) {
    const CueReport report = given ? *given : reportCue(cue);
    const int firstBar = firstCountedBar(cue);
    // Turns a stored bar into the number the composer sees: with a first counted bar of 2, stored
    // bar 2 prints as 1 and stored bar 1 as 0.
    const auto d = [&](double bar) { return formatJsNumber(bar - firstBar + 1); };
    const double start = tcToSeconds(cue.startTC, cue.rate);
    // Grid times count in seconds from the cue's start, so the start is added before the
    // conversion to timecode. The name hides the standard abs inside this function, and the tempo
    // comparison below calls std::fabs.
    const auto abs = [&](double t) { return formatTC(secondsToTC(start + t, cue.rate), cue.rate); };
    const std::string name = escapeMarkup(cue.name);
    const std::vector<TimeSignature> sigs = normalizeTimeSignatures(cue.timeSignatures);
    // The ramp rows take the event at i + 1 as the one the ramp leads to, which holds only while
    // this list is in order.
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);

    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + name +
                    " · timing sheet</title>\n<style>\n" + SHEET_STYLE + "</style>\n</head>\n<body>\n";
    h += "<h1>" + name + "</h1>\n<p class=\"sub\">Timing sheet · made with Velvane</p>\n";
    const std::string tol = formatJsNumber(cue.toleranceFrames);
    h += "<dl class=\"meta\">\n<dt>Frame rate</dt><dd>" + std::string(rateKeyText(cue.rate)) +
         " fps</dd>\n<dt>Bar 1 at</dt><dd>" + formatTC(cue.startTC, cue.rate) + "</dd>\n<dt>Tempo</dt><dd>" +
         escapeMarkup(describeTempoMap(cue)) + "</dd>\n<dt>Tolerance</dt><dd>±" +
         plural(tol, cue.toleranceFrames == 1, "frame") + "</dd>\n</dl>\n";
    if (!cue.notes.empty()) h += "<p class=\"notes\">" + escapeMarkup(cue.notes) + "</p>\n";

    h += "<h2>Tempo &amp; meter "
         "roadmap</h2>\n<table>\n<thead><tr><th>Bar</th><th>Change</th><th>Marking</th></tr>"
         "</thead>\n<tbody>\n";
    // The roadmap is grouped by kind, with meters first, then tempos, then holds, so its rows as a
    // whole need not run in bar order.
    for (const TimeSignature& s : sigs)
        h += "<tr>" + td(d(s.startBar), "num") + td("meter") +
             td(formatJsNumber(s.numerator) + "/" + formatJsNumber(s.denominator), "mono") + "</tr>\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TempoEvent& e = events[i];
        const FeltTempo felt = feltTempoAtBar(cue, e.startBar, e.tempo);
        std::string marking = felt.glyph + "=" + tempoText(felt.bpm);
        // A ramp needs a later event with a different tempo. On the last event, or between tempos
        // within 1e-6 of each other, the plain marking stands without accel. or rit.
        if (e.ramp && i + 1 < events.size() && std::fabs(events[i + 1].tempo - e.tempo) > 1e-6) {
            const TempoEvent& next = events[i + 1];
            // The arrival is worked out at the bar where the next event starts, so its note glyph
            // suits that bar and may differ from the one the ramp began with.
            const FeltTempo arrival = feltTempoAtBar(cue, next.startBar, next.tempo);
            marking += "<em> " + std::string(next.tempo > e.tempo ? "accel." : "rit.") + " → " + arrival.glyph + "=" +
                       tempoText(arrival.bpm) + " at bar " + d(next.startBar) + "</em>";
        }
        h += "<tr>" + td(d(e.startBar), "num") + td("tempo") + td(marking, "mono") + "</tr>\n";
    }
    for (const Hold& hold : cue.holds) {
        // A caesura is a held silence before its beat, so its row says so instead of claiming a fermata.
        const bool caesura = hold.kind == HoldKind::Caesura;
        const std::string marking =
            caesura ? "\U0001D113 before beat " + formatJsNumber(hold.beat) + " · hold ≈" +
                          formatJsNumber(hold.seconds) + "s"
                    : "\U0001D110 beat " + formatJsNumber(hold.beat) + " · hold ≈" + formatJsNumber(hold.seconds) + "s";
        h += "<tr>" + td(d(hold.bar), "num") + td(caesura ? "caesura" : "fermata") + td(marking, "mono") + "</tr>\n";
    }
    h += "</tbody>\n</table>\n";

    h += "<h2>Sync points</h2>\n<table>\n<thead><tr><th>Timecode</th><th>What happens</th><th>Lands on</th>"
         "<th>How close</th></tr></thead>\n<tbody>\n";
    // Hits and reports are paired by index, so a report passed in must list them in the cue's
    // order. The loop ends with the shorter list.
    for (std::size_t i = 0; i < cue.hits.size() && i < report.reports.size(); ++i) {
        const HitPoint& hit = cue.hits[i];
        const HitVerdict v = hitVerdict(report.reports[i]);
        // The label is escaped before the star and the dash are combined with it; an empty label
        // shows a dash so that the cell is not blank.
        std::string what = (hit.important ? "★ " : "") + (hit.label.empty() ? "—" : escapeMarkup(hit.label));
        if (hit.note && !hit.note->empty())
            what += "<div style=\"color:#666;font-size:11px;font-style:italic\">" + escapeMarkup(*hit.note) + "</div>";
        const std::string lands = beatPlace(displayBarOf(cue, v.bar), v.beat) + (v.pinned ? " ⌖" : "");
        const std::string close = td(v.phrase, v.good() ? "good" : "warn");
        // The row class and the class of the closeness cell both come from good(), so they cannot
        // disagree.
        h += std::string("<tr class=\"") + (v.good() ? "ok" : "out") + "\">" + td(formatTC(hit.tc, cue.rate), "mono") +
             td(what) + td(lands) + close + "</tr>\n";
    }
    h += "</tbody>\n</table>\n";

    h += "<h2>Every downbeat</h2>\n<table>\n<thead><tr><th>Bar</th><th>Meter</th><th>Tempo</th><th>Downbeat "
         "TC</th>"
         "<th>Sec</th><th>Hit</th></tr></thead>\n<tbody>\n";
    // Holds one entry per downbeat: an index into the report's hits, or a negative number where
    // none belongs. It is read with the same i as the downbeats.
    const std::vector<int> assigned = hitPerDownbeat(report, true);
    for (std::size_t i = 0; i < report.grid.downbeats.size(); ++i) {
        const GridBeat& db = report.grid.downbeats[i];
        std::string meter;
        for (const TimeSignature& s : sigs)
            if (s.startBar == db.bar) meter = formatJsNumber(s.numerator) + "/" + formatJsNumber(s.denominator);
        std::string tempo;
        // The comparison is exact, so an event that starts part-way through a bar appears only in
        // the roadmap. If several start on the same bar, the first in sorted order is shown.
        for (const TempoEvent& e : events)
            if (e.startBar == db.bar) {
                const FeltTempo felt = feltTempoAtBar(cue, e.startBar, e.tempo);
                tempo = felt.glyph + "=" + tempoText(felt.bpm);
                break;
            }
        const std::string hitLabel =
            assigned[i] >= 0 ? escapeMarkup(report.reports[static_cast<std::size_t>(assigned[i])].label) : "";
        // The seconds column counts from the cue's start, while the timecode beside it includes
        // the start timecode.
        h += "<tr>" + td(d(db.bar), "num") + td(meter) + td(tempo) + td(abs(db.timeSec), "mono") +
             td(toFixed(db.timeSec, 2), "num") + td(hitLabel) + "</tr>\n";
    }
    h += "</tbody>\n</table>\n";
    h += "<footer>Print this page (⌘P) to get a PDF. Bar numbers match Velvane's composer-facing "
         "numbering.</footer>\n"
         "</body>\n</html>\n";
    return h;
}

std::string exportMasterCueListHtml(const std::vector<MasterCueRow>& rows, const ProjectMeta& meta) {
    const std::string title = escapeHtmlText(meta.title.empty() ? "Master cue list" : meta.title);
    std::string sub;
    // The composer part brings its own separator, so without a composer the line starts directly
    // with the count, as in "3 cues · master cue list".
    if (!meta.composer.empty()) sub += "music by " + escapeHtmlText(meta.composer) + " · ";
    sub += plural(std::to_string(rows.size()), rows.size() == 1, "cue") + " · master cue list";
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                    "</title>\n<style>\n" + MASTER_STYLE + "</style>\n</head>\n<body>\n<h1>" + title +
                    "</h1>\n<p class=\"sub\">" + sub + "</p>\n";
    h += "<table>\n<thead><tr><th>Cue</th><th>Title</th><th>In</th><th>Out</th><th>Dur</th><th>Sync pts</th>"
         "<th>Notes</th></tr></thead>\n<tbody>\n";
    for (const MasterCueRow& r : rows)
        h += "<tr>" + td(r.cueNumber.empty() ? "—" : escapeHtmlText(r.cueNumber), "mono") +
             td(r.name.empty() ? "untitled" : escapeHtmlText(r.name)) + td(escapeHtmlText(r.startTC), "mono") +
             td(escapeHtmlText(r.endTC), "mono") + td(escapeHtmlText(r.duration), "mono") +
             td(std::to_string(r.syncPoints), "num") + td(escapeHtmlText(r.notes), "notes") + "</tr>\n";
    h += "</tbody>\n</table>\n</body>\n</html>\n";
    return h;
}

// Each row starts with its line break, so the text ends without one and an empty list gives just
// the header. The column order must follow that header. Only the number, name and notes are
// quoted; the other fields go in bare and so must not contain commas, quotes or line breaks, which
// a duration such as 1:05.3 does not.
std::string exportMasterCueListCsv(const std::vector<MasterCueRow>& rows) {
    std::string out = "cue,title,in,out,duration,sync_points,notes";
    for (const MasterCueRow& r : rows)
        out += "\n" + csvQuoted(r.cueNumber) + "," + csvQuoted(r.name) + "," + r.startTC + "," + r.endTC + "," +
               r.duration + "," + std::to_string(r.syncPoints) + "," + csvQuoted(r.notes);
    return out;
}

} // namespace velvane
