/*
 * Lets the user set where the picture starts in the cue, either as a count of pickup bars or as
 * the timecode of the reel's first frame. User input goes straight into the CueStore, and nothing
 * here keeps its own copy of the cue. The other direction is refresh(), which reads the cue back
 * and rewrites the fields, notes and button visibility. The constructor doesn't call it, so the
 * notes and the embedded button's label stay blank until the first refresh() or
 * setEmbeddedStart().
 */
#include "ui/stage/align_strip.h"

#include "model/cue_store.h"
#include "ui/layers.h"
#include "ui/stage/stage_rules.h"
#include "ui/theme.h"
#include "ui/timecode_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace velvane {

namespace {

QLabel* caption(QWidget* parent, const QString& s, bool dim = false) {
    auto* l = new QLabel(s, parent);
    l->setFont(uiFont(9));
    if (dim) l->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    return l;
}

} // namespace

AlignStrip::AlignStrip(QWidget* parent, CueStore& store) : QWidget(parent), store_(store) {
    // One row that wraps when the window is narrow, never wider than the stage.
    auto* row = new FlowLayout(this, 8);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(caption(this, "Pickup bars before picture"));
    pickup_ = new QSpinBox(this);
    pickup_->setRange(0, 999);
    pickup_->setFixedWidth(64);
    // The field counts bars before the picture while the store holds the bar the picture starts
    // on, counted from 1: 3 pickup bars are stored as start bar 4. The comparison skips a write
    // that would change nothing.
    connect(pickup_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v + 1 != store_.cue().videoStartBar) store_.setVideoStartBar(std::max(0, v) + 1);
    });
    row->addWidget(pickup_);
    pickupNote_ = caption(this, "", true);
    row->addWidget(pickupNote_);
    pictureAt_ = caption(this, "");
    pictureAt_->setFont(monoFont(9));
    row->addWidget(pictureAt_);
    none_ = new QPushButton("none", this);
    none_->setFocusPolicy(Qt::NoFocus);
    connect(none_, &QPushButton::clicked, this, [this] { store_.setVideoStartBar(1); });
    row->addWidget(none_);
    row->addWidget(caption(this, "Reel file starts at"));
    reel_ = new TimecodeInput(
        this, [this](const Timecode& tc) { store_.setVideoTC(tc); }, "Video file first-frame timecode", true);
    reel_->setFixedWidth(120);
    row->addWidget(reel_);
    reelNote_ = caption(this, "", true);
    row->addWidget(reelNote_);
    clear_ = new QPushButton("clear", this);
    clear_->setToolTip("Back to the musical bar anchor");
    clear_->setFocusPolicy(Qt::NoFocus);
    connect(clear_, &QPushButton::clicked, this, [this] { store_.setVideoTC(std::nullopt); });
    row->addWidget(clear_);
    embedded_ = new QPushButton(this);
    embedded_->setProperty("primary", true);
    embedded_->setFocusPolicy(Qt::NoFocus);
    embedded_->setToolTip("Use the start timecode written into the picture file");
    connect(embedded_, &QPushButton::clicked, this, [this] {
        if (embeddedStart_) store_.setVideoTC(*embeddedStart_);
    });
    row->addWidget(embedded_);
}

// Passing nullopt withdraws the offer, since the refresh then hides the button.
void AlignStrip::setEmbeddedStart(std::optional<Timecode> tc) {
    embeddedStart_ = tc;
    refresh();
}

void AlignStrip::refresh() {
    const Cue& cue = store_.cue();
    {
        // Without the blocker setValue() would fire the handler above and write to the store
        // during a read. A start bar of 1200 would be clamped to 999 in the field and stored back
        // as 1000.
        const QSignalBlocker quiet(pickup_);
        pickup_->setValue(std::max(0, cue.videoStartBar - 1));
    }
    pickupNote_->setText(QString::fromStdString(pickupNote(cue.videoStartBar)));
    pictureAt_->setText(
        QString("picture at %1")
            .arg(QString::fromStdString(formatTC(store_.tcAtSec(videoStartPlayhead(store_)), cue.rate))));
    // With no reel timecode set, the field shows the cue's own start, so its value alone doesn't
    // tell whether one is set; the clear button's visibility does.
    reel_->setValue(cue.videoTC.value_or(cue.startTC), cue.rate);
    if (cue.videoTC)
        reelNote_->setText(QString("editorial reel: this cue starts %1, picture aligned by timecode")
                               .arg(QString::fromStdString(formatTC(cue.startTC, cue.rate))));
    else
        reelNote_->setText("type the file's burn-in/slate TC. Cues can share one reel QuickTime");
    clear_->setVisible(cue.videoTC.has_value());
    // A reel timecode already in the cue wins over the file's own, so the offer returns only after
    // a clear.
    const bool offer = embeddedStart_ && !cue.videoTC;
    embedded_->setVisible(offer);
    if (offer)
        embedded_->setText(QString("Reel starts at %1, from the file")
                               .arg(QString::fromStdString(formatTC(*embeddedStart_, cue.rate))));
}

QString AlignStrip::noteText() const { return pickupNote_->text(); }

} // namespace velvane
