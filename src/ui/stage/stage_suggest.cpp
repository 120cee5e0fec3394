// Suggested sync points: the host's cut scan over the loaded picture, then on a worker the onsets in its
// sound and the thumbnails from a decoder of their own, the list in a panel over the window and faint markers on the
// timeline. A candidate becomes a sync point only when the composer adds it.

#include "host/host_reply.h"
#include "model/cue_store.h"
#include "ui/layers.h"
#include "ui/stage/stage.h"
#include "ui/theme.h"
#include "ui/timeline/scrub_timeline.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace velvane {

void Stage::buildSuggestionLayer() {
    suggestLayer_ = new BackdropLayer(services_.canvas, true, [this] { closeSuggestions(); });
    QFrame* panel = suggestLayer_->panel();
    panel->setFixedWidth(520);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(18, 16, 18, 16);
    box->setSpacing(8);
    auto* title = new QLabel("Suggested sync points", panel);
    title->setFont(uiFont(14, true));
    box->addWidget(title);
    auto* hint = new QLabel("Hard cuts in the picture and hits in its sound. They show faintly on the timeline; "
                            "add the ones you want to hit.",
                            panel);
    hint->setWordWrap(true);
    hint->setStyleSheet(QString("color: %1;").arg(cssColor(colours().dimText)));
    box->addWidget(hint);
    suggestList_ = new SuggestionList(
        panel, [this](std::size_t i) { addSuggestion(i); },
        [this](std::size_t i) {
            if (i >= suggestions_.size()) return;
            store_.setPlaying(false);
            store_.seek(suggestions_[i].playheadSec);
            store_.markScrub();
        });
    box->addWidget(suggestList_, 1);
    auto* done = new QPushButton("Done", panel);
    done->setFocusPolicy(Qt::NoFocus);
    QObject::connect(done, &QPushButton::clicked, panel, [this] { closeSuggestions(); });
    box->addWidget(done, 0, Qt::AlignRight);
}

void Stage::suggestSyncPoints() {
    if (!pictureLoaded() || !state_.loadedVideoPath) {
        store_.flash("Load a picture first: the suggestions are its cuts.");
        return;
    }
    if (state_.suggesting) return;
    state_.suggesting = true;
    refreshViews();
    store_.flash("Looking for the picture's cuts and the hits in its sound…");
    const std::uint64_t generation = pictureGeneration_;
    const std::string path = *state_.loadedVideoPath;
    hostCall("detect_cuts", {{"path", path}}, [this, generation, path](const HostReply& reply) {
        if (generation != pictureGeneration_) return; // another picture since
        auto found = reply.ok() ? suggestionsFromScan(reply.json, videoStartPlayhead(store_)) : std::nullopt;
        if (!found) {
            state_.suggesting = false;
            refreshViews();
            store_.flash("Couldn't scan this picture for cuts: " +
                         (reply.ok() ? std::string("no answer") : reply.error));
            return;
        }
        // The sound's onsets and the thumbnails on a worker, from decoders of their own: the picture on
        // screen is never disturbed.
        QPointer<Stage> self(this);
        const double videoStart = videoStartPlayhead(store_);
        QThreadPool::globalInstance()->start([self, generation, path, videoStart, cuts = std::move(*found)]() mutable {
            std::vector<SyncSuggestion> all = mergedSuggestions(std::move(cuts), soundSuggestions(path, videoStart));
            std::vector<std::int64_t> frames;
            for (const SyncSuggestion& s : all) frames.push_back(s.frame);
            std::vector<QImage> thumbs = suggestionThumbs(path, frames);
            for (std::size_t i = 0; i < thumbs.size() && i < all.size(); ++i) all[i].thumb = std::move(thumbs[i]);
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr) return;
            QMetaObject::invokeMethod(
                app,
                [self, generation, all = std::move(all)]() mutable {
                    if (!self || generation != self->pictureGeneration_) return;
                    for (SyncSuggestion& s : all)
                        s.timecode = formatTC(self->store_.tcAtSec(s.playheadSec), self->store_.cue().rate);
                    self->suggestions_ = std::move(all);
                    self->state_.suggesting = false;
                    self->showSuggestions();
                },
                Qt::QueuedConnection);
        });
    });
}

void Stage::showSuggestions() {
    std::vector<double> open;
    for (const SyncSuggestion& s : suggestions_)
        if (!s.added) open.push_back(s.playheadSec);
    timeline_->setSuggestions(std::move(open));
    store_.flash(suggestionsFoundText(suggestions_));
    if (suggestList_) suggestList_->show(suggestions_);
    if (suggestLayer_) suggestLayer_->openCentred(services_.scale ? services_.scale() : 1.0);
    refreshViews();
}

void Stage::addSuggestion(std::size_t index) {
    if (index >= suggestions_.size() || suggestions_[index].added) return;
    SyncSuggestion& s = suggestions_[index];
    store_.addHit(store_.tcAtSec(s.playheadSec), suggestionLabel(s.kind));
    s.added = true;
    std::vector<double> open;
    for (const SyncSuggestion& other : suggestions_)
        if (!other.added) open.push_back(other.playheadSec);
    timeline_->setSuggestions(std::move(open));
    if (suggestList_) suggestList_->show(suggestions_);
}

void Stage::closeSuggestions() {
    if (suggestLayer_) suggestLayer_->hide();
}

bool Stage::suggestionsOpen() const { return suggestLayer_ && suggestLayer_->isVisible(); }

} // namespace velvane
