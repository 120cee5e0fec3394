/*
 * Shows one of five faces in a stacked widget and floats the readout, the count-in and a "change
 * video" button above it. The builders create all faces once, in the constructor; from then on
 * showModel() is the single way in for state, choosing the face and updating the texts, buttons
 * and progress from a PictureAreaModel. Clicks leave through the PictureAreaActions callbacks and
 * change nothing here directly. The floating widgets belong to no layout, so place() positions
 * them by hand after each model change and resize.
 */
#include "ui/stage/picture_area.h"

#include "ui/stage/picture_view.h"
#include "ui/stage/stage_overlays.h"
#include "ui/theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace velvane {

namespace {

// An invalid colour, the default, keeps the colour the label would have anyway. The label ignores
// the mouse so that clicks on the labels inside a bigButton() reach the button beneath.
QLabel* text(QWidget* parent, const QString& s, double size = 10, bool bold = false, QColor colour = {}) {
    auto* l = new QLabel(s, parent);
    l->setWordWrap(true);
    l->setFont(uiFont(size, bold));
    l->setAlignment(Qt::AlignHCenter);
    if (colour.isValid()) l->setStyleSheet(QString("color: %1;").arg(cssColor(colour)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The parent is the connection's context, so the action can't run once the parent is gone. The
// emptiness check covers only the function passed in; the lambdas this file passes are never
// empty, so the PictureAreaActions members they call must be set.
QPushButton* button(QWidget* parent, const QString& s, bool primary, std::function<void()> action) {
    auto* b = new QPushButton(s, parent);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    if (primary) b->setProperty("primary", true);
    QObject::connect(b, &QPushButton::clicked, parent, [action = std::move(action)] {
        if (action) action();
    });
    return b;
}

// A column centred in its face, at most `width` wide.
QVBoxLayout* centredColumn(QWidget* face, int width) {
    // The side stretches have factor 0 and the column 1, so the column takes the width first and
    // the sides share only what is left beyond its maximum. The box starts with a stretch, and the
    // caller must add the closing one after its content to centre it vertically.
    auto* outer = new QHBoxLayout(face);
    auto* column = new QWidget(face);
    column->setMaximumWidth(width);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    auto* box = new QVBoxLayout(column);
    box->setSpacing(8);
    box->addStretch();
    return box;
}

// A large bordered button holding a heading and a note.
QPushButton* bigButton(QWidget* parent, const QString& heading, QLabel*& note, std::function<void()> action) {
    // The button's own text stays empty because its labels do the talking; visibleTexts() relies
    // on that to skip the button and list the labels instead.
    auto* b = button(parent, "", false, std::move(action));
    b->setMinimumHeight(90);
    b->setStyleSheet(QString("QPushButton { border: 1px dashed %1; border-radius: 10px; background: transparent; } "
                             "QPushButton:hover { border-color: %2; }")
                         .arg(cssColor(colours().line), cssColor(colours().accent)));
    auto* box = new QVBoxLayout(b);
    box->setContentsMargins(20, 14, 20, 14);
    box->addWidget(text(b, heading, 13, true));
    note = text(b, "", 9.5, false, colours().dimText);
    note->setTextFormat(Qt::RichText);
    box->addWidget(note);
    return b;
}

} // namespace

PictureArea::PictureArea(QWidget* parent, PictureAreaActions actions) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("pictureArea");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("#pictureArea { background: #000; border-radius: 6px; }"));
    stack_ = new QStackedWidget(this);
    view_ = new PictureView(stack_);
    // The pages must be added in the order of the PictureFace values, because showModel() uses the
    // face as the page index.
    stack_->addWidget(view_);
    stack_->addWidget(buildCodecNotice());
    stack_->addWidget(buildRelink());
    stack_->addWidget(buildWelcome());
    stack_->addWidget(buildLoadButton());
    changeVideo_ = button(this, "⤒ change video", false, [this] { actions_.choosePicture(); });
    changeVideo_->setToolTip("Load a different video");
    changeVideo_->setFont(uiFont(8.5));
    readout_ = new ReadoutBox(this);
    countIn_ = new CountInOverlay(this);
    // Has to come last, since it touches widgets made by all the builders and the overlays above.
    showModel(model_);
}

QWidget* PictureArea::buildCodecNotice() {
    auto* face = new QWidget(stack_);
    QVBoxLayout* box = centredColumn(face, 620);
    QWidget* col = box->parentWidget();
    box->addWidget(text(col, "This video's codec can't play here", 13, true));
    box->addWidget(text(col,
                        "Looks like a post-production format (ProRes, DNxHD, MXF, HEVC or similar). Browser-based "
                        "players — and most scoring rigs — need an H.264 QuickTime, the reference-movie standard "
                        "editors deliver for scoring.",
                        9.5, false, colours().dimText));
    // The button, progress bar, cancel button and note share this parent so that showModel() can
    // hide the whole offer at once.
    proxyOffer_ = new QWidget(col);
    auto* offer = new QVBoxLayout(proxyOffer_);
    offer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    proxyButton_ = button(proxyOffer_, "Make a playable proxy for me", true, [this] { actions_.makeProxy(); });
    proxyProgress_ = new QProgressBar(proxyOffer_);
    proxyProgress_->setRange(0, 1000);
    proxyProgress_->setTextVisible(false);
    proxyProgress_->setFixedHeight(10);
    proxyCancel_ = button(proxyOffer_, "Cancel", false, [this] { actions_.cancelTranscode(); });
    proxyCancel_->setToolTip("Stop making the proxy; your project stays as it was");
    row->addStretch();
    row->addWidget(proxyButton_);
    row->addWidget(proxyProgress_, 1);
    row->addWidget(proxyCancel_);
    row->addStretch();
    offer->addLayout(row);
    offer->addWidget(text(proxyOffer_, "Creates an H.264 copy beside your file. Your timecodes are preserved.", 9,
                          false, colours().dimText));
    box->addWidget(proxyOffer_);
    installHint_ = text(col, "", 9.5, false, colours().text);
    box->addWidget(installHint_);
    auto* choose = button(col, "Choose a different video", false, [this] { actions_.choosePicture(); });
    box->addWidget(choose, 0, Qt::AlignHCenter);
    box->addStretch();
    return face;
}

QWidget* PictureArea::buildRelink() {
    auto* face = new QWidget(stack_);
    QVBoxLayout* box = centredColumn(face, 620);
    // The note is kept as a member because it names the missing file, which showModel() fills in.
    relink_ = bigButton(box->parentWidget(), "Reconnect your video", relinkNote_, [this] { actions_.choosePicture(); });
    box->addWidget(relink_);
    box->addStretch();
    return face;
}

QWidget* PictureArea::buildWelcome() {
    auto* face = new QWidget(stack_);
    QVBoxLayout* box = centredColumn(face, 640);
    QWidget* col = box->parentWidget();
    box->addWidget(text(col, "Write your score. We'll make it land on picture.", 15, true));
    const Palette& pal = colours();
    const QStringList steps{
        QString("Load your cut <span style='color:%1'>(it stays on your machine)</span>").arg(cssColor(pal.dimText)),
        "Press M at each moment the music must sync with",
        "Pick the tempo and time signature you desire that lands them. Then write, in your notation software"};
    for (int i = 0; i < steps.size(); ++i) {
        auto* step = text(col, QString("<b style='color:%1'>%2</b>&nbsp;&nbsp;%3")
                                   .arg(cssColor(pal.brightAccent))
                                   .arg(i + 1)
                                   .arg(steps[i]));
        step->setTextFormat(Qt::RichText);
        box->addWidget(step);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button(col, "Load a video", true, [this] { actions_.choosePicture(); }));
    buttons->addWidget(button(col, "Explore an example cue", false, [this] { actions_.loadExample(); }));
    buttons->addStretch();
    box->addLayout(buttons);
    recentBox_ = new QWidget(col);
    recentList_ = new QVBoxLayout(recentBox_);
    recentList_->setContentsMargins(0, 4, 0, 4);
    recentList_->addWidget(text(recentBox_, "Pick up where you left off", 9, true, pal.dimText));
    box->addWidget(recentBox_);
    box->addWidget(text(col, "No video handy? Work from timecodes alone: type them under “Your sync points.”", 9, false,
                        pal.dimText));
    box->addStretch();
    return face;
}

QWidget* PictureArea::buildLoadButton() {
    auto* face = new QWidget(stack_);
    QVBoxLayout* box = centredColumn(face, 560);
    QLabel* note = nullptr;
    box->addWidget(bigButton(box->parentWidget(), "Load a video", note, [this] { actions_.choosePicture(); }));
    note->setText("Optional. Stays on your machine, never uploaded. Re-opens automatically with your saved project.");
    box->addStretch();
    return face;
}

// Rebuilds the list below its heading, which is item 0 and stays. Deleting a layout item doesn't
// delete its widget, so the old button is released separately, and deferred, so that a rebuild
// reached from its own click doesn't destroy it mid-signal.
void PictureArea::fillRecents() {
    while (recentList_->count() > 1) {
        const std::unique_ptr<QLayoutItem> item(recentList_->takeAt(1)); // the taker owns it
        if (item->widget()) item->widget()->deleteLater();
    }
    for (const RecentProject& r : model_.recents) {
        // The path is copied into the handler, so it stays valid when model_.recents is replaced.
        auto* b = button(recentBox_, QString::fromStdString(r.name), false,
                         [this, path = r.path] { actions_.openRecent(path); });
        b->setToolTip(QString::fromStdString(r.path));
        recentList_->addWidget(b, 0, Qt::AlignHCenter);
    }
    recentBox_->setVisible(!model_.recents.empty());
}

void PictureArea::showModel(const PictureAreaModel& model) {
    // Must be worked out before model_ is overwritten. The second test is also true whenever the
    // welcome page isn't the current one, so the list is rebuilt then; while it is on show with
    // the same recents, its buttons are left alone.
    const bool recentsChanged = model.recents != model_.recents || !recentBox_->isVisibleTo(this);
    model_ = model;
    stack_->setCurrentIndex(static_cast<int>(model.face));
    changeVideo_->setVisible(model.face == PictureFace::Picture && !model.sessionOn);
    readout_->setVisible(model.face != PictureFace::Welcome);
    // Codec notice.
    proxyOffer_->setVisible(model.ffmpegOk && (model.proxyPending || model.transcoding));
    proxyButton_->setText(model.transcoding ? "Transcoding…" : "Make a playable proxy for me");
    proxyButton_->setEnabled(!model.transcoding);
    proxyProgress_->setVisible(model.transcoding);
    proxyCancel_->setVisible(model.transcoding);
    if (model.transcodeProgress < 0)
        proxyProgress_->setRange(0, 0); // busy until the transcoder says how far it is
    else {
        // The busy state leaves the range at 0 to 0, so it must be restored before a value is set.
        // A progress of 0.425 becomes 425.
        proxyProgress_->setRange(0, 1000);
        proxyProgress_->setValue(static_cast<int>(model.transcodeProgress * 1000));
    }
#ifdef _WIN32
    const QString command = "winget install ffmpeg";
#else
    const QString command = "brew install ffmpeg";
#endif
    installHint_->setVisible(!model.ffmpegOk);
    installHint_->setText(QString("Install ffmpeg (free, one time) and Velvane converts these automatically. In a "
                                  "terminal: %1 then reopen this video. Or ask your editor for an H.264 QuickTime "
                                  "reference movie, the scoring-stage standard.")
                              .arg(command));
    // The label is rich text, so the file name is escaped: a name with "&" or "<" in it appears as
    // typed.
    relinkNote_->setText(QString("Your cue is all here: hits, tempo &amp; timing restored. We just couldn’t find "
                                 "<b>%1</b> where it was. Click to point us at it again.")
                             .arg(QString::fromStdString(model.videoBaseName).toHtmlEscaped()));
    if (recentsChanged) fillRecents();
    place();
}

// isVisibleTo(this) asks what would show if this widget were shown, so the result doesn't depend
// on the window being on screen. Labels come first, then buttons.
QStringList PictureArea::visibleTexts() const {
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>())
        if (l->isVisibleTo(this)) out << l->text();
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->isVisibleTo(this) && !b->text().isEmpty()) out << b->text();
    return out;
}

void PictureArea::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
    // The stack lays out its pages later: place the readout again once the picture has its new size.
    QTimer::singleShot(0, this, [this] { place(); });
}

// The stack fills this widget from its origin, so the view's picture rectangle serves as
// coordinates here. In an 800 by 600 area a 16:9 picture is 450 high and starts at y 75, which
// puts the readout at (8, 83); on other faces it sits at (8, 8).
void PictureArea::place() {
    stack_->setGeometry(rect());
    countIn_->setGeometry(rect());
    readout_->adjustSize();
    QPointF corner(8, 8);
    if (model_.face == PictureFace::Picture) corner = view_->pictureRect().topLeft() + QPointF(8, 8);
    readout_->move(corner.toPoint());
    readout_->raise();
    // The size must be settled before the move, which right-aligns by width: a 120 wide button in
    // an 800 wide area lands at x 672.
    changeVideo_->adjustSize();
    changeVideo_->move(width() - changeVideo_->width() - 8, 8);
    changeVideo_->raise();
    // The count-in spans the whole area, so it goes on top of the readout and button only while it
    // has a number.
    if (countIn_->number()) countIn_->raise();
}

} // namespace velvane
