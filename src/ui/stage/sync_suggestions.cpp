/*
 * Turns cut-scan JSON and the picture's sound into candidate sync points, merges them by frame,
 * words the result and lists it with thumbnails. Both sources place a candidate the same way: a
 * whole frame number in the picture file, then seconds on the cue as the video start plus frame *
 * den / num. Timecodes and thumbnails are not filled in by these two functions; the list shows
 * whatever the caller has put in the structs. The list reports clicks by index into the vector
 * last given to show(), so the caller must keep that order until it calls show() again.
 */
#include "ui/stage/sync_suggestions.h"

#include "audio/onset_detect.h"
#include "media/audio_mono.h"
#include "media/picture_decoder.h"
#include "ui/frame_image.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velvane {

std::optional<std::vector<SyncSuggestion>> suggestionsFromScan(const nlohmann::ordered_json& scan,
                                                               double videoStartSec) {
    if (!scan.is_object() || !scan.contains("cuts") || !scan["cuts"].is_array() || !scan.contains("frameRate"))
        return std::nullopt;
    const auto& rate = scan["frameRate"];
    const double num = rate.value("num", 0.0), den = rate.value("den", 0.0);
    // A missing num or den reads as 0 and ends here; num is the divisor below, so zero must not
    // get through.
    if (!(num > 0) || !(den > 0)) return std::nullopt;
    std::vector<SyncSuggestion> out;
    for (const auto& cut : scan["cuts"]) {
        // A malformed cut is dropped by itself and the rest of the scan is kept, so the result can
        // be shorter than the cuts array.
        if (!cut.is_object() || !cut.contains("frame") || !cut["frame"].is_number_integer()) continue;
        SyncSuggestion s;
        s.frame = cut["frame"].get<std::int64_t>();
        // The rate stays a fraction to keep NTSC rates exact: at 24000/1001, frame 240 falls 240 *
        // 1001 / 24000 = 10.01 s after the video start.
        s.playheadSec = videoStartSec + static_cast<double>(s.frame) * den / num;
        s.confidence = cut.value("confidence", 0.0);
        out.push_back(std::move(s));
    }
    return out;
}

// Opens the file twice: PictureDecoder supplies the frame rate, start time and frame count,
// decodeMonoSound the samples. A failure at either step gives an empty list, which the caller
// can't tell from a sound with no onsets.
std::vector<SyncSuggestion> soundSuggestions(const std::string& picturePath, double videoStartSec) {
    std::vector<SyncSuggestion> out;
    auto opened = PictureDecoder::open(picturePath);
    auto* decoder = std::get_if<std::unique_ptr<PictureDecoder>>(&opened);
    if (decoder == nullptr) return out;
    const PictureInfo& info = (*decoder)->info();
    if (info.frameRate.num <= 0 || info.frameRate.den <= 0) return out;
    auto decoded = decodeMonoSound(picturePath);
    if (!decoded) return out; // a picture without sound has no impacts to offer
    const MonoSound& sound = decoded.value->sound;
    if (sound.sampleRate <= 0) return out;
    // Samples counted from the picture's first frame: the sound track may start later or earlier.
    const std::int64_t offset = soundOffsetSamples(*decoded.value, info.startSeconds);
    for (const Onset& o : detectOnsets(sound.samples, sound.sampleRate)) {
        const std::int64_t sample = o.sample + offset;
        // Must come before the division below, which truncates toward zero and would put a
        // slightly negative sample on frame 0.
        if (sample < 0) continue; // before the first frame: on no frame
        SyncSuggestion s;
        s.kind = SuggestionKind::Sound;
        // The frame whose interval holds the onset, in exact integers.
        s.frame = sample * info.frameRate.num / (static_cast<std::int64_t>(sound.sampleRate) * info.frameRate.den);
        // The upper bound applies only when the decoder gives a positive frame count; otherwise
        // late onsets are kept.
        if (info.frameCount > 0 && s.frame >= info.frameCount) continue; // sound after the last frame
        // The time of the frame's start, not of the onset: at 48000 Hz and 24000/1001, sample
        // 480000 (10 s) lands in frame 239, which starts at 239 * 1001 / 24000 = 9.968 s.
        s.playheadSec = videoStartSec + static_cast<double>(s.frame) * info.frameRate.den / info.frameRate.num;
        s.confidence = o.confidence;
        out.push_back(std::move(s));
    }
    return out;
}

// Cuts go in first and the sort is stable, so on a shared frame the cut comes before the sound
// hit. Both stay in the list; duplicates are not folded together.
std::vector<SyncSuggestion> mergedSuggestions(std::vector<SyncSuggestion> cuts, std::vector<SyncSuggestion> sounds) {
    cuts.insert(cuts.end(), std::make_move_iterator(sounds.begin()), std::make_move_iterator(sounds.end()));
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const SyncSuggestion& a, const SyncSuggestion& b) { return a.frame < b.frame; });
    return cuts;
}

std::string suggestionsFoundText(const std::vector<SyncSuggestion>& suggestions) {
    const auto cuts = std::count_if(suggestions.begin(), suggestions.end(),
                                    [](const SyncSuggestion& s) { return s.kind == SuggestionKind::Cut; });
    const auto sounds = static_cast<long>(suggestions.size()) - cuts;
    if (cuts == 0 && sounds == 0) return "No hard cuts or sound hits found in this picture";
    std::string out;
    if (cuts > 0) out = std::to_string(cuts) + (cuts == 1 ? " cut" : " cuts");
    if (sounds > 0)
        out += (out.empty() ? "" : " and ") + std::to_string(sounds) + (sounds == 1 ? " sound hit" : " sound hits");
    return out + " found: add the ones you want to hit";
}

std::string suggestionLabel(SuggestionKind kind) { return kind == SuggestionKind::Cut ? "cut" : "sound hit"; }

// The result has one entry per requested frame in the same order, so index i matches frames[i]. An
// entry stays a null image when its frame can't be decoded, and all do when the file can't be
// opened.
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
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    auto* body = new QWidget;
    scroll->setWidget(body);
    box_ = new QVBoxLayout(body);
    box_->setSpacing(6);
}

// Rebuilds the list from nothing on each call. It hides QWidget::show(), so showing the widget
// itself needs the base name spelled out or setVisible(true).
void SuggestionList::show(const std::vector<SyncSuggestion>& suggestions) {
    while (QLayoutItem* item = box_->takeAt(0)) {
        // Deferred, because the rebuild may be running inside the click handler of a button in one
        // of these rows. The layout item is separate from its widget and takeAt passes it to us,
        // hence the delete.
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
            // Caps each side, so a 160 x 120 thumbnail gets a 160 x 90 icon area and is drawn
            // smaller inside it; the button keeps 2 px around that.
            thumb->setIconSize(s.thumb.size().boundedTo(QSize(160, 90)));
        }
        QObject::connect(thumb, &QPushButton::clicked, this, [this, i] { seek_(i); });
        h->addWidget(thumb);
        // Two lines: the timecode, then the kind and rounded confidence, so 0.854 reads "cut · 85
        // % sure".
        auto* text =
            new QLabel(QString::fromStdString(s.timecode) + QString("\n%1 · %2 % sure")
                                                                .arg(s.kind == SuggestionKind::Cut ? "cut" : "sound")
                                                                .arg(std::lround(s.confidence * 100)),
                       row);
        text->setFont(monoFont(9));
        h->addWidget(text, 1);
        auto* add = new QPushButton(s.added ? "✓ added" : "+ add", row);
        add->setEnabled(!s.added);
        add->setToolTip(s.kind == SuggestionKind::Cut ? "Make this cut a sync point" : "Make this sound a sync point");
        QObject::connect(add, &QPushButton::clicked, this, [this, i] { add_(i); });
        h->addWidget(add);
        box_->addWidget(row);
        ++rows_;
    }
    // This label is not counted in rows_, so rows() stays 0 for an empty list.
    if (suggestions.empty()) {
        auto* none = new QLabel("No hard cuts or sound hits found in this picture.", body);
        none->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
        box_->addWidget(none);
    }
    // Keeps a short list at the top. The stretch is a layout item without a widget, which is why
    // the clearing loop tests for null.
    box_->addStretch();
}

} // namespace velvane
