/*
 * Reads whole files under a size limit, writes files, and tells whether two paths mean the same
 * file. Reading uses the system calls directly, with one descriptor for both the checks and the
 * data. Writing hands ordinary files to the host's atomic write and streams into devices and pipes
 * itself. Read and write failures come back as text naming the path.
 */
#include "files.h"

#include "host/file_services.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace velvane::cli {

// The host's file services do the writing, so the CLI writes exactly as the application does; this
// names the path in every message, as a command line needs.

namespace {

// Rounds up, so a file one byte over a 256 MB limit is reported as 257 MB and not as 256.
std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); }

} // namespace

FileText readWholeFile(const std::string& path, SizeLimit limit) {
    const auto failed = [&](const std::string& why) {
        return FileText{std::nullopt, "cannot read " + path + ": " + why};
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return failed(std::strerror(err));
    }
    // Opening a folder read-only succeeds, so it has to be recognised here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed(std::strerror(EISDIR));
    }
    // Judged on the size the file declares, and again on what is read: a pipe or a growing file
    // declares nothing true.
    const auto tooLarge = [&](std::uint64_t size) {
        return failed(megabytes(size) + " MB is too large for a " + limit.what + " (at most " + megabytes(limit.bytes) +
                      " MB)");
    };
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit.bytes) {
        ::close(fd);
        return tooLarge(static_cast<std::uint64_t>(st.st_size));
    }
    std::string text;
    if (S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has lost nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failed(std::strerror(err));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Tested after each block, so the text exceeds the limit by at most one buffer, 65536
        // bytes.
        if (text.size() > limit.bytes) {
            ::close(fd);
            return tooLarge(text.size());
        }
    }
    ::close(fd);
    return {std::move(text), {}};
}

std::string writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    struct stat st {};
    // stat follows links, so a link to a device counts as the device. A path that does not exist
    // yet fails here and takes the atomic route below.
    if (::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // A device or pipe (/dev/null, /dev/stdout, a named pipe to a player) is written into, never replaced.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
        std::size_t done = 0;
        // write may accept only part of the data, as pipes often do, so done marks where the next
        // call continues.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int err = errno;
                ::close(fd);
                return "cannot write " + path + ": " + std::strerror(err);
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return {};
    }
    // A bare file name has no parent path, so its folder is the current one, ".".
    removeStaleTemporariesIn(std::filesystem::path(path).has_parent_path() ? std::filesystem::path(path).parent_path()
                                                                           : std::filesystem::path("."));
    const auto error = writeAtomic(path, bytes);
    return error ? "cannot write " + path + ": " + *error : std::string();
}

std::string writeFileAtomically(const std::string& path, const std::string& contents) {
    return writeFileAtomically(path, std::vector<std::uint8_t>(contents.begin(), contents.end()));
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // equivalent reports an error when a file is missing, as a new output usually is; the
    // comparison of paths below then decides.
    if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
    const auto normal = [](const std::string& p) {
        std::error_code e;
        const std::filesystem::path abs = std::filesystem::weakly_canonical(std::filesystem::absolute(p, e), e);
        // weakly_canonical resolves the part of the path that exists and normalises the rest.
        return e ? std::filesystem::path(p).lexically_normal() : abs;
    };
    return normal(a) == normal(b);
}

} // namespace velvane::cli
