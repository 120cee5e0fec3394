#pragma once
// "Find the tempo": turns the selected stretch, or several selected sync points, into ranked tempo and
// meter suggestions, previews the one shown on the timeline, and applies it. Nothing selected, it says
// how to start.

#include "timing-core/region.h"
#include "timing-core/stretches.h"
#include "timing-core/suggest.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace velvane {

class CueStore;

enum class InspectorMode { Suggest, Manual };

class SegmentInspector : public QWidget {
  public:
    // `copy` puts text on the clipboard and answers whether it got there; unset: the system clipboard.
    SegmentInspector(QWidget* parent, CueStore& store, std::function<bool(const std::string&)> copy = {});
    ~SegmentInspector() override;

    [[nodiscard]] const std::vector<Suggestion>& suggestions() const { return suggestions_; }
    [[nodiscard]] const std::vector<RegionSuggestion>& regionFits() const { return regionFits_; }
    [[nodiscard]] int shownIndex() const { return idx_; }
    [[nodiscard]] int shownRegionIndex() const { return rIdx_; }
    [[nodiscard]] InspectorMode mode() const { return mode_; }

    void setMode(InspectorMode mode);
    void showSuggestion(int index);
    void showAnother();
    void useThis();
    void copyMarking();
    void setManual(int tempo, int numerator, int denominator);
    // The panel is put away: the timeline's preview goes with it.
    void leave();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void refresh();
    void rebuild();
    void updatePreview();
    void clearBody();
    void buildEmpty();
    void buildRegion();
    void buildStretch();
    void addCard(QVBoxLayout& v, int numerator, int denominator, double tempo, const std::optional<double>& endTempo);
    [[nodiscard]] std::string fromName() const;
    [[nodiscard]] std::string toName() const;
    void copy(const std::string& text);

    CueStore& store_;
    std::function<bool(const std::string&)> copy_;
    int storeToken_ = 0;
    QVBoxLayout* box_ = nullptr;
    QWidget* body_ = nullptr;

    std::optional<Segment> seg_;
    std::optional<int> lockedBar_;
    std::vector<Suggestion> suggestions_;
    std::optional<RegionTarget> region_;
    std::vector<RegionSuggestion> regionFits_;
    int idx_ = 0;
    int rIdx_ = 0;
    InspectorMode mode_ = InspectorMode::Suggest;
    int mTempo_ = 120;
    int mNum_ = 4;
    int mDen_ = 4;
    std::string segKey_;
    std::string regionKey_;
    std::string shown_;      // what the body was last built from
    std::string previewKey_; // what the timeline's preview was last set from
    bool rebuilding_ = false;
};

} // namespace velvane
