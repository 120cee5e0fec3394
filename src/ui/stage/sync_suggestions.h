#pragma once
// "Suggest sync points": the picture's hard cuts, found by the host's cut scan, and the impacts in its sound,
// offered as candidates. They show faintly on the timeline and in a list with a thumbnail each; nothing
// becomes a sync point until the composer adds it.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace velvane {

enum class SuggestionKind { Cut, Sound };

struct SyncSuggestion {
    SuggestionKind kind = SuggestionKind::Cut;
    std::int64_t frame = 0; // in the picture file
    double playheadSec = 0; // where it falls on the cue
    double confidence = 0;  // 0..1, relative
    std::string timecode;   // as the composer reads it
    QImage thumb;           // the frame after the cut; null until decoded
    bool added = false;
};

// The scan's answer as candidates on the playhead axis (the picture starts at `videoStartSec`). None when
// the answer is not a scan.
[[nodiscard]] std::optional<std::vector<SyncSuggestion>> suggestionsFromScan(const nlohmann::ordered_json& scan,
                                                                             double videoStartSec);

// The onsets in the picture file's own sound, each on the frame that holds it (none when it has no sound).
// Run on a worker: it decodes the whole sound.
[[nodiscard]] std::vector<SyncSuggestion> soundSuggestions(const std::string& picturePath, double videoStartSec);
// Cuts and sounds together in time order.
[[nodiscard]] std::vector<SyncSuggestion> mergedSuggestions(std::vector<SyncSuggestion> cuts,
                                                            std::vector<SyncSuggestion> sounds);
// "2 cuts and 3 sound hits found: add the ones you want to hit", or the words for none.
[[nodiscard]] std::string suggestionsFoundText(const std::vector<SyncSuggestion>& suggestions);
// The label a candidate's sync point gets: "cut" or "sound hit".
[[nodiscard]] std::string suggestionLabel(SuggestionKind kind);

// Thumbnails of the given frames (160 px wide), from a decoder of their own: run on a worker.
[[nodiscard]] std::vector<QImage> suggestionThumbs(const std::string& picturePath,
                                                   const std::vector<std::int64_t>& frames);

// The list: a thumbnail, the timecode, the confidence and "+ add" on each row.
class SuggestionList : public QWidget {
  public:
    SuggestionList(QWidget* parent, std::function<void(std::size_t)> add, std::function<void(std::size_t)> seek);
    void show(const std::vector<SyncSuggestion>& suggestions);
    [[nodiscard]] int rows() const { return rows_; }

  private:
    std::function<void(std::size_t)> add_;
    std::function<void(std::size_t)> seek_;
    QVBoxLayout* box_ = nullptr;
    int rows_ = 0;
};

} // namespace velvane
