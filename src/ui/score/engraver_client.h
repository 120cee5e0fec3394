#pragma once
// The client of the engraving worker: a Node.js process started on first use and kept running, spoken
// to in JSON lines over its stdio. Everything is asynchronous: a request answers through its callback on
// the window's thread, and the window never waits. A worker that crashes or stays silent past the time-out
// is stopped and its requests fail with the reason; the next request starts a fresh one.

#include "ui/score/engraving.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class QProcess;
class QTimer;

namespace velvane {

// How the worker is started. An empty program means it cannot be: `missing` says why.
struct EngraverLaunch {
    QString program;
    QStringList arguments;
    QString missing;
};

// Node.js from the PATH with the worker from, in order: $VELVANE_ENGRAVER_DIR, the installed tree
// (../share/velvane/engraver beside the executable's folder), the source tree the program was built from.
[[nodiscard]] EngraverLaunch defaultEngraverLaunch();

inline constexpr int ENGRAVE_TIMEOUT_MS = 10000;

enum class EngraveMode { Aligned, Page };

class EngraverClient : public QObject {
  public:
    using Callback = std::function<void(EngraveResult)>;
    explicit EngraverClient(QObject* parent = nullptr, EngraverLaunch launch = defaultEngraverLaunch(),
                            int timeoutMs = ENGRAVE_TIMEOUT_MS);
    ~EngraverClient() override;
    EngraverClient(const EngraverClient&) = delete;
    EngraverClient& operator=(const EngraverClient&) = delete;

    // `width`: the page width in pixels (page mode). `done` is called once, later, on this thread.
    void engrave(EngraveMode mode, const std::string& xml, int width, Callback done);
    [[nodiscard]] bool busy() const { return inFlight_.has_value() || !queue_.empty(); }
    // How many worker processes have been started, for tests of the restart rule.
    [[nodiscard]] int starts() const { return starts_; }

  private:
    struct Job {
        int id = 0;
        std::string line;
        Callback done;
    };
    void start();
    void sendNext();
    void readAnswers();
    void failAll(const std::string& why);
    void stopProcess();

    EngraverLaunch launch_;
    int timeoutMs_;
    QProcess* process_ = nullptr;
    QTimer* timer_ = nullptr;
    bool ready_ = false;
    int nextId_ = 1;
    int starts_ = 0;
    QByteArray buffer_;
    std::deque<Job> queue_;
    std::optional<Job> inFlight_;
};

} // namespace velvane
