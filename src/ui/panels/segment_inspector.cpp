/*
 * Turns the store's current selection into tempo suggestions, shows one of them with its buttons,
 * and writes the chosen one back. A store change runs refresh(), which recomputes the results,
 * rebuilds the body widget and sets the timeline's preview. The buttons move an index or switch
 * the mode, then go through the same rebuild and preview steps without computing new suggestions.
 * A region of several sync points takes precedence over a single stretch throughout. The
 * rebuilding_ flag keeps the panel from answering the notification its own preview causes.
 */
#include "ui/panels/segment_inspector.h"

#include "model/cue_store.h"
#include "model/landing_text.h"
#include "timing-core/bars.h"
#include "timing-core/tempo_text.h"
#include "ui/format.h"
#include "ui/panels/segment_inspector_rules.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace velvane {

namespace {

// Word wrap is on for every label made here, so long hints fold to the panel's width.
QLabel* text(QWidget* parent, const QString& s, double size = 10, bool bold = false) {
    auto* l = new QLabel(s, parent);
    l->setWordWrap(true);
    l->setFont(uiFont(size, bold));
    return l;
}

QLabel* dim(QWidget* parent, const QString& s) {
    QLabel* l = text(parent, s, 9.5);
    l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

// The text is escaped before it goes inside the span, so a label holding "<" or "&" shows
// literally. The receiving label must be set to rich text.
QString coloured(const std::string& s, bool good) {
    return QString("<span style=\"color:%1\">%2</span>")
        .arg(cssColor(good ? colours().good : colours().warning), QString::fromStdString(s).toHtmlEscaped());
}

QPushButton* button(QWidget* parent, const QString& label, bool primary = false) {
    auto* b = new QPushButton(label, parent);
    if (primary) b->setProperty("primary", true);
    return b;
}

// The range has to come before the value: a new QSpinBox stops at 99, so setting a tempo of 120
// first would leave 99.
QSpinBox* spin(QWidget* parent, int lo, int hi, int value, const QString& name) {
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setValue(value);
    s->setAccessibleName(name);
    s->setFont(monoFont(10));
    return s;
}

// Times are compared as whole milliseconds, so tiny floating-point differences don't count as a
// new stretch: 12.3456 s becomes "12346".
std::string msKey(double sec) { return std::to_string(std::llround(sec * 1000)); }

} // namespace

// The subscription's callback holds this object, so the token is kept for the destructor to end
// it. Only project and selection changes matter here, and none is followed while rebuilding_ is
// set. The closing refresh() fills the panel at once; as the widget isn't visible yet, it sets no
// preview.
SegmentInspector::SegmentInspector(QWidget* parent, CueStore& store, std::function<bool(const std::string&)> copy)
    : QWidget(parent), store_(store), copy_(std::move(copy)) {
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(12, 10, 12, 10);
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (!rebuilding_ && (c.has(ChangeGroup::Project) || c.has(ChangeGroup::Selection))) refresh();
    });
    refresh();
}

SegmentInspector::~SegmentInspector() { store_.unsubscribe(storeToken_); }

// A missing segment, a missing label and an empty label all read as the start of the cue.
std::string SegmentInspector::fromName() const {
    return seg_ && seg_->fromLabel && !seg_->fromLabel->empty() ? *seg_->fromLabel : "start (bar 1)";
}

std::string SegmentInspector::toName() const {
    return seg_ && !seg_->toLabel.empty() ? seg_->toLabel : "this sync point";
}

// Reads the selection afresh, resets what belonged to an earlier one, computes the suggestions and
// only then redraws. The indices and manual fields survive a store change that leaves the
// selection's key the same, so an edit elsewhere doesn't throw the user back to the first
// suggestion.
void SegmentInspector::refresh() {
    const Cue& cue = store_.cue();
    seg_ = store_.selectedSegment();
    region_ = store_.regionTarget();

    // A new stretch starts over: the first suggestion, and the manual fields from where it starts.
    const std::string segKey =
        seg_ ? std::to_string(seg_->index) + "|" + msKey(seg_->fromSec) + "|" + msKey(seg_->toSec) : std::string();
    if (segKey != segKey_) {
        segKey_ = segKey;
        idx_ = 0;
        if (seg_) {
            // The manual fields begin with the meter and tempo already in force at the stretch's
            // first bar, so switching to manual starts from what is there now.
            const TimeSignature sig = timeSignatureAtBar(cue.timeSignatures, seg_->fromBar);
            mNum_ = sig.numerator;
            mDen_ = sig.denominator;
            const double t =
                tempoAtBeat(store_.tempoSegments(), downbeatBeatIndex(seg_->fromBar, cue.timeSignatures, cue.beatUnit));
            // A tempo that isn't finite can't be rounded to an int, so the field then keeps its
            // earlier value. Others are rounded and held to the spin box's range: 92.6 gives 93,
            // and 12 gives 20.
            if (std::isfinite(t)) mTempo_ = std::clamp(static_cast<int>(std::lround(t)), 20, 400);
        }
    }
    std::string regionKey;
    // The region is identified by its hit times in hundredths of a second: hits at 12.5 s and 20 s
    // give "1250,2000,". Moving, adding or dropping a hit therefore returns to the first fit.
    if (region_)
        for (double s : region_->hitSecs) regionKey += std::to_string(std::llround(s * 100)) + ",";
    if (regionKey != regionKey_) {
        regionKey_ = regionKey;
        rIdx_ = 0;
    }

    // Old results are emptied first because just one of the branches below fills its list; the
    // other list must not keep entries from an earlier selection.
    lockedBar_.reset();
    suggestions_.clear();
    regionFits_.clear();
    if (region_) {
        regionFits_ = suggestRegion(cue, *region_);
        // The same hits can yield fewer fits after an edit, so the index is wrapped into the new
        // list: index 4 with 3 fits becomes 1.
        if (!regionFits_.empty()) rIdx_ %= static_cast<int>(regionFits_.size());
    } else if (seg_) {
        // The pin lives on the sync point the stretch ends at, so it is looked up by that hit's
        // id.
        for (const HitPoint& h : cue.hits)
            if (h.id == seg_->toHitId && h.lock) lockedBar_ = h.lock->bar;
        suggestions_ =
            stretchSuggestions(cue, *seg_, store_.holdSecondsBetween(seg_->fromSec, seg_->toSec), lockedBar_);
    }
    rebuild();
    updatePreview();
}

// Builds the preview cue for what is shown, under a key that names it. A hidden panel leaves the
// timeline alone, and showEvent() calls this again once it is seen. With nothing to show, the
// preview stays unset and setting it clears the timeline's.
void SegmentInspector::updatePreview() {
    if (!isVisible()) return;
    std::optional<Cue> preview;
    std::string key;
    // The first letter keeps the three kinds of key apart, so fit 1 of a region can't be mistaken
    // for suggestion 1 of a stretch.
    if (region_ && rIdx_ < static_cast<int>(regionFits_.size())) {
        key = "r" + regionKey_ + std::to_string(rIdx_);
        preview = store_.previewRegionOf(regionFitOf(*region_, regionFits_[static_cast<std::size_t>(rIdx_)]));
    } else if (seg_ && mode_ == InspectorMode::Suggest && idx_ < static_cast<int>(suggestions_.size())) {
        key = "s" + segKey_ + std::to_string(idx_) + suggestions_[static_cast<std::size_t>(idx_)].label;
        preview = store_.previewOf(applyOptionsOf(*seg_, suggestions_[static_cast<std::size_t>(idx_)]));
    } else if (seg_ && mode_ == InspectorMode::Manual) {
        key = "m" + segKey_ + std::to_string(mTempo_) + "/" + std::to_string(mNum_) + "/" + std::to_string(mDen_);
        ApplySegmentOpts o{seg_->fromBar, seg_->fromBar, static_cast<double>(mTempo_), std::nullopt, mNum_,
                           mDen_,         true};
        preview = store_.previewOf(o);
    }
    // The preview belongs to what is shown: it is set when that changes, and only then (setting it tells
    // every view, this one included).
    key += "#" + std::to_string(store_.cue().hits.size());
    if (key == previewKey_) return;
    previewKey_ = key;
    // The flag covers the call because the store's notification would otherwise lead back into
    // refresh(), which would rebuild the body again.
    rebuilding_ = true;
    store_.setPreviewCue(std::move(preview));
    rebuilding_ = false;
}

// An empty key means no preview has been set from here, since updatePreview() always appends "#"
// and a count. Clearing it also makes the next updatePreview() set the preview again, even for an
// unchanged selection.
void SegmentInspector::leave() {
    if (previewKey_.empty()) return;
    previewKey_.clear();
    rebuilding_ = true;
    store_.setPreviewCue(std::nullopt);
    rebuilding_ = false;
}

// Results computed while the panel was hidden were never previewed, so that is made up for here.
// Qt already counts the widget as visible at this point, which lets updatePreview() pass its first
// check.
void SegmentInspector::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    updatePreview();
}

// A rebuild is often started by a click on a button inside the old body, so that body is deleted
// later, once the click's handler has returned. Deleting it directly would destroy the button
// while it is still sending its signal. Widgets of a page take body_ as parent and go away with
// it.
void SegmentInspector::clearBody() {
    if (body_) {
        box_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    box_->addWidget(body_);
}

// Must run after the selection and its lists are settled, as the builders read them directly.
void SegmentInspector::rebuild() {
    clearBody();
    if (region_)
        buildRegion();
    else if (seg_)
        buildStretch();
    else
        buildEmpty();
}

// The shown marking, large, with its copy button: the same card for a stretch and for a region fit.
void SegmentInspector::addCard(QVBoxLayout& v, int numerator, int denominator, double tempo,
                               const std::optional<double>& endTempo) {
    auto* card = new QHBoxLayout;
    card->addWidget(text(body_, QString("%1/%2").arg(numerator).arg(denominator), 16, true));
    // The note glyph follows the marking's own denominator, not the cue's beat unit, so callers
    // pass the tempo counted in that denominator.
    card->addWidget(text(body_, QString::fromStdString(tempoMark(noteGlyph(denominator), tempo, endTempo)), 16, true));
    card->addStretch();
    auto* copyButton = button(body_, "⧉");
    copyButton->setToolTip("Copy this marking for your score");
    connect(copyButton, &QPushButton::clicked, this, &SegmentInspector::copyMarking);
    card->addWidget(copyButton);
    v.addLayout(card);
}

void SegmentInspector::buildEmpty() {
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(text(body_, "Click a sync point on the timeline and Velvane will find a tempo & time signature that "
                             "catches it, then just pick the one you like."));
    v->addWidget(dim(
        body_,
        QString("Tip: %1 several sync points in “Your sync points” to fit them all with one tempo.").arg(MOD_CLICK)));
    v->addStretch();
}

// Builds the page for several sync points: the fit at rIdx_, its verdict, and a line for each hit.
void SegmentInspector::buildRegion() {
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    const std::size_t n = region_->hitSecs.size();
    auto* head = text(body_, QString("Fit <b>%1</b> sync points with one tempo").arg(n));
    head->setTextFormat(Qt::RichText);
    v->addWidget(head);
    // Made before the check for an empty list, so the selection can be cleared whether or not a
    // fit was found.
    auto* clear = button(body_, "Clear selection");
    connect(clear, &QPushButton::clicked, this, [this] { store_.clearHitSelection(); });
    if (regionFits_.empty()) {
        v->addWidget(
            text(body_, "No single tempo catches all of these. Try fewer sync points, or ones that are neighbors."));
        v->addWidget(clear, 0, Qt::AlignLeft);
        v->addStretch();
        return;
    }
    // The index is valid here: refresh() wraps it into the list, and showAnother() keeps it there.
    const RegionSuggestion& fit = regionFits_[static_cast<std::size_t>(rIdx_)];
    addCard(*v, fit.numerator, fit.denominator, fit.tempo, fit.endTempo);
    const SummaryLine sum = regionSummary(fit, n, store_.cue().toleranceFrames);
    auto* verdict = text(body_, coloured(sum.landing, sum.good));
    verdict->setTextFormat(Qt::RichText);
    v->addWidget(verdict);
    auto* actions = new QHBoxLayout;
    auto* use = button(body_, "Use this", true);
    connect(use, &QPushButton::clicked, this, &SegmentInspector::useThis);
    auto* another = button(body_, "Show me another →");
    connect(another, &QPushButton::clicked, this, &SegmentInspector::showAnother);
    actions->addWidget(use);
    actions->addWidget(another);
    actions->addWidget(dim(body_, QString("%1 of %2").arg(rIdx_ + 1).arg(regionFits_.size())));
    actions->addStretch();
    v->addLayout(actions);
    for (const RegionHitFit& h : fit.perHit) {
        std::string where = "bar " + std::to_string(store_.displayBar(h.bar));
        // A hit on the first beat is named by its bar alone: "bar 12", but "bar 12, beat 3"
        // further in.
        if (h.beat > 1) where += ", beat " + std::to_string(h.beat);
        const FramesOff off = gradeFrames(h.exactFramesOff, store_.cue().toleranceFrames);
        auto* line = text(body_,
                          QString::fromStdString(where).toHtmlEscaped() + "  " +
                              coloured(landingPhrase(off), off.withinTolerance),
                          9.5);
        line->setTextFormat(Qt::RichText);
        v->addWidget(line);
    }
    v->addWidget(clear, 0, Qt::AlignLeft);
    v->addStretch();
}

// Builds the page for one stretch: its ends, the pin if there is one, the two mode tabs, then
// either the manual fields or the suggestions.
void SegmentInspector::buildStretch() {
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(text(body_, QString::fromStdString("From " + fromName() + " to " + toName()), 10.5, true));
    if (lockedBar_) {
        auto* pinRow = new QHBoxLayout;
        pinRow->addWidget(dim(body_, QString("⌖ pinned to bar %1").arg(store_.displayBar(*lockedBar_))));
        auto* unpin = button(body_, "unpin");
        // The lambda keeps its own copy of the id, because seg_ can be replaced by a refresh while
        // the button exists.
        const std::string id = seg_->toHitId;
        connect(unpin, &QPushButton::clicked, this, [this, id] { store_.setHitLock(id, std::nullopt); });
        pinRow->addWidget(unpin);
        pinRow->addStretch();
        v->addLayout(pinRow);
    }
    auto* tabs = new QHBoxLayout;
    for (auto [label, mode] :
         {std::pair{"Suggestions", InspectorMode::Suggest}, std::pair{"I'll set it", InspectorMode::Manual}}) {
        auto* tab = button(body_, label);
        tab->setCheckable(true);
        tab->setChecked(mode_ == mode);
        // The mode is copied into the lambda, as the loop's variable is gone by the time of the
        // click. The checked state needs no care here: setMode() rebuilds the tabs from mode_.
        connect(tab, &QPushButton::clicked, this, [this, mode = mode] { setMode(mode); });
        tabs->addWidget(tab);
    }
    tabs->addStretch();
    v->addLayout(tabs);

    const Cue& cue = store_.cue();
    if (mode_ == InspectorMode::Manual) {
        auto* tempoRow = new QHBoxLayout;
        tempoRow->addWidget(text(body_, QString::fromStdString("Tempo " + noteGlyph(cue.beatUnit) + "=")));
        // The tempo range matches the clamp in setManual() and in refresh(); change them together.
        QSpinBox* tempo = spin(body_, 20, 400, mTempo_, "Tempo");
        tempoRow->addWidget(tempo);
        tempoRow->addSpacing(16);
        tempoRow->addWidget(text(body_, "Time signature"));
        QSpinBox* num = spin(body_, 1, 99, mNum_, "Beats per bar");
        QSpinBox* den = spin(body_, 1, 64, mDen_, "Beat unit");
        tempoRow->addWidget(num);
        tempoRow->addWidget(text(body_, "/"));
        tempoRow->addWidget(den);
        tempoRow->addStretch();
        v->addLayout(tempoRow);
        const auto changed = [this, tempo, num, den] { setManual(tempo->value(), num->value(), den->value()); };
        // editingFinished comes on Enter or when the field loses focus, so the preview isn't
        // recomputed for every digit typed. setManual() doesn't rebuild the body, so the field in
        // use stays alive.
        for (QSpinBox* s : {tempo, num, den}) connect(s, &QSpinBox::editingFinished, this, changed);
        auto* use = button(body_, "Use this", true);
        connect(use, &QPushButton::clicked, this, [this, changed] {
            // The fields are read once more before applying, since a button click that doesn't
            // take the focus sends no editingFinished.
            changed();
            useThis();
        });
        v->addWidget(use, 0, Qt::AlignLeft);
        v->addWidget(
            dim(body_, "Sets this tempo and watches where the sync point falls. You'll see it live on the timeline."));
        v->addStretch();
        return;
    }
    // With a pin, the list was filtered to that one bar, so the advice differs: unpinning may
    // bring suggestions back.
    if (suggestions_.empty()) {
        v->addWidget(text(body_, lockedBar_ ? QString("No sensible tempo lands this sync point at bar %1. Unpin it, or "
                                                      "set the tempo yourself.")
                                                  .arg(store_.displayBar(*lockedBar_))
                                            : QString("No sensible tempo lands this one. Try moving the sync point, or "
                                                      "set it yourself.")));
        v->addStretch();
        return;
    }
    const Suggestion& s = suggestions_[static_cast<std::size_t>(idx_)];
    addCard(*v, s.numerator, s.denominator, s.tempo, s.endTempo);
    const SummaryLine sum = suggestionSummary(s, toName(), store_.cue().toleranceFrames);
    auto* summary =
        text(body_, QString::fromStdString(sum.head).toHtmlEscaped() + coloured(sum.landing, sum.good), 9.5);
    summary->setTextFormat(Qt::RichText);
    v->addWidget(summary);

    // Only the first CYCLE_MAX suggestions are listed and stepped through; a shorter list is used
    // whole.
    const int cycle = std::min(CYCLE_MAX, static_cast<int>(suggestions_.size()));
    auto* actions = new QHBoxLayout;
    auto* use = button(body_, "Use this", true);
    connect(use, &QPushButton::clicked, this, &SegmentInspector::useThis);
    auto* another = button(body_, "Show me another →");
    connect(another, &QPushButton::clicked, this, &SegmentInspector::showAnother);
    actions->addWidget(use);
    actions->addWidget(another);
    // showSuggestion() accepts an index beyond the cycle, so the number shown is capped at the
    // cycle's length.
    actions->addWidget(dim(body_, QString("option %1 of %2").arg(std::min(idx_ + 1, cycle)).arg(cycle)));
    actions->addStretch();
    v->addLayout(actions);

    for (int i = 0; i < cycle; ++i) {
        const Suggestion& o = suggestions_[static_cast<std::size_t>(i)];
        const FramesOff off = gradeFrames(o.exactFramesOff, store_.cue().toleranceFrames);
        auto* b =
            button(body_, QString("%1/%2   %3   %4")
                              .arg(o.numerator)
                              .arg(o.denominator)
                              .arg(QString::fromStdString(tempoMark(noteGlyph(o.denominator), o.tempo, o.endTempo)),
                                   QString::fromStdString(landingPhrase(off))));
        b->setToolTip(QString::fromStdString(o.label));
        b->setCheckable(true);
        b->setChecked(i == idx_);
        b->setStyleSheet("text-align: left;");
        connect(b, &QPushButton::clicked, this, [this, i] { showSuggestion(i); });
        v->addWidget(b);
    }
    v->addStretch();
}

void SegmentInspector::setMode(InspectorMode mode) {
    mode_ = mode;
    rebuild();
    updatePreview();
}

// An index outside the list is ignored, leaving the shown suggestion and its preview as they were.
void SegmentInspector::showSuggestion(int index) {
    if (index < 0 || index >= static_cast<int>(suggestions_.size())) return;
    idx_ = index;
    rebuild();
    updatePreview();
}

// Steps to the next result and wraps at the end: with 3 fits the index runs 0, 1, 2, 0. A region
// without fits moves nothing, because refresh() leaves the suggestions empty whenever a region is
// selected.
void SegmentInspector::showAnother() {
    if (region_ && !regionFits_.empty()) {
        rIdx_ = (rIdx_ + 1) % static_cast<int>(regionFits_.size());
    } else if (!suggestions_.empty()) {
        idx_ = (idx_ + 1) % std::min(CYCLE_MAX, static_cast<int>(suggestions_.size()));
    }
    rebuild();
    updatePreview();
}

// Values out of range are pulled in rather than refused: 500, 0 and 4 become 400, 1 and 4. Only
// the preview is updated, which keeps the spin boxes being edited.
void SegmentInspector::setManual(int tempo, int numerator, int denominator) {
    mTempo_ = std::clamp(tempo, 20, 400);
    mNum_ = std::max(1, numerator);
    mDen_ = std::max(1, denominator);
    updatePreview();
}

// Applies what is shown. A region goes to the store and the selection is left to it; a stretch
// also reports its outcome and moves on to the next one.
void SegmentInspector::useThis() {
    if (region_) {
        if (regionFits_.empty()) return;
        store_.applyRegion(regionFitOf(*region_, regionFits_[static_cast<std::size_t>(rIdx_)]));
        return;
    }
    if (!seg_) return;
    ApplySegmentOpts opts;
    if (mode_ == InspectorMode::Manual) {
        // These are the values updatePreview() uses in manual mode, so what is applied is what was
        // previewed; keep the two alike.
        opts = ApplySegmentOpts{seg_->fromBar, seg_->fromBar, static_cast<double>(mTempo_), std::nullopt, mNum_,
                                mDen_,         true};
    } else {
        if (suggestions_.empty()) return;
        opts = applyOptionsOf(*seg_, suggestions_[static_cast<std::size_t>(idx_)]);
    }
    // Copied because applying changes the store, whose notification can run refresh() and replace
    // seg_ before the notice is written. The beat unit is read beforehand for the same reason.
    const Segment seg = *seg_;
    const std::string target = seg.toLabel;
    const int beatUnitBefore = store_.cue().beatUnit;
    // A returned string is the reason for a refusal. It is shown, and the selection stays so
    // another choice can be made.
    if (const std::optional<std::string> refused = store_.applySegment(opts)) {
        store_.flash(*refused, 8000);
        return;
    }
    store_.flash(applySegmentNotice(store_.displayBar(opts.fromBar), store_.displayBar(opts.landsBar), opts,
                                    beatUnitBefore, store_.report(), seg.toHitId, target));
    // The count is read after applying. With 4 segments, index 2 leads to 3, while index 3 is the
    // last and clears the selection.
    const int next = seg.index + 1;
    store_.selectSegment(next < static_cast<int>(store_.segments().size()) ? std::optional<int>(next) : std::nullopt);
}

// Copies the marking at the current index when clicked. Nothing is copied or announced if there is
// no result.
void SegmentInspector::copyMarking() {
    if (region_ && !regionFits_.empty())
        copy(regionMarkingText(regionFits_[static_cast<std::size_t>(rIdx_)]));
    else if (seg_ && !suggestions_.empty())
        copy(markingText(store_.cue(), store_.tempoSegments(), seg_->fromBar,
                         suggestions_[static_cast<std::size_t>(idx_)]));
}

void SegmentInspector::copy(const std::string& textToCopy) {
    bool ok = false;
    if (copy_) {
        ok = copy_(textToCopy);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::fromStdString(textToCopy));
        // QClipboard::setText() returns nothing, so success is judged by reading the text back.
        ok = clipboard->text() == QString::fromStdString(textToCopy);
    }
    store_.flash(ok ? "Copied “" + textToCopy + "”" : std::string("Couldn’t reach the clipboard"));
}

} // namespace velvane
