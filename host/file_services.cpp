#include "host/file_services.h"

#include "host/utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace velvane {
namespace {

// Names temporary files. Process-wide by nature: two writes of one process must never share a
// temporary name, whichever part of the program asks; the process id keeps launches apart.
std::atomic<std::uint64_t> temporarySeq{0};

std::string errnoText(int err) { return std::strerror(err); }

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

std::optional<std::string> writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoText(errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// Writing, flushing and closing the temporary file; the rename is the caller's.
std::optional<std::string> writeTemporary(const fs::path& tmp, const std::vector<std::uint8_t>& bytes) {
    Fd file{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) return errnoText(errno);
    if (auto err = writeAll(file.fd, bytes.data(), bytes.size())) return err;
    if (::fsync(file.fd) != 0) return errnoText(errno);
    if (::close(file.release()) != 0) return errnoText(errno);
    return std::nullopt;
}

} // namespace

BytesRead readFileBytes(const fs::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return {std::nullopt, errnoText(errno)};
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return {std::nullopt, errnoText(errno)};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {std::nullopt, errnoText(errno)};
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return {std::move(bytes), {}};
}

TextRead readFileText(const fs::path& path) {
    BytesRead read = readFileBytes(path);
    if (!read.bytes) return {std::nullopt, std::move(read.error)};
    std::string text(read.bytes->begin(), read.bytes->end());
    if (!isValidUtf8(text)) return {std::nullopt, "stream did not contain valid UTF-8"};
    return {std::move(text), {}};
}

fs::path temporaryPathFor(const fs::path& target, std::uint64_t seq) {
    fs::path tmp = target;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(seq);
    return tmp;
}

std::optional<std::string> writeAtomic(const fs::path& requested, const std::vector<std::uint8_t>& bytes) {
    // The rename replaces whatever sits at the path. A symbolic link is followed so the link survives and
    // its target gets the content; anything but a regular file (a device such as /dev/null, a pipe, a
    // folder) is refused rather than replaced by a plain file.
    fs::path target = requested;
    struct stat st {};
    if (::lstat(requested.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(requested, ec);
        if (ec) return ec.message();
        target = resolved;
    }
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? errnoText(EISDIR) : std::string("not a regular file");
    const fs::path tmp = temporaryPathFor(target, temporarySeq.fetch_add(1));
    auto error = writeTemporary(tmp, bytes);
    if (!error && ::rename(tmp.c_str(), target.c_str()) != 0) error = errnoText(errno);
    if (error) {
        ::unlink(tmp.c_str()); // may not exist; nothing more to do either way
        return error;
    }
    // Make the rename itself durable too; the data is already safe, so a failure here is not reported.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Fd dirFd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dirFd.fd >= 0) ::fsync(dirFd.fd);
    return std::nullopt;
}

fs::path historyDirFor(const fs::path& project) {
    fs::path dir = project;
    dir.replace_extension("history");
    return dir;
}

void rotateBackups(const fs::path& project, std::int64_t unixSeconds) {
    std::error_code ec;
    if (!fs::exists(project, ec) || ec) return; // a first save: nothing to back up
    // The copies are written like the project itself (temporary, flushed, renamed): a save killed in the
    // middle of a rotation leaves the previous backup whole, never an empty or half-copied one.
    const BytesRead current = readFileBytes(project);
    // An empty file (a save cut short before this one learnt to write atomically) is no project: rotating
    // it would put nothing in place of the last good backup.
    if (!current.bytes || current.bytes->empty()) return;
    fs::path bak = project;
    bak += ".bak";
    (void)writeAtomic(bak, *current.bytes); // a failure here does not stop the rest

    const fs::path history = historyDirFor(project);
    fs::create_directories(history, ec);
    if (ec) return;
    if (writeAtomic(history / (std::to_string(unixSeconds) + ".velvane"), *current.bytes)) return;

    // Any entry counts, foreign ones too; equal-length timestamps make byte order the age order.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(history, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    // Removes files and empty folders only: a composer's own folder of notes is never deleted wholesale.
    for (std::size_t i = 0; entries.size() - i > HISTORY_KEEP; ++i) fs::remove(entries[i], ec);
}

namespace {

// The process id in a temporary's name "{target}.tmp-{pid}-{seq}" for the given target name, or nothing
// when the name is not one of this target's temporaries.
std::optional<pid_t> temporaryOwner(const std::string& name, const std::string& target) {
    const std::string prefix = target + ".tmp-";
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return std::nullopt;
    const auto digits = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(std::string_view(rest).substr(0, dash)) || !digits(std::string_view(rest).substr(dash + 1)) || dash > 9)
        return std::nullopt;
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

// A process that no longer exists; a live one, or one we may not signal, keeps its files.
bool processIsGone(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void removeDeadTemporaries(const fs::path& dir, const std::function<bool(const std::string&)>& ofTarget) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (ofTarget(it->path().filename().string())) stale.push_back(it->path());
    for (const auto& path : stale) fs::remove(path, ec);
}

} // namespace

void removeStaleTemporaries(const fs::path& project) {
    const std::string name = project.filename().string();
    if (name.empty()) return;
    const fs::path dir = project.has_parent_path() ? project.parent_path() : fs::path(".");
    const auto deadOf = [](const std::string& entry, const std::string& target) {
        const auto owner = temporaryOwner(entry, target);
        return owner && processIsGone(*owner);
    };
    removeDeadTemporaries(
        dir, [&](const std::string& entry) { return deadOf(entry, name) || deadOf(entry, name + ".bak"); });
    // History entries are "{seconds}.velvane"; their temporaries carry that name before ".tmp-".
    removeDeadTemporaries(historyDirFor(project), [&](const std::string& entry) {
        const std::size_t at = entry.find(".velvane.tmp-");
        return at != std::string::npos && deadOf(entry, entry.substr(0, at + 8));
    });
}

void removeStaleTemporariesIn(const fs::path& dir) {
    removeDeadTemporaries(dir, [](const std::string& entry) {
        const std::size_t at = entry.rfind(".tmp-");
        if (at == std::string::npos || at == 0) return false;
        const auto owner = temporaryOwner(entry, entry.substr(0, at));
        return owner && processIsGone(*owner);
    });
}

std::optional<std::string> writeProjectFile(const fs::path& project, const std::vector<std::uint8_t>& bytes,
                                            bool rotateBak, std::int64_t unixSeconds) {
    removeStaleTemporaries(project);
    if (rotateBak) rotateBackups(project, unixSeconds);
    return writeAtomic(project, bytes);
}

MtimeRead fileMtimeMs(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {std::nullopt, errnoText(errno)};
    const std::int64_t secs = st.st_mtim.tv_sec;
    const std::int64_t nanos = st.st_mtim.tv_nsec;
    if (secs < 0) return {std::nullopt, "the modification time is earlier than the Unix epoch"};
    return {secs * 1000 + nanos / 1'000'000, {}};
}

std::optional<std::string> appendErrorLog(const fs::path& dataDir, const std::string& line, std::int64_t unixSeconds) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) return ec.message();
    const fs::path log = dataDir / ERROR_LOG_NAME;
    Fd file{::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)};
    if (file.fd < 0) return errnoText(errno);
    const std::string entry = "[" + std::to_string(unixSeconds) + "] " + line + "\n";
    return writeAll(file.fd, reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size());
}

std::string readErrorLog(const fs::path& dataDir) {
    TextRead read = readFileText(dataDir / ERROR_LOG_NAME);
    return read.text ? std::move(*read.text) : std::string();
}

std::int64_t unixSecondsNow() {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

} // namespace velvane
