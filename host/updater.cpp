/*
 * Drives one update run at a time as a chain of callbacks on the window's thread. `run` checks the
 * configuration and fetches the manifest; `onManifest` compares versions, judges the install place
 * and fetches the package; `onPackage` checks its length and hands it to the worker, which
 * verifies, installs and posts the outcome back. `offer_`, `place_` and `manifestUrl_` carry
 * results between steps and are touched on the window's thread alone. Outcomes leave through
 * `finish`, which frees the updater for another run.
 */
#include "host/updater.h"

#include "host/update_signature.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace velvane {
namespace {

// An https address with a host and nothing after it but an optional "/".
bool isServiceAddress(const QUrl& url) {
    // `run` resolves the rooted manifest path against this address, which would drop a path such
    // as "/app", so an address with one is refused.
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty() &&
           (url.path().isEmpty() || url.path() == "/") && !url.hasQuery() && !url.hasFragment();
}

// Cuts to tenths without rounding: 30000 ms gives "30 s", 1250 ms gives 12 tenths and so "1.2 s".
std::string seconds(std::chrono::milliseconds ms) {
    const auto tenths = ms.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// Runs on the worker thread: the download is trusted only once the release signer's signature of exactly
// these bytes checks out; then it is installed.
UpdateOutcome verifyAndInstall(const std::string& bytes, const UpdateManifest& offer, const UpdatePublicKey& key,
                               const std::filesystem::path& root) {
    UpdateOutcome out;
    out.version = offer.version;
    const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!verifyPackageSignature(package, offer.signature, key)) {
        out.status = UpdateStatus::badSignature;
        out.detail = "the package's signature does not match the release signer's key";
        return out;
    }
    const TreeInstall installed = installUserTree(package, root, offer.version);
    switch (installed.status) {
    case TreeInstallStatus::installed:
        out.status = UpdateStatus::installed;
        out.program = treeProgram(root);
        out.detail = "previous version kept at " + installed.setAside.string();
        break;
    case TreeInstallStatus::badPackage:
        out.status = UpdateStatus::badPackage;
        out.detail = installed.error;
        break;
    case TreeInstallStatus::failed:
        out.status = UpdateStatus::installFailed;
        out.detail = installed.error;
        break;
    }
    return out;
}

} // namespace

Updater::Updater(UpdaterConfig config)
    : config_(std::move(config)), worker_(std::make_unique<QThreadPool>()),
      network_(std::make_unique<QNetworkAccessManager>()), context_(std::make_unique<QObject>()) {
    worker_->setMaxThreadCount(1);
}

Updater::~Updater() {
    // The worker's answer is posted to the context: wait for it first, then drop the context so neither
    // that answer nor a transfer's last signal reaches a half-destroyed updater.
    worker_->waitForDone();
    context_.reset();
    network_.reset();
}

void Updater::run(UpdateEvents events) {
    if (running_) return;
    running_ = true;
    events_ = std::move(events);
    // An offer left from an earlier run would put its version into the outcome of a failed
    // manifest fetch.
    offer_.reset();
    place_ = {};
    const QUrl endpoint(QString::fromStdString(config_.endpoint));
    // Checked up front because `onManifest` and `onPackage` dereference the parsed version and key
    // without a test.
    if (config_.endpoint.empty() || !isServiceAddress(endpoint) || !parseUpdatePublicKey(config_.publicKeyBase64) ||
        !parseReleaseVersion(config_.currentVersion)) {
        const std::string why = config_.endpoint.empty() ? "this build has no update service"
                                                         : "this build's update service or key is malformed";
        // Queued, so `done` is called from the event loop and not inside `run`. With the context
        // as receiver, the call is dropped if the updater is destroyed first.
        QMetaObject::invokeMethod(
            context_.get(),
            [this, why] {
                finish({UpdateStatus::notConfigured, {}, why, {}});
            },
            Qt::QueuedConnection);
        return;
    }
    manifestUrl_ = endpoint.resolved(QUrl(UPDATE_MANIFEST_PATH)).toString().toStdString();
    fetch(manifestUrl_, MAX_MANIFEST_BYTES, UpdateStatus::unreachable, [this](std::string body) { onManifest(body); });
}

void Updater::fetch(const std::string& url, std::uint64_t limit, UpdateStatus failure,
                    std::function<void(std::string)> onBody) {
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    // Redirects may move the transfer but never off TLS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    if (config_.trustOnly) tls.setCaCertificates(*config_.trustOnly);
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network_->get(request);

    struct State {
        std::string body;
        bool stalled = false;
        bool overdue = false;
        bool tooLarge = false;
    };
    auto state = std::make_shared<State>();
    // A child of the reply, as is `deadline`, so neither timer outlives the reply it aborts.
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(config_.stallTimeout);
    QObject::connect(stall, &QTimer::timeout, reply, [reply, state] {
        // Set before aborting: `abort` emits `finished`, whose handler reads the flag to name the
        // reason.
        state->stalled = true;
        reply->abort();
    });
    // With the default settings the manifest's 65536 bytes at 16384 per second add 4 s to the 60 s
    // base; a 48213760-byte package gets 2942 + 60 = 3002 s. The floor of 1 avoids dividing by
    // zero.
    const auto allowed = config_.deadlineBase +
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::seconds(limit / std::max<std::uint64_t>(1, config_.slowestBytesPerSecond)));
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setInterval(allowed);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->overdue = true;
        reply->abort();
    });
    const auto statusOf = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    // Keeps what arrived, unless it would pass the limit: then the transfer is abandoned. The body of an
    // answer other than 200 (a 404 page) is never kept: its status is what the failure says.
    const auto take = [reply, state, limit, statusOf] {
        if (const int status = statusOf(); status != 0 && status != 200) return false;
        const QByteArray chunk = reply->readAll();
        // A chunk that would pass the limit is dropped whole, not trimmed, so `body` never exceeds
        // it. Once `tooLarge` is set, later chunks are refused too.
        if (state->tooLarge || state->body.size() + static_cast<std::uint64_t>(chunk.size()) > limit) {
            state->tooLarge = true;
            return false;
        }
        state->body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        return true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context_.get(), [reply, stall, take] {
        // Restarted by each arrival, so the interval measures silence; `deadline` bounds the total
        // time.
        stall->start();
        if (!take()) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, context_.get(),
                     [this, limit, failure](qint64 received, qint64 total) {
                         // The manifest fetch passes `unreachable` and so reports no progress. Qt
                         // gives -1 for an unknown total; the limit, here the announced size,
                         // takes its place.
                         if (failure == UpdateStatus::downloadFailed && events_.progress)
                             events_.progress(static_cast<std::uint64_t>(received),
                                              total > 0 ? static_cast<std::uint64_t>(total) : limit);
                     });
    QObject::connect(reply, &QNetworkReply::finished, context_.get(),
                     [this, reply, state, stall, deadline, allowed, failure, url, take, onBody = std::move(onBody)] {
                         stall->stop();
                         deadline->stop();
                         // Deferred because the reply is still emitting the signal being handled.
                         reply->deleteLater();
                         // Picks up bytes left unread after the last readyRead. The result can be
                         // ignored: an overrun sets `tooLarge`, which is tested below.
                         if (reply->error() == QNetworkReply::NoError) (void)take();
                         const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         std::string why;
                         // The order matters: an abort from here also leaves the reply with a
                         // cancelled-operation error, so the specific causes are tested before its
                         // own error text.
                         if (state->stalled)
                             why = "no data for " + seconds(config_.stallTimeout);
                         else if (state->overdue)
                             why = "not finished within " + seconds(allowed);
                         else if (status != 0 && status != 200)
                             why = "HTTP status " + std::to_string(status);
                         else if (state->tooLarge)
                             why = "larger than expected";
                         else if (reply->error() != QNetworkReply::NoError)
                             why = reply->errorString().toStdString();
                         if (!why.empty()) {
                             // `offer_` is still empty while the manifest is fetched, so that
                             // failure carries no version.
                             finish({failure, offer_ ? offer_->version : std::string(), url + ": " + why, {}});
                             return;
                         }
                         onBody(std::move(state->body));
                     });
    stall->start();
    deadline->start();
}

void Updater::onManifest(const std::string& body) {
    ManifestRead read = parseUpdateManifest(body);
    if (!read.manifest) {
        finish({UpdateStatus::unreachable, {}, manifestUrl_ + ": " + read.error, {}});
        return;
    }
    offer_ = std::move(read.manifest);
    const std::string& version = offer_->version;
    const ReleaseVersion current = *parseReleaseVersion(config_.currentVersion);
    const auto order = compareVersions(offer_->parsedVersion, current);
    // Version order is settled before the install is looked at, so a packaged copy that is current
    // reports `upToDate`, not `viaPackageManager`.
    if (order == std::strong_ordering::less) {
        finish({UpdateStatus::olderOffered,
                version,
                "the update service offers " + version + ", older than this " + config_.currentVersion,
                {}});
        return;
    }
    if (order == std::strong_ordering::equal) {
        finish({UpdateStatus::upToDate, version, {}, {}});
        return;
    }
    place_ = locateInstall(config_.executable);
    if (place_.kind == InstallKind::systemPackage) {
        finish({UpdateStatus::viaPackageManager, version, "running from " + config_.executable.string(), {}});
        return;
    }
    if (place_.kind == InstallKind::unmanaged) {
        finish({UpdateStatus::notUpdatable, version, "running from " + config_.executable.string(), {}});
        return;
    }
    // "Later" after an earlier install: the newer tree is in place, only not started yet.
    if (const auto installed = parseReleaseVersion(place_.treeVersion.value_or("")))
        if (compareVersions(*installed, offer_->parsedVersion) != std::strong_ordering::less &&
            compareVersions(*installed, current) == std::strong_ordering::greater) {
            // Running 0.2.13 with 0.2.14 in the tree and 0.2.14 offered ends here; with 0.2.15
            // offered the download goes ahead. A missing or malformed marker version also leads on
            // to the download.
            finish({UpdateStatus::alreadyInstalled, *place_.treeVersion, {}, treeProgram(place_.root)});
            return;
        }
    // A relative "velvane-0.2.14.tar.gz" becomes "/updates/velvane-0.2.14.tar.gz" on the
    // manifest's host; an absolute address replaces the manifest's whole, scheme included, hence
    // the test below.
    const QUrl package =
        QUrl(QString::fromStdString(manifestUrl_)).resolved(QUrl(QString::fromStdString(offer_->package)));
    if (!package.isValid() || package.scheme() != "https") {
        finish({UpdateStatus::unreachable, version, "the package address is not https: " + offer_->package, {}});
        return;
    }
    if (events_.downloading) events_.downloading(version);
    // The announced size is the limit, so a longer package already fails in `fetch` and
    // `onPackage` is left to catch a shortfall.
    fetch(package.toString().toStdString(), offer_->sizeBytes, UpdateStatus::downloadFailed,
          [this](std::string body) { onPackage(std::move(body)); });
}

void Updater::onPackage(std::string body) {
    if (body.size() != offer_->sizeBytes) {
        finish({UpdateStatus::downloadFailed,
                offer_->version,
                "the package was cut short: " + std::to_string(body.size()) + " of " +
                    std::to_string(offer_->sizeBytes) + " bytes",
                {}});
        return;
    }
    // The worker gets its own copies and reads no updater fields; `this` is used again in the
    // posted call, back on the window's thread. The raw context pointer holds because the
    // destructor waits for the worker before dropping the context.
    worker_->start([this, bytes = std::move(body), offer = *offer_,
                    key = *parseUpdatePublicKey(config_.publicKeyBase64), root = place_.root,
                    context = context_.get()] {
        UpdateOutcome out = verifyAndInstall(bytes, offer, key, root);
        QMetaObject::invokeMethod(
            context, [this, out = std::move(out)] { finish(out); }, Qt::QueuedConnection);
    });
}

bool startInstalledProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    // Passed as a list, an argument with spaces stays one argument.
    return QProcess::startDetached(QString::fromStdString(program.string()), list);
}

// `running_` is cleared and the events are moved out before `done` is called, so `done` may start
// a new run without its events being overwritten.
void Updater::finish(UpdateOutcome outcome) {
    running_ = false;
    UpdateEvents events = std::move(events_);
    events_ = {};
    if (events.done) events.done(outcome);
}

} // namespace velvane
