#pragma once
// The self-updater, started only when the user asks: fetches the manifest at the update service's
// "/updates/latest.json" over TLS, compares versions, downloads the package, verifies its Ed25519
// signature with the key built into the program, and installs it over a self-contained user install.
// Every step that can fail ends the run with an outcome saying which, and every failure leaves the
// installed tree as it was. Lives on the window's thread (its event loop drives the transfers); the
// signature check and the install run on a worker thread of its own.

#include "host/update_install.h"
#include "host/update_manifest.h"

#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QObject;
class QThreadPool;

namespace velvane {

inline constexpr const char* UPDATE_MANIFEST_PATH = "/updates/latest.json";

struct UpdaterConfig {
    std::string endpoint;             // "https://host[:port]"; empty when the build has no update service
    std::string publicKeyBase64;      // the Ed25519 key of the release signer: Base64 of 32 bytes
    std::string currentVersion;       // the running program's
    std::filesystem::path executable; // the running program: decides what may be replaced
    // A transfer that receives nothing for this long is abandoned.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    // A transfer not finished by `deadlineBase` plus its size limit at `slowestBytesPerSecond` is abandoned
    // too: a server dripping a byte now and then never stalls, yet never finishes.
    std::chrono::milliseconds deadlineBase{std::chrono::seconds(60)};
    std::uint64_t slowestBytesPerSecond = 16 * 1024;
    // Tests only: trust exactly these certificates instead of the system's authorities.
    std::optional<QList<QSslCertificate>> trustOnly;
};

enum class UpdateStatus {
    upToDate,          // the service offers this very version
    olderOffered,      // the service offers an older version: refused, nothing changed
    installed,         // installed over the user install; `program` starts it
    alreadyInstalled,  // an earlier run installed it; not started yet
    viaPackageManager, // a newer version exists; this copy belongs to the system's package manager
    notUpdatable,      // a newer version exists; this copy is no install (a build folder)
    notConfigured,     // this build has no update service or no valid key
    unreachable,       // no usable answer: network, TLS, HTTP status, a malformed manifest, a stall
    downloadFailed,    // the package did not arrive whole: cut short, stalled, larger than announced
    badSignature,      // the package is not what the release signer signed
    badPackage,        // signed, but not the release the manifest names, or it would not unpack
    installFailed,     // the file system refused the install
};

// The service and key this build was configured with, for the program at `executable`.
[[nodiscard]] UpdaterConfig builtInUpdaterConfig(const std::filesystem::path& executable);

struct UpdateOutcome {
    UpdateStatus status = UpdateStatus::unreachable;
    std::string version;           // the offered version, once known
    std::string detail;            // for the error log
    std::filesystem::path program; // installed / alreadyInstalled: what a relaunch starts
};

struct UpdateEvents {
    std::function<void(const std::string& version)> downloading; // a newer version will be fetched
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    std::function<void(const UpdateOutcome&)> done; // exactly once per run, never inside `run`
};

// Starts `program` (an installed tree's bin/velvane) on its own, detached from this process, with `args`.
// False when it could not be started.
[[nodiscard]] bool startInstalledProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// What the window needs of the updater; tests give it a stand-in.
class UpdateService {
  public:
    virtual ~UpdateService() = default;
    // Starts one run. Ignored (no events at all) while a run is going.
    virtual void run(UpdateEvents events) = 0;
    [[nodiscard]] virtual bool running() const = 0;
};

class Updater final : public UpdateService {
  public:
    explicit Updater(UpdaterConfig config);
    ~Updater() override; // abandons a transfer; waits for a signature check or install under way
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    void run(UpdateEvents events) override;
    [[nodiscard]] bool running() const override { return running_; }

  private:
    void fetchManifest();
    void onManifest(const std::string& body);
    void onPackage(std::string body);
    void finish(UpdateOutcome outcome);
    // Fetches `url`, keeping at most `limit` bytes; ends in exactly one of the two callbacks. A transfer
    // silent for the stall timeout, or past its deadline, is abandoned; an answer other than status 200
    // is abandoned as soon as its status arrives, and reported by that status.
    void fetch(const std::string& url, std::uint64_t limit, UpdateStatus failure,
               std::function<void(std::string body)> onBody);

    UpdaterConfig config_;
    std::unique_ptr<QThreadPool> worker_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<QObject> context_; // receives the transfers' signals and the worker's answer
    UpdateEvents events_;
    bool running_ = false;
    std::string manifestUrl_;
    std::optional<UpdateManifest> offer_;
    InstallPlace place_;
};

} // namespace velvane
