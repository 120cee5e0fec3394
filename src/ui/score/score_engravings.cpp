/*
 * Keeps an aligned and a page engraving ready for painting, each in its own slot. A changed source
 * goes to the worker at once or through the slot's timer, the answer is drawn into images on a
 * pool thread, and the result is posted back to the application's thread, where the state is
 * updated. A slot's generation number travels with the request through both steps, so an overtaken
 * result is dropped on arrival.
 */
#include "ui/score/score_engravings.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

namespace velvane {

ScoreEngravings::ScoreEngravings(QObject* parent, std::function<void()> changed, std::function<EngraverLaunch()> launch)
    : QObject(parent), changed_(std::move(changed)), launch_(std::move(launch)) {
    for (EngraveMode mode : {EngraveMode::Aligned, EngraveMode::Page}) {
        Slot& s = slot(mode);
        s.debounce = new QTimer(this);
        s.debounce->setSingleShot(true);
        s.debounce->setInterval(ENGRAVE_DEBOUNCE_MS);
        connect(s.debounce, &QTimer::timeout, this, [this, mode] { engraveNow(mode); });
    }
}

// A posted result checks this flag before it touches the object.
ScoreEngravings::~ScoreEngravings() { *alive_ = false; }

const EngravingState& ScoreEngravings::state(EngraveMode mode) const {
    return mode == EngraveMode::Page ? page_.state : aligned_.state;
}

void ScoreEngravings::want(EngraveMode mode, const std::string& source, int pageWidth) {
    Slot& s = slot(mode);
    // The aligned engraving ignores the page width, so resizing the page never makes it again.
    const int width = mode == EngraveMode::Page ? pageWidth : 0;
    // Compares with the last wish, not the last success, so a source that failed is not tried
    // again until it or the width changes.
    if (source == s.wanted && width == s.width) return;
    s.wanted = source;
    s.width = width;
    if (source.empty()) {
        s.debounce->stop();
        ++s.generation; // an answer still on its way is dropped
        // The reset also clears everRequested, so the next source is engraved at once, without the
        // delay.
        s.state = EngravingState{};
        if (changed_) changed_();
        return;
    }
    s.state.busy = true;
    if (!s.state.everRequested) {
        s.state.everRequested = true;
        engraveNow(mode);
    } else {
        s.debounce->start(); // restarts: 500 ms after the last change
    }
    if (changed_) changed_();
}

void ScoreEngravings::engraveNow(EngraveMode mode) {
    Slot& s = slot(mode);
    if (!client_) client_ = std::make_unique<EngraverClient>(this, launch_ ? launch_() : EngraverLaunch{});
    // Answers to earlier requests now carry an older number and are ignored.
    const int generation = ++s.generation;
    ++s.state.requests;
    s.state.busy = true;
    // Set when the request is sent, so during the delay it still names the previous source.
    s.state.source = s.wanted;
    client_->engrave(mode, s.wanted, s.width,
                     [this, mode, generation](EngraveResult r) { received(mode, generation, std::move(r)); });
}

void ScoreEngravings::received(EngraveMode mode, int generation, EngraveResult result) {
    Slot& s = slot(mode);
    if (generation != s.generation) return; // a newer engraving was asked for
    if (!result.ok()) {
        // While the timer runs a newer source is waiting, so the slot stays busy although this
        // answer has arrived.
        s.state.busy = s.debounce->isActive();
        s.state.error = result.error.empty() ? "the engraver failed" : result.error;
        s.state.engraving.reset();
        s.state.measureImages.clear();
        s.state.pageImages.clear();
        if (changed_) changed_();
        return;
    }
    // Drawn into images on a pool thread; the answer comes back through the application object, which
    // outlives this one, and is dropped when this one has gone.
    auto engraving = std::make_shared<Engraving>(std::move(*result.engraving));
    // The pool task may outlive this object, so it holds only a weak reference and works on the
    // shared engraving; the captured this is not used until the flag has been checked.
    std::weak_ptr<bool> alive = alive_;
    QThreadPool::globalInstance()->start([this, alive, engraving, mode, generation] {
        auto measures = std::make_shared<std::vector<MeasureImage>>();
        auto pages = std::make_shared<std::vector<QImage>>();
        if (mode == EngraveMode::Aligned)
            *measures = rasterMeasures(*engraving);
        else
            *pages = rasterPages(*engraving);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, engraving, measures, pages, mode, generation] {
                const auto lock = alive.lock();
                if (!lock || !*lock) return;
                Slot& s = slot(mode);
                // Checked a second time because another request may have been sent while the
                // images were being drawn.
                if (generation != s.generation) return;
                s.state.busy = s.debounce->isActive();
                s.state.error.clear();
                s.state.measureOfBar.clear();
                // Filled before the engraving is moved into the state, since the move empties the
                // measures read here.
                for (std::size_t i = 0; i < engraving->measures.size(); ++i)
                    s.state.measureOfBar.emplace(engraving->measures[i].cueBar, i);
                s.state.engraving = std::move(*engraving);
                s.state.measureImages = std::move(*measures);
                s.state.pageImages = std::move(*pages);
                if (changed_) changed_();
            },
            Qt::QueuedConnection);
    });
}

} // namespace velvane
