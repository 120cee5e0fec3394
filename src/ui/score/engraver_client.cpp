/*
 * Runs a worker script under Node.js as a child process and exchanges one JSON object per line
 * with it. engrave queues a request and starts the process if there is none; sendNext writes one
 * request at a time once the worker has said it is ready, and readAnswers matches the answer by
 * id, sends the next request and calls back. A timeout, a failed start or an exit stops the
 * process and fails the waiting requests through failAll. A later engrave then starts a new
 * process.
 */
#include "ui/score/engraver_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace velvane {

namespace {

// Tries the environment variable, then the installed folder, then the source folder if one was
// compiled in; the first holding worker.js wins, so a variable pointing elsewhere falls through to
// the next.
QString workerDir() {
    QStringList candidates;
    const QString fromEnv = qEnvironmentVariable("VELVANE_ENGRAVER_DIR");
    if (!fromEnv.isEmpty()) candidates << fromEnv;
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath()).filePath("../share/velvane/engraver");
#ifdef VELVANE_ENGRAVER_SOURCE_DIR
    candidates << QStringLiteral(VELVANE_ENGRAVER_SOURCE_DIR);
#endif
    for (const QString& dir : candidates)
        if (QFileInfo::exists(QDir(dir).filePath("worker.js"))) return QDir(dir).absolutePath();
    return {};
}

} // namespace

// An empty program marks a launch that cannot work; engrave tests for it and reports the text in
// missing.
EngraverLaunch defaultEngraverLaunch() {
    EngraverLaunch launch;
    const QString dir = workerDir();
    if (dir.isEmpty()) {
        launch.missing = "the engraver is not installed (its worker.js was not found)";
        return launch;
    }
    if (!QFileInfo::exists(QDir(dir).filePath("node_modules/verovio/package.json"))) {
        launch.missing = "the engraver's packages are missing: run scripts/install-engraver.sh";
        return launch;
    }
    QString node = qEnvironmentVariable("VELVANE_NODE");
    if (node.isEmpty()) node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) node = QStandardPaths::findExecutable("nodejs");
    if (node.isEmpty()) {
        launch.missing = "Node.js is not installed (the engraver runs on it)";
        return launch;
    }
    launch.program = node;
    launch.arguments = {QDir(dir).filePath("worker.js")};
    return launch;
}

EngraverClient::EngraverClient(QObject* parent, EngraverLaunch launch, int timeoutMs)
    : QObject(parent), launch_(std::move(launch)), timeoutMs_(timeoutMs) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        stopProcess();
        failAll("the engraver did not answer within " + std::to_string(timeoutMs_ / 1000.0).substr(0, 4) + " s");
    });
}

EngraverClient::~EngraverClient() {
    // Dropping the jobs first means their callbacks are not called during destruction.
    queue_.clear();
    inFlight_.reset();
    stopProcess();
}

void EngraverClient::engrave(EngraveMode mode, const std::string& xml, int width, Callback done) {
    const int id = nextId_++;
    const nlohmann::json request{
        {"id", id}, {"mode", mode == EngraveMode::Page ? "page" : "aligned"}, {"xml", xml}, {"width", width}};
    // A newline ends the request, so it must stay on one line; dump without indentation escapes
    // the line breaks inside the XML. The replace handler substitutes invalid UTF-8, which would
    // otherwise throw.
    queue_.push_back(
        {id, request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", std::move(done)});
    // Two requests made before the event loop runs are both answered by the first timer; the
    // second then finds the queue empty.
    if (launch_.program.isEmpty()) {
        // Answered later, like every other request, so callers see one behaviour.
        QTimer::singleShot(0, this, [this] { failAll(launch_.missing.toStdString()); });
        return;
    }
    if (!process_) start();
    sendNext();
}

void EngraverClient::start() {
    ++starts_;
    ready_ = false;
    buffer_.clear();
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProgram(launch_.program);
    process_->setArguments(launch_.arguments);
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] { readAnswers(); });
    connect(process_, &QProcess::readyReadStandardError, this, [this] {
        if (process_) process_->readAllStandardError(); // Verovio's warnings; the answers carry the errors
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // finished() is not emitted after a failed start, so this case has to clean up by itself.
        if (e != QProcess::FailedToStart) return; // a crash is reported by finished()
        stopProcess();
        failAll("the engraver could not be started (Node.js missing?)");
    });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        stopProcess();
        failAll(status == QProcess::CrashExit ? "the engraver crashed"
                                              : "the engraver stopped (exit code " + std::to_string(code) + ")");
    });
    process_->start();
    timer_->start(timeoutMs_); // covers the start-up too
}

void EngraverClient::sendNext() {
    if (!process_ || !ready_ || inFlight_ || queue_.empty()) return;
    inFlight_ = std::move(queue_.front());
    queue_.pop_front();
    process_->write(inFlight_->line.data(), static_cast<qint64>(inFlight_->line.size()));
    timer_->start(timeoutMs_);
}

void EngraverClient::readAnswers() {
    if (!process_) return;
    buffer_ += process_->readAllStandardOutput();
    qsizetype nl;
    // Output can arrive in arbitrary pieces; a line without its newline waits in buffer_ for the
    // next read.
    while (process_ && (nl = buffer_.indexOf('\n')) >= 0) {
        const std::string line = buffer_.left(nl).toStdString();
        buffer_.remove(0, nl + 1);
        if (!ready_) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j.is_object() && j.value("ready", false)) {
                ready_ = true;
                timer_->stop();
                sendNext();
            }
            continue;
        }
        if (!inFlight_) continue;
        const auto head = nlohmann::json::parse(line, nullptr, false);
        if (head.is_discarded() || !head.is_object() || head.value("id", -1) != inFlight_->id) continue;
        timer_->stop();
        Job job = std::move(*inFlight_);
        // The slot is cleared before sendNext, which refuses to write while it is taken, and
        // before the callback, which may call engrave again.
        inFlight_.reset();
        EngraveResult result = parseEngraveAnswer(line);
        sendNext();
        if (job.done) job.done(std::move(result));
    }
}

void EngraverClient::failAll(const std::string& why) {
    timer_->stop();
    // The jobs are moved out first, so a request added by a callback joins the fresh queue instead
    // of being failed with the old ones.
    std::vector<Job> jobs;
    if (inFlight_) jobs.push_back(std::move(*inFlight_));
    inFlight_.reset();
    for (Job& j : queue_) jobs.push_back(std::move(j));
    queue_.clear();
    for (Job& j : jobs)
        if (j.done) j.done({std::nullopt, why});
}

void EngraverClient::stopProcess() {
    if (!process_) return;
    QProcess* p = process_;
    // Cleared and disconnected before the kill, whose finished signal would otherwise re-enter
    // this function and fail the jobs as a crash.
    process_ = nullptr;
    ready_ = false;
    p->disconnect(this);
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(1000);
    }
    // deleteLater, since this can run inside one of the process's own signals.
    p->deleteLater();
}

} // namespace velvane
