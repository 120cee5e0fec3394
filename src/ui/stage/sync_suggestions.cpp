#include "ui/stage/sync_suggestions.h"

#include "media/picture_decoder.h"
#include "ui/frame_image.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace velvane {

std::optional<std::vector<SyncSuggestion>> suggestionsFromScan(const nlohmann::ordered_json& scan,
                                                               double videoStartSec) {
    if (!scan.is_object() || !scan.contains("cuts") || !scan["cuts"].is_array() || !scan.contains("frameRate"))
        return std::nullopt;
    const auto& rate = scan["frameRate"];
    const double num = rate.value("num", 0.0), den = rate.value("den", 0.0);
    if (!(num > 0) || !(den > 0)) return std::nullopt;
    std::vector<SyncSuggestion> out;
    for (const auto& cut : scan["cuts"]) {
        if (!cut.is_object() || !cut.contains("frame") || !cut["frame"].is_number_integer()) continue;
        SyncSuggestion s;
        s.frame = cut["frame"].get<std::int64_t>();
        s.playheadSec = videoStartSec + static_cast<double>(s.frame) * den / num;
        s.confidence = cut.value("confidence", 0.0);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<QImage> suggestionThumbs(const std::string& picturePath, const std::vector<std::int64_t>& frames) {
    std::vector<QImage> thumbs(frames.size());
    auto opened = PictureDecoder::open(picturePath);
    auto* decoder = std::get_if<std::unique_ptr<PictureDecoder>>(&opened);
    if (decoder == nullptr) return thumbs;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QImage image = frameImage((*decoder)->frameAt(frames[i]));
        if (!image.isNull()) thumbs[i] = image.scaledToWidth(160, Qt::SmoothTransformation);
    }
    return thumbs;
}

SuggestionList::SuggestionList(QWidget* parent, std::function<void(std::size_t)> add,
                               std::function<void(std::size_t)> seek)
    : QWidget(parent), add_(std::move(add)), seek_(std::move(seek)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(320);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    box_ = new QVBoxLayout(body);
    box_->setSpacing(6);
}

void SuggestionList::show(const std::vector<SyncSuggestion>& suggestions) {
    while (QLayoutItem* item = box_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    rows_ = 0;
    QWidget* body = box_->parentWidget();
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        const SyncSuggestion& s = suggestions[i];
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* thumb = new QPushButton(row);
        thumb->setFlat(true);
        thumb->setToolTip("Go there");
        thumb->setFixedSize(164, 94);
        if (!s.thumb.isNull()) {
            thumb->setIcon(QPixmap::fromImage(s.thumb));
            thumb->setIconSize(s.thumb.size().boundedTo(QSize(160, 90)));
        }
        QObject::connect(thumb, &QPushButton::clicked, this, [this, i] { seek_(i); });
        h->addWidget(thumb);
        auto* text = new QLabel(QString::fromStdString(s.timecode) +
                                    QString("\ncut · %1 % sure").arg(std::lround(s.confidence * 100)),
                                row);
        text->setFont(monoFont(9));
        h->addWidget(text, 1);
        auto* add = new QPushButton(s.added ? "✓ added" : "+ add", row);
        add->setEnabled(!s.added);
        add->setToolTip("Make this cut a sync point");
        QObject::connect(add, &QPushButton::clicked, this, [this, i] { add_(i); });
        h->addWidget(add);
        box_->addWidget(row);
        ++rows_;
    }
    if (suggestions.empty()) {
        auto* none = new QLabel("No hard cuts found in this picture.", body);
        none->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
        box_->addWidget(none);
    }
    box_->addStretch();
}

} // namespace velvane
