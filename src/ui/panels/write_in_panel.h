#pragma once
// The "Write in" tab: the transcription checklist. Every tempo and meter solved here that the composer's
// score does not have yet, phrased ready to type in; ticked off by hand, copied, or (while following the
// notation program) written into the open score by its plugin.

#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

class QVBoxLayout;

namespace velvane {

class CueStore;

struct WriteInServices {
    std::function<bool(const nlohmann::ordered_json&)> applyToMuseScore; // true when queued
    std::function<void()> watchMuseScore;
    std::function<void()> importFromMuseScore;
    std::function<bool(const std::string&)> copy; // unset: the system clipboard
};

class WriteInPanel : public QWidget {
  public:
    WriteInPanel(QWidget* parent, CueStore& store, WriteInServices services);
    ~WriteInPanel() override;

    // Ticked as typed in, and handed to the plugin: both by item key, for this run only.
    [[nodiscard]] const std::set<std::string>& done() const { return done_; }
    [[nodiscard]] const std::set<std::string>& sent() const { return sent_; }

  private:
    void refresh(bool force = false);
    void rebuild();
    void apply(const std::string& key);
    void copy(const std::string& text);

    CueStore& store_;
    WriteInServices services_;
    int storeToken_ = 0;
    std::set<std::string> done_;
    std::set<std::string> sent_;
    std::string shown_; // what the rows were built from: rebuilt only when it changes
    QWidget* body_ = nullptr;
    QVBoxLayout* box_ = nullptr;
};

} // namespace velvane
