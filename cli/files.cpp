#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velvane::cli {
namespace {

// No project, score or list is anywhere near this; it keeps a mistaken path (a disk image, a video)
// from being pulled into memory.
constexpr off_t MAX_READ_BYTES = 512L * 1024 * 1024;

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

FileText readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, systemError("cannot open", path)};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {std::nullopt, "cannot read " + path + ": not a regular file"};
    }
    if (st.st_size > MAX_READ_BYTES) {
        ::close(fd);
        return {std::nullopt, "cannot read " + path + ": file is too large"};
    }
    std::string text;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string err = systemError("cannot read", path);
            ::close(fd);
            return {std::nullopt, err};
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {std::move(text), {}};
}

std::string writeFileAtomically(const std::string& path, const std::string& contents) {
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return systemError("cannot write", path);
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string err = systemError("cannot write", path);
            ::close(fd);
            ::unlink(tmp.c_str());
            return err;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string err = systemError("cannot write", path);
        ::unlink(tmp.c_str());
        return err;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string err = systemError("cannot write", path);
        ::unlink(tmp.c_str());
        return err;
    }
    return {};
}

} // namespace velvane::cli
