/*
 * Builds the hand-entry panel for meters, tempi and ramps, with lists of what the cue already
 * holds. The fields are only a draft: the chips and the list lines fill them, and the cue changes
 * when Set, Enter, a remove button or the ramp button calls the store. The store's notice then
 * comes back through refresh, which updates the note glyphs, the ramp preview and the chips, and
 * rebuilds the lists if the panel is visible. Otherwise the lists are marked stale and showEvent
 * builds them.
 */
#include "ui/panels/meter_tempo_tools.h"

#include "model/cue_store.h"
#include "timing-core/numbers.h"
#include "timing-core/tempo_text.h"
#include "ui/format.h"
#include "ui/panels/meter_tempo_rules.h"
#include "ui/panels/panel_text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velvane {

namespace {

QLabel* text(QWidget* parent, const QString& s, double size = 10, bool dim = false) {
    return panelText(parent, s, size, dim);
}

QLabel* heading(QWidget* parent, const QString& s) { return panelHeading(parent, s, 10); }

QLineEdit* field(QWidget* parent, const QString& value, const QString& name, int width = 46) {
    auto* e = new QLineEdit(value, parent);
    e->setFixedWidth(width);
    e->setFont(monoFont(10));
    e->setAlignment(Qt::AlignRight);
    e->setAccessibleName(name);
    return e;
}

QPushButton* button(QWidget* parent, const QString& label, const QString& title = {}) {
    auto* b = new QPushButton(label, parent);
    if (!title.isEmpty()) b->setToolTip(title);
    // Strong focus makes the button reachable by Tab as well as by click.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// A line of a list that loads itself into the fields when clicked: a flat button carrying rich text, so
// the ramp's word can be set in italics and the line is still reachable with Tab and Space.
QPushButton* listLine(QWidget* parent, const QString& rich, const QString& title) {
    auto* b = button(parent, {}, title);
    b->setFlat(true);
    // The border appears only with focus, which is what shows a keyboard user which flat line is
    // active.
    b->setStyleSheet("QPushButton { text-align: left; padding: 2px 4px; border: none; }"
                     "QPushButton:focus { border: 1px solid " +
                     cssColor(colours().accent) + "; }");
    auto* inner = new QHBoxLayout(b);
    inner->setContentsMargins(4, 2, 4, 2);
    auto* l = new QLabel(rich, b);
    l->setTextFormat(Qt::RichText);
    l->setFont(uiFont(10));
    // The label covers the button, so mouse events have to pass through it or clicks on the words
    // would not press the button.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(l);
    inner->addStretch();
    // The button has no text of its own and its size hint ignores the label laid out inside it, so
    // the height is set from the label: 16 pixels of text give 22, of which 4 are the layout's
    // margins.
    b->setMinimumHeight(l->sizeHint().height() + 6);
    return b;
}

QPushButton* removeButton(QWidget* parent, const QString& title) {
    auto* b = button(parent, "✕", title);
    b->setFlat(true);
    b->setFixedWidth(28);
    return b;
}

// These strings are placed in rich text, where a plain "<" or "&" would be read as markup.
QString esc(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }

std::string str(const QLineEdit* e) { return e->text().toStdString(); }

} // namespace

MeterTempoTools::MeterTempoTools(QWidget* parent, CueStore& store) : QWidget(parent), store_(store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    // Made without a parent because setWidget passes it to the scroll area, which then owns it.
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);

    v->addWidget(text(body,
                      "Type changes anywhere in the cue, no sync point needed. For catching a moment, use Find "
                      "the tempo.",
                      9.5, true));

    // Time signature.
    auto* tsHead = new QHBoxLayout;
    tsHead->addWidget(heading(body, "Time signature"));
    meterChip_ = button(body, {}, "Use the current measure");
    QObject::connect(meterChip_, &QPushButton::clicked, this, [this] { meterHere(); });
    tsHead->addWidget(meterChip_);
    tsHead->addStretch();
    v->addLayout(tsHead);
    auto* tsRow = new QHBoxLayout;
    tsRow->setSpacing(4);
    f_.tsBar = field(body, "1", "Time signature bar");
    f_.tsNum = field(body, "4", "Beats per bar", 36);
    f_.tsDen = field(body, "4", "Beat value", 36);
    auto* tsSet = button(body, "Set");
    tsRow->addWidget(text(body, "At bar"));
    tsRow->addWidget(f_.tsBar);
    tsRow->addWidget(text(body, "set"));
    tsRow->addWidget(f_.tsNum);
    tsRow->addWidget(text(body, "/"));
    tsRow->addWidget(f_.tsDen);
    tsRow->addWidget(tsSet);
    tsRow->addStretch();
    v->addLayout(tsRow);
    // This holder keeps its place between the meter fields and the tempo heading; rebuildLists
    // only swaps what is inside it.
    meters_ = new QWidget(body);
    metersBox_ = new QVBoxLayout(meters_);
    metersBox_->setContentsMargins(0, 0, 0, 4);
    metersBox_->setSpacing(0);
    v->addWidget(meters_);
    QObject::connect(tsSet, &QPushButton::clicked, this, [this] { setMeter(); });
    for (QLineEdit* e : {f_.tsBar, f_.tsNum, f_.tsDen})
        QObject::connect(e, &QLineEdit::returnPressed, this, [this] { setMeter(); });

    // Tempo.
    auto* tHead = new QHBoxLayout;
    tHead->addWidget(heading(body, "Tempo"));
    tempoChip_ = button(body, {}, "Use the current measure & tempo");
    QObject::connect(tempoChip_, &QPushButton::clicked, this, [this] { tempoHere(); });
    tHead->addWidget(tempoChip_);
    tHead->addStretch();
    v->addLayout(tHead);
    auto* tRow = new QHBoxLayout;
    tRow->setSpacing(4);
    f_.tBar = field(body, "1", "Tempo bar");
    f_.tBeat = field(body, "1", "Tempo beat", 36);
    f_.tBeat->setToolTip("1 = the downbeat; 3 = mid-bar (subito / rit. into a hit)");
    f_.tBpm = field(body, "120", "Tempo", 54);
    tempoGlyph_ = text(body, {});
    auto* tSet = button(body, "Set");
    tRow->addWidget(text(body, "At bar"));
    tRow->addWidget(f_.tBar);
    tRow->addWidget(text(body, "beat"));
    tRow->addWidget(f_.tBeat);
    tRow->addWidget(tempoGlyph_);
    tRow->addWidget(f_.tBpm);
    tRow->addWidget(tSet);
    tRow->addStretch();
    v->addLayout(tRow);
    QObject::connect(tSet, &QPushButton::clicked, this, [this] { setTempo(); });
    for (QLineEdit* e : {f_.tBar, f_.tBeat, f_.tBpm})
        QObject::connect(e, &QLineEdit::returnPressed, this, [this] { setTempo(); });

    // Tempo ramp.
    auto* rHead = new QHBoxLayout;
    rHead->addWidget(heading(body, "Tempo ramp"));
    rampChip_ = button(body, {}, "Start the ramp at the current measure & tempo");
    QObject::connect(rampChip_, &QPushButton::clicked, this, [this] { rampHere(); });
    rHead->addWidget(rampChip_);
    rHead->addStretch();
    v->addLayout(rHead);
    auto* rRow = new QHBoxLayout;
    rRow->setSpacing(4);
    f_.rFrom = field(body, "1", "Ramp from bar");
    f_.rTo = field(body, "5", "Ramp to bar");
    f_.rStart = field(body, "100", "Ramp start tempo", 54);
    f_.rEnd = field(body, "120", "Ramp end tempo", 54);
    rampGlyph_ = text(body, {});
    auto* rSet = button(body, "Set");
    rRow->addWidget(text(body, "Bars"));
    rRow->addWidget(f_.rFrom);
    rRow->addWidget(text(body, "→"));
    rRow->addWidget(f_.rTo);
    rRow->addWidget(rampGlyph_);
    rRow->addWidget(f_.rStart);
    rRow->addWidget(text(body, "→"));
    rRow->addWidget(f_.rEnd);
    rRow->addWidget(rSet);
    rRow->addStretch();
    v->addLayout(rRow);
    rampLine_ = text(body, {}, 9.5);
    v->addWidget(rampLine_);
    QObject::connect(rSet, &QPushButton::clicked, this, [this] { setRamp(); });
    for (QLineEdit* e : {f_.rFrom, f_.rTo, f_.rStart, f_.rEnd}) {
        QObject::connect(e, &QLineEdit::returnPressed, this, [this] { setRamp(); });
        // textChanged also fires on setText, so the preview follows when a chip or a list line
        // fills the fields, not just when someone types.
        QObject::connect(e, &QLineEdit::textChanged, this, [this] { updateRampLine(); });
    }

    // Holds, stair-steps and tempo changes: rebuilt from the cue.
    lists_ = new QWidget(body);
    listsBox_ = new QVBoxLayout(lists_);
    listsBox_->setContentsMargins(0, 6, 0, 0);
    listsBox_->setSpacing(4);
    v->addWidget(lists_);
    v->addStretch();

    // A project change runs refresh, which updates the chips as well, so the playhead branch is
    // needed only without one. Playhead moves are ignored while hidden because showEvent catches
    // up.
    storeToken_ = store_.subscribe([this](ChangeSet c) {
        if (c.has(ChangeGroup::Project))
            refresh();
        else if (c.has(ChangeGroup::Playhead) && isVisible())
            refreshNow();
    });
    // The panel is not yet visible here, so this fills the glyphs, preview and chips but leaves
    // the lists marked stale until the first show.
    refresh();
}

// The subscribed callback captures this and must not outlive the panel.
MeterTempoTools::~MeterTempoTools() { store_.unsubscribe(storeToken_); }

std::string MeterTempoTools::glyph() const { return noteGlyph(store_.cue().beatUnit); }

QString MeterTempoTools::rampLineText() const { return rampLine_->text(); }

// Catches up on what was put off while hidden: the chips' bar number, and the lists if an edit
// left them stale.
void MeterTempoTools::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    refreshNow();
    if (listsStale_) rebuildLists();
}

void MeterTempoTools::refresh() {
    const QString g = QString::fromStdString(glyph());
    tempoGlyph_->setText("set " + g + "=");
    rampGlyph_->setText(", " + g + "=");
    // The beat unit may have changed without any field being edited, and then no textChanged would
    // bring the new glyph into the preview.
    updateRampLine();
    refreshNow();
    // The lists of a long cue cost more to build than the edit itself: a hidden tab builds them when shown.
    if (isVisible())
        rebuildLists();
    else
        listsStale_ = true;
}

// The chips name the playhead's bar; they follow it only while the panel can be seen.
void MeterTempoTools::refreshNow() {
    const std::string now = "@ bar " + std::to_string(store_.displayBar(store_.playheadPos().bar));
    // This runs on each playhead notice while the panel is visible, but the text changes only at a
    // new bar. Playing through bar 12 yields "@ bar 12" again and again and stops here without
    // touching the buttons.
    if (now == shownNow_) return;
    shownNow_ = now;
    for (QPushButton* chip : {meterChip_, tempoChip_, rampChip_}) chip->setText(QString::fromStdString(now));
}

// The preview always shows something, even for half-typed input. An unreadable tempo counts as 0,
// which rampLine raises to 20, so an empty start with an end of 120 reads as speeding up from 20
// to 120. The bar fields are shown just as typed.
void MeterTempoTools::updateRampLine() {
    const double start = fieldNumber(str(f_.rStart)).value_or(0);
    const double end = fieldNumber(str(f_.rEnd)).value_or(0);
    const RampLine line = rampLine(glyph(), str(f_.rFrom), str(f_.rTo), start, end);
    rampLine_->setText(QString::fromStdString(line.text));
    const QColor c = line.direction == "up"     ? colours().good
                     : line.direction == "down" ? colours().data
                                                : colours().dimText;
    rampLine_->setStyleSheet(QString("color: %1;").arg(cssColor(c)));
}

// Only the bar field is filled; the beats and beat value stay as typed, and nothing reaches the
// cue until Set.
void MeterTempoTools::meterHere() { f_.tsBar->setText(QString::number(store_.displayBar(store_.playheadPos().bar))); }

void MeterTempoTools::tempoHere() {
    f_.tBar->setText(QString::number(store_.displayBar(store_.playheadPos().bar)));
    const double tempo = tempoAtBeat(store_.tempoSegments(), store_.playheadBeat());
    // lround has no defined result for infinity or NaN, so in that case the field keeps its text.
    // Otherwise a whole number is entered: 98.6 becomes 99.
    if (std::isfinite(tempo)) f_.tBpm->setText(QString::number(std::lround(tempo)));
}

// Fills the ramp's starting side only, leaving the end bar and end tempo as they are.
void MeterTempoTools::rampHere() {
    f_.rFrom->setText(QString::number(store_.displayBar(store_.playheadPos().bar)));
    const double tempo = tempoAtBeat(store_.tempoSegments(), store_.playheadBeat());
    if (std::isfinite(tempo)) f_.rStart->setText(QString::number(std::lround(tempo)));
}

// Both parts of the meter must be numbers or nothing is set, whereas an unreadable bar falls back
// to bar 1 in fieldBar. A typed 0 is accepted and becomes 1.
void MeterTempoTools::setMeter() {
    const auto num = fieldNumber(str(f_.tsNum));
    const auto den = fieldNumber(str(f_.tsDen));
    if (!num || !den) {
        store_.flash("Type the beats per bar and the beat value as numbers");
        return;
    }
    store_.setMeterAtBar(fieldBar(store_, str(f_.tsBar)), typedMeterValue(*num), typedMeterValue(*den));
}

void MeterTempoTools::setTempo() {
    const auto bpm = fieldNumber(str(f_.tBpm));
    // Only text that is not a number is refused; 500 is accepted and stored as 400 by typedTempo.
    if (!bpm) {
        store_.flash("Type a tempo between 20 and 400");
        return;
    }
    // An empty or unreadable beat means the downbeat. Fractions are rounded to whole beats, so 2.6
    // becomes 3 and 0 becomes 1.
    const double beat = std::max(1.0, std::round(fieldNumber(str(f_.tBeat)).value_or(1)));
    store_.setTempoEventAtBar(fieldBar(store_, str(f_.tBar)), typedTempo(*bpm), false, beat);
}

// Unlike the preview, which reads an empty tempo as the lowest one, this refuses to write a ramp
// unless both tempi are numbers.
void MeterTempoTools::setRamp() {
    const auto start = fieldNumber(str(f_.rStart));
    const auto end = fieldNumber(str(f_.rEnd));
    if (!start || !end) {
        store_.flash("Type a start and an end tempo between 20 and 400");
        return;
    }
    store_.setTempoRamp(fieldBar(store_, str(f_.rFrom)), typedTempo(*start), fieldBar(store_, str(f_.rTo)),
                        typedTempo(*end));
}

void MeterTempoTools::rebuildLists() {
    listsStale_ = false;
    const Cue& cue = store_.cue();
    const std::string g = glyph();
    const std::vector<TempoEvent> events = sortedTempoEvents(cue.tempo);
    // Rebuilt only when what the lists say changes: a rebuild would take the keyboard focus away from the
    // line the composer is on.
    std::string key = g;
    // The letter before each entry keeps the kinds apart, so a line moving from one list to
    // another still changes the key.
    for (const TimeSignature& s : cue.timeSignatures)
        key += "|m" + meterChangeText(store_.displayBar(static_cast<int>(s.startBar)), s);
    for (const Hold& h : cue.holds) key += "|h" + holdText(store_.displayBar(static_cast<int>(h.bar)), h);
    for (const RampCandidate& r : store_.rampCandidates())
        key += "|r" + rampCandidateText(store_.displayBar(r.fromBar), store_.displayBar(r.toBar), g, r);
    // The beat is absent from the visible line, but a click on the line loads it. It belongs in
    // the key because otherwise a change of beat alone would leave an old value in the click
    // handler.
    for (const TempoEvent& e : events)
        key += "|t" + std::to_string(e.startBar) + "," + std::to_string(e.tempo) + (e.ramp ? "r" : "") +
               std::to_string(e.beat.value_or(1));
    if (key == shownLists_) return;
    shownLists_ = std::move(key);

    // takeAt hands over the item, which is deleted here, while its widget goes through
    // deleteLater. The rebuild may have been set off by a click on one of these very buttons, and
    // deleting it at once would destroy it while its signal is still running.
    for (QVBoxLayout* box : {metersBox_, listsBox_})
        while (QLayoutItem* item = box->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
    // Puts the heading and all lines of a section in one widget, so clearing listsBox_ removes the
    // section in one step. The pair returned is the parent for new widgets and the layout to add
    // them to.
    const auto section = [&](const QString& title) {
        auto* box = new QWidget(lists_);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 6, 0, 0);
        v->setSpacing(2);
        v->addWidget(heading(box, title));
        listsBox_->addWidget(box);
        return std::pair{box, v};
    };
    // The main widget takes the spare width, which lines the remove buttons up at the right; a
    // null remove simply leaves that place out.
    const auto line = [](QVBoxLayout* v, QWidget* main, QPushButton* remove) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(main, 1);
        if (remove) row->addWidget(remove);
        v->addLayout(row);
    };

    // The meter changes sit under the time signature's own fields.
    {
        auto* box = new QWidget(meters_);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        metersBox_->addWidget(box);
        for (std::size_t i = 0; i < cue.timeSignatures.size(); ++i) {
            // Copied because the click handler runs long after this function returns and must not
            // refer into the cue's vector.
            const TimeSignature sig = cue.timeSignatures[i];
            // A meter that a later one at the same bar replaces has no effect (a score's pickup is read
            // as its written meter, then its real length): only the one that counts is listed.
            const bool replaced =
                std::any_of(cue.timeSignatures.begin() + static_cast<std::ptrdiff_t>(i) + 1, cue.timeSignatures.end(),
                            [&](const TimeSignature& later) { return later.startBar == sig.startBar; });
            if (replaced) continue;
            const int bar = store_.displayBar(static_cast<int>(sig.startBar));
            auto* load = listLine(box, esc(meterChangeText(bar, sig)), "Load this into the fields to edit");
            QObject::connect(load, &QPushButton::clicked, this, [this, sig, bar] {
                f_.tsBar->setText(QString::number(bar));
                f_.tsNum->setText(QString::fromStdString(formatJsNumber(sig.numerator)));
                f_.tsDen->setText(QString::fromStdString(formatJsNumber(sig.denominator)));
            });
            QPushButton* remove = nullptr;
            // The first entry gets no remove button, so this list offers no way to take it out.
            if (i > 0) {
                remove = removeButton(box, "Remove");
                // The index counts replaced meters too. With meters at bars 1, 1 and 9, the two
                // lines listed carry indexes 1 and 2, their positions in cue.timeSignatures.
                const int index = static_cast<int>(i);
                QObject::connect(remove, &QPushButton::clicked, this,
                                 [this, index] { store_.removeTimeSignature(index); });
            }
            line(v, load, remove);
        }
    }

    if (!cue.holds.empty()) {
        auto [box, v] = section("Fermatas");
        for (const Hold& h : cue.holds) {
            auto* label = text(box, QString::fromStdString(holdText(store_.displayBar(static_cast<int>(h.bar)), h)));
            auto* remove = removeButton(box, "Remove fermata");
            // A fermata is named to the store by its bar and beat rather than by its place in the
            // list. The bar is the cue's own number, not the one displayed.
            const double bar = h.bar;
            const double beat = h.beat;
            QObject::connect(remove, &QPushButton::clicked, this, [this, bar, beat] { store_.removeHold(bar, beat); });
            line(v, label, remove);
        }
        v->addWidget(text(box, "Add one from the timeline: click the bar number, set “𝄐 on beat…”.", 9, true));
    }

    if (!store_.rampCandidates().empty()) {
        auto [box, v] = section("Looks like a ramp");
        for (const RampCandidate& r : store_.rampCandidates()) {
            auto* row = new QHBoxLayout;
            row->addWidget(text(box, QString::fromStdString(rampCandidateText(store_.displayBar(r.fromBar),
                                                                              store_.displayBar(r.toBar), g, r))),
                           1);
            auto* make = button(box, "Make it one ramp");
            // The store gets its own bar numbers back; displayBar is used only in the sentence
            // beside the button.
            const int from = r.fromBar;
            const int to = r.toBar;
            QObject::connect(make, &QPushButton::clicked, this, [this, from, to] { store_.applyRampOver(from, to); });
            row->addWidget(make);
            v->addLayout(row);
        }
        v->addWidget(text(box,
                          "Notation software exports an accel./rit. as small steps; one real ramp lands hits more "
                          "precisely.",
                          9, true));
    }

    if (!events.empty()) {
        auto [box, v] = section("Tempo changes");
        for (std::size_t i = 0; i < events.size(); ++i) {
            const TempoEvent e = events[i];
            // A ramp runs to the event after it, which supplies both its end tempo and its end
            // bar. A ramp at bar 5 from 100, followed by 120 at bar 9, is listed as 100 → 120.
            const std::optional<TempoEvent> next = i + 1 < events.size() ? std::optional(events[i + 1]) : std::nullopt;
            const int bar = store_.displayBar(static_cast<int>(std::lround(e.startBar)));
            const TempoChangeText t = tempoChangeText(bar, g, e, next ? std::optional(next->tempo) : std::nullopt);
            // The text is escaped before the italic tags are added, or the tags themselves would
            // show as text.
            QString rich = esc(t.head);
            if (!t.word.empty()) rich += " <i>" + esc(t.word) + "</i>";
            auto* load = listLine(box, rich, "Load this into the fields to edit");
            QObject::connect(load, &QPushButton::clicked, this, [this, e, next, bar] {
                // That ramp loads 5, 9, 100 and 120 into the ramp fields. A ramp with nothing
                // after it has no end to load, so it goes into the plain tempo fields.
                if (e.ramp && next) {
                    f_.rFrom->setText(QString::number(bar));
                    f_.rTo->setText(QString::number(store_.displayBar(static_cast<int>(std::lround(next->startBar)))));
                    f_.rStart->setText(QString::fromStdString(fmtBpm(e.tempo)));
                    f_.rEnd->setText(QString::fromStdString(fmtBpm(next->tempo)));
                } else {
                    f_.tBar->setText(QString::number(bar));
                    // An event without a beat sits on the downbeat and loads as 1.
                    f_.tBeat->setText(QString::fromStdString(formatJsNumber(e.beat.value_or(1))));
                    f_.tBpm->setText(QString::fromStdString(fmtBpm(e.tempo)));
                }
            });
            QPushButton* remove = nullptr;
            if (i > 0) {
                remove = removeButton(box, "Remove");
                // The loop counts through the list from sortedTempoEvents, not cue.tempo itself,
                // so the event is removed by its own start bar. That value is passed unrounded,
                // unlike the bar number in the line.
                const double at = e.startBar;
                QObject::connect(remove, &QPushButton::clicked, this, [this, at] { store_.removeTempoEventAtBar(at); });
            }
            line(v, load, remove);
        }
    }
}

} // namespace velvane
