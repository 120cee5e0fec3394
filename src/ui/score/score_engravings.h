#pragma once
// The score view's engravings: the aligned one-system engraving of the composer's score and the page
// engraving (the composer's score, else the live timing skeleton). Each is made when its source changes:
// at once the first time, then 500 ms after the last change; the worker answers asynchronously and the
// drawing into images happens on a pool thread, so the window never waits. One worker serves both.

#include "ui/score/engraver_client.h"
#include "ui/score/svg_raster.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace velvane {

inline constexpr int ENGRAVE_DEBOUNCE_MS = 500;

// One engraving kept ready for painting.
struct EngravingState {
    std::optional<Engraving> engraving;
    std::vector<MeasureImage> measureImages; // aligned
    std::vector<QImage> pageImages;          // page
    std::map<int, std::size_t> measureOfBar; // the cue's bar -> index in engraving->measures
    bool busy = false;
    std::string error;  // the last failure, until the next success
    std::string source; // what the shown (or pending) engraving was made from
    bool everRequested = false;
    int requests = 0; // how many engravings were asked of the worker
};

class ScoreEngravings : public QObject {
  public:
    // `changed` is called on the window's thread whenever a state changes.
    ScoreEngravings(QObject* parent, std::function<void()> changed,
                    std::function<EngraverLaunch()> launch = defaultEngraverLaunch);
    ~ScoreEngravings() override;
    ScoreEngravings(const ScoreEngravings&) = delete;
    ScoreEngravings& operator=(const ScoreEngravings&) = delete;

    // Asks for an engraving of `source` (an empty source drops it). Nothing is done when it is what is
    // already shown or pending.
    void want(EngraveMode mode, const std::string& source, int pageWidth);
    [[nodiscard]] const EngravingState& state(EngraveMode mode) const;
    [[nodiscard]] EngraverClient* client() const { return client_.get(); }

  private:
    struct Slot {
        EngravingState state;
        std::string wanted;
        int width = 0;
        int generation = 0;
        QTimer* debounce = nullptr;
    };
    void engraveNow(EngraveMode mode);
    void received(EngraveMode mode, int generation, EngraveResult result);
    Slot& slot(EngraveMode mode) { return mode == EngraveMode::Page ? page_ : aligned_; }

    std::function<void()> changed_;
    std::function<EngraverLaunch()> launch_;
    std::unique_ptr<EngraverClient> client_;
    Slot aligned_;
    Slot page_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velvane
