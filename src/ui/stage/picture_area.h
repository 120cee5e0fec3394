#pragma once
// The picture area: the picture, or in its place the codec notice with the proxy offer, the relink
// prompt, the welcome screen or the load button; the readout and the count-in float over all of them.

#include "ui/documents.h"
#include "ui/stage/stage_rules.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velvane {

class CountInOverlay;
class PictureView;
class ReadoutBox;

struct PictureAreaActions {
    std::function<void()> choosePicture;
    std::function<void()> loadExample;
    std::function<void(const std::string&)> openRecent;
    std::function<void()> makeProxy;
    std::function<void()> cancelTranscode;
};

// Everything a face shows besides the picture itself.
struct PictureAreaModel {
    PictureFace face = PictureFace::LoadButton;
    std::string videoBaseName;
    bool ffmpegOk = false;
    bool proxyPending = false; // a source is waiting to be transcoded
    bool transcoding = false;
    double transcodeProgress = -1; // 0-1, or below 0 while unknown
    std::vector<RecentProject> recents;
    bool sessionOn = false;
};

class PictureArea : public QWidget {
  public:
    PictureArea(QWidget* parent, PictureAreaActions actions);

    void showModel(const PictureAreaModel& model);
    [[nodiscard]] PictureFace face() const { return model_.face; }
    [[nodiscard]] PictureView* view() const { return view_; }
    [[nodiscard]] ReadoutBox* readout() const { return readout_; }
    [[nodiscard]] CountInOverlay* countIn() const { return countIn_; }
    // Every text a face shows, for tests and the accessibility tree.
    [[nodiscard]] QStringList visibleTexts() const;

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    QWidget* buildCodecNotice();
    QWidget* buildRelink();
    QWidget* buildWelcome();
    QWidget* buildLoadButton();
    void fillRecents();
    void place();

    PictureAreaActions actions_;
    PictureAreaModel model_;
    QStackedWidget* stack_ = nullptr;
    PictureView* view_ = nullptr;
    QPushButton* changeVideo_ = nullptr;
    ReadoutBox* readout_ = nullptr;
    CountInOverlay* countIn_ = nullptr;
    // Codec notice.
    QWidget* proxyOffer_ = nullptr;
    QPushButton* proxyButton_ = nullptr;
    QProgressBar* proxyProgress_ = nullptr;
    QPushButton* proxyCancel_ = nullptr;
    QLabel* installHint_ = nullptr;
    // Relink.
    QPushButton* relink_ = nullptr;
    QLabel* relinkNote_ = nullptr;
    // Welcome.
    QWidget* recentBox_ = nullptr;
    QVBoxLayout* recentList_ = nullptr;
};

} // namespace velvane
