/*
 * Builds a floating panel that edits a draft of one bar's tempo, meter or fermata and writes it to
 * the store on request. openAt loads the draft f_ from the cue, rebuild creates the input widgets
 * for its mode, and their signals write straight back into f_. Changing the mode or the hold kind
 * alters f_ and rebuilds; nothing is read from the widgets when Set is pressed. set and remove
 * hand over to the rule functions and then hide the panel. openAt and setMode call place after
 * rebuild, since the size depends on the fields shown.
 */
#include "ui/timeline/bar_editor.h"

#include "model/cue_store.h"
#include "timing-core/numbers.h"
#include "timing-core/tempo_text.h"
#include "ui/theme.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace velvane {

namespace {

constexpr int MAX_HEIGHT = 236;

// Clamps as a double before the cast, because converting a double outside int's range is
// undefined; any fraction is then cut off, so 96.7 shows 96. The value is set before a caller
// connects valueChanged, so filling the box does not write to the draft.
QSpinBox* wholeField(QWidget* parent, double value, int min, int max, const QString& name) {
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(static_cast<int>(std::clamp<double>(value, min, max)));
    s->setAccessibleName(name);
    s->setFont(monoFont(10));
    return s;
}

QLabel* word(QWidget* parent, const QString& s, bool dim = false) {
    auto* l = new QLabel(s, parent);
    l->setFont(uiFont(9.5));
    if (dim) l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

} // namespace

BarEditor::BarEditor(QWidget* parent, CueStore& store) : QFrame(parent), store_(store) {
    setObjectName("barEditor");
    // The #barEditor selector keeps the border and background on the frame itself; without it the
    // child widgets would take them too.
    setStyleSheet(QString("#barEditor { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(cssColor(colours().panel), cssColor(colours().accent)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 8, 10, 8);
    outer->setSpacing(6);
    auto* head = new QHBoxLayout;
    heading_ = new QLabel(this);
    heading_->setFont(uiFont(10.5, true));
    auto* closeButton = new QPushButton("✕", this);
    closeButton->setToolTip("Close");
    closeButton->setFlat(true);
    closeButton->setFixedWidth(28);
    QObject::connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    head->addWidget(heading_, 1);
    head->addWidget(closeButton);
    outer->addLayout(head);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(4);
    // The order must match BarEditorMode: the button index is cast to the mode on a click and
    // compared with it in rebuild.
    const char* names[] = {"steady", "accel.", "rit.", "𝄐 fermata"};
    for (int i = 0; i < 4; ++i) {
        modes_[i] = new QPushButton(names[i], this);
        modes_[i]->setCheckable(true);
        modes_[i]->setProperty("lit", true);
        QObject::connect(modes_[i], &QPushButton::clicked, this, [this, i] { setMode(static_cast<BarEditorMode>(i)); });
        modeRow->addWidget(modes_[i]);
    }
    modeRow->addStretch();
    outer->addLayout(modeRow);

    // Whatever the mode's fields need, scrolling inside when the window leaves no room.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    body_ = new QWidget;
    scroll_->setWidget(body_);
    bodyBox_ = new QVBoxLayout(body_);
    bodyBox_->setContentsMargins(0, 0, 0, 0);
    bodyBox_->setSpacing(4);
    outer->addWidget(scroll_, 1);

    auto* actions = new QHBoxLayout;
    remove_ = new QPushButton("Remove", this);
    remove_->setToolTip("Remove this bar's tempo/meter change");
    QObject::connect(remove_, &QPushButton::clicked, this, [this] { remove(); });
    auto* setButton = new QPushButton("Set", this);
    setButton->setProperty("primary", true);
    setButton->setDefault(true);
    QObject::connect(setButton, &QPushButton::clicked, this, [this] { set(); });
    actions->addWidget(remove_);
    actions->addStretch();
    actions->addWidget(setButton);
    outer->addLayout(actions);
    hide();
}

QString BarEditor::heading() const { return heading_->text(); }

void BarEditor::openAt(int bar, double downbeatX, bool fermata) {
    bar_ = std::max(1, bar);
    downbeatX_ = downbeatX;
    f_ = barEditorFieldsAt(store_, bar_, fermata);
    heading_->setText(QString::fromStdString(barEditorHeading(store_.displayBar(bar_))));
    remove_->setVisible(barHasOwnChange(store_.cue(), bar_));
    rebuild();
    show();
    raise();
    place();
    // With this as the context object, the pending call is dropped if the panel is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { place(); });
    if (QWidget* first = body_->findChild<QAbstractSpinBox*>()) first->setFocus();
}

// Hides the panel without applying anything. The draft stays in f_ until the next openAt
// overwrites it.
void BarEditor::close() { hide(); }

void BarEditor::setMode(BarEditorMode mode) {
    f_ = withMode(f_, mode);
    rebuild();
    place();
    // Once the new fields are laid out, fit again.
    QTimer::singleShot(0, this, [this] { place(); });
}

// Takes the values as they are, without the target nudge that withMode gives, though rebuild may
// still adjust the end bar of a ramp.
void BarEditor::setFields(const BarEditorFields& fields) {
    f_ = fields;
    rebuild();
}

void BarEditor::set() {
    applyBarEditor(store_, bar_, f_);
    close();
}

void BarEditor::remove() {
    removeBarChanges(store_, bar_);
    close();
}

void BarEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        set();
        return;
    }
    QFrame::keyPressEvent(e);
}

// Centred on the bar's downbeat, the whole panel inside the timeline.
void BarEditor::place() {
    const QWidget* parent = parentWidget();
    // As large as the fields need, up to the panel's height limit; beyond it they scroll.
    body_->adjustSize();
    const QSize content = body_->sizeHint();
    scroll_->setMinimumWidth(content.width() + 14);
    // Fields 90 high ask for 98; fields 200 high ask for 150 and scroll if they get no more.
    scroll_->setMinimumHeight(std::min(content.height() + 8, 150));
    adjustSize();
    const int h = std::min(MAX_HEIGHT, sizeHint().height());
    const int w = std::max(sizeHint().width(), 300);
    resize(w, h);
    const double half = w / 2.0;
    const double lo = half + 6;
    // Raising hi to lo keeps the clamp valid when the parent is narrower than the panel; the left
    // edge then stays 6 from the side. At w = 300 in a parent 1000 wide the centre runs from 156
    // to 844, so a downbeat at 50 puts the left edge at 156 - 150 = 6.
    const double hi = std::max(lo, parent->width() - half - 6);
    const double centre = std::clamp(downbeatX_, lo, hi);
    move(static_cast<int>(centre - half), 4);
}

void BarEditor::rebuild() {
    // Clicking the mode already chosen unchecks its button, so the checked state is set again from
    // f_. setChecked does not emit clicked, so this cannot call setMode again.
    for (int i = 0; i < 4; ++i) modes_[i]->setChecked(static_cast<int>(f_.mode) == i);
    // The old fields leave at once: left to the next turn of the event loop they would still be laid over
    // the new ones and counted in the panel's size.
    while (QLayoutItem* item = bodyBox_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // deleteLater and not delete, because rebuild can run inside the clicked handler of
            // one of these very buttons, which must outlive its own signal.
            w->deleteLater();
        }
        // Rows are layouts holding widgets, so this goes one level down; a layout nested deeper
        // would leave its widgets behind. takeAt gives up ownership, so each item is deleted here,
        // which for a row is the layout itself.
        if (QLayout* l = item->layout())
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        delete item;
    }
    const QString glyph = QString::fromStdString(noteGlyph(store_.cue().beatUnit)) + "=";
    if (f_.mode == BarEditorMode::Fermata) {
        for (const Hold& h : store_.holdsAtBar(bar_)) {
            auto* row = new QHBoxLayout;
            row->addWidget(word(body_, QString("𝄐 beat %1 · %2s")
                                           .arg(QString::fromStdString(formatJsNumber(h.beat)),
                                                QString::fromStdString(formatJsNumber(h.seconds)))),
                           1);
            auto* x = new QPushButton("✕", body_);
            x->setToolTip("Remove fermata");
            x->setFlat(true);
            // Copied for the lambda because the loop's hold is gone by the time of the click. The
            // removal takes effect in the store at once, without waiting for Set.
            const double beat = h.beat;
            QObject::connect(x, &QPushButton::clicked, this, [this, beat] {
                store_.removeHold(bar_, beat);
                rebuild();
            });
            row->addWidget(x);
            bodyBox_->addLayout(row);
        }
        auto* kinds = new QHBoxLayout;
        auto* fermata = new QPushButton("𝄐 fermata", body_);
        fermata->setToolTip("The beat sounds, then time sits on it");
        auto* caesura = new QPushButton("// caesura", body_);
        caesura->setToolTip("Railroad tracks: cutoff, silence, then this beat starts fresh");
        for (QPushButton* b : {fermata, caesura}) {
            b->setCheckable(true);
            b->setProperty("lit", true);
            kinds->addWidget(b);
        }
        fermata->setChecked(f_.holdKind == HoldKind::Fermata);
        caesura->setChecked(f_.holdKind == HoldKind::Caesura);
        QObject::connect(fermata, &QPushButton::clicked, this, [this] {
            f_.holdKind = HoldKind::Fermata;
            rebuild();
        });
        QObject::connect(caesura, &QPushButton::clicked, this, [this] {
            f_.holdKind = HoldKind::Caesura;
            rebuild();
        });
        kinds->addStretch();
        bodyBox_->addLayout(kinds);
        // At least 1, since an upper limit below the lower one would break the clamp in
        // wholeField. In 3/4 the beats offered are 1 to 3.
        const int beats =
            std::max(1, static_cast<int>(timeSignatureAtBar(store_.cue().timeSignatures, bar_).numerator));
        auto* row = new QHBoxLayout;
        auto* beat = wholeField(body_, f_.holdBeat, 1, beats, "Fermata beat");
        QObject::connect(beat, &QSpinBox::valueChanged, this, [this](int v) { f_.holdBeat = v; });
        auto* seconds = new QDoubleSpinBox(body_);
        seconds->setRange(0.5, 60);
        seconds->setSingleStep(0.5);
        seconds->setDecimals(1);
        seconds->setValue(f_.holdSeconds);
        seconds->setAccessibleName("Hold seconds");
        QObject::connect(seconds, &QDoubleSpinBox::valueChanged, this, [this](double v) { f_.holdSeconds = v; });
        row->addWidget(word(body_, "on beat"));
        row->addWidget(beat);
        row->addWidget(word(body_, "hold"));
        row->addWidget(seconds);
        row->addWidget(word(body_, "s"));
        row->addStretch();
        bodyBox_->addLayout(row);
        return;
    }
    auto* tempoRow = new QHBoxLayout;
    tempoRow->addWidget(word(body_, glyph));
    auto* tempo = wholeField(body_, f_.tempo, 20, 400, "Tempo");
    QObject::connect(tempo, &QSpinBox::valueChanged, this, [this](int v) { f_.tempo = v; });
    tempoRow->addWidget(tempo);
    if (f_.mode != BarEditorMode::Steady) {
        tempoRow->addWidget(word(body_, "→"));
        auto* target = wholeField(body_, f_.target, 20, 400, "Target tempo");
        QObject::connect(target, &QSpinBox::valueChanged, this, [this](int v) { f_.target = v; });
        tempoRow->addWidget(target);
        tempoRow->addWidget(word(body_, "by bar"));
        // Display numbering, one past the edited bar, so a ramp spans at least one bar. With the
        // bar shown as 8, from is 9 and a draft end of 5 appears as 9.
        const int from = store_.displayBar(bar_) + 1;
        auto* end = wholeField(body_, std::max<double>(f_.endBar, from), from, 100000, "End bar");
        // No valueChanged handler is connected yet, so the adjusted end is copied into the draft
        // by hand; otherwise Set would work from a bar other than the one shown.
        f_.endBar = end->value();
        QObject::connect(end, &QSpinBox::valueChanged, this, [this](int v) { f_.endBar = v; });
        tempoRow->addWidget(end);
    }
    tempoRow->addStretch();
    bodyBox_->addLayout(tempoRow);
    if (f_.mode != BarEditorMode::Steady)
        bodyBox_->addWidget(
            word(body_, f_.mode == BarEditorMode::Accel ? "reaching speed there" : "settling there", true));
    auto* meterRow = new QHBoxLayout;
    meterRow->addWidget(word(body_, "meter"));
    auto* num = wholeField(body_, f_.numerator, 1, 99, "Beats per bar");
    auto* den = wholeField(body_, f_.denominator, 1, 64, "Beat unit");
    QObject::connect(num, &QSpinBox::valueChanged, this, [this](int v) { f_.numerator = v; });
    QObject::connect(den, &QSpinBox::valueChanged, this, [this](int v) { f_.denominator = v; });
    meterRow->addWidget(num);
    meterRow->addWidget(word(body_, "/"));
    meterRow->addWidget(den);
    meterRow->addStretch();
    bodyBox_->addLayout(meterRow);
}

} // namespace velvane
