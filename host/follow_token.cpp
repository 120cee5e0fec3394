#include "host/follow_token.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velvane {
namespace {

constexpr std::size_t TOKEN_BYTES = 32;

std::string randomHex() {
    if (sodium_init() < 0) std::abort(); // no secure random source: nothing safe can follow
    std::array<unsigned char, TOKEN_BYTES> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, TOKEN_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), TOKEN_BYTES * 2);
}

std::string failure(const std::filesystem::path& file, const std::string& detail) {
    return "couldn't write the follow token " + file.string() + ": " + detail;
}

} // namespace

FollowTokens makeFollowTokens() { return {randomHex(), randomHex()}; }

std::string followTokenFileText(const FollowTokens& tokens) { return tokens.request + "\n" + tokens.answer + "\n"; }

std::optional<std::string> writeFollowTokenFile(const std::filesystem::path& file, const FollowTokens& tokens) {
    const std::filesystem::path dir = file.parent_path();
    std::error_code ec;
    if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return failure(file, ec.message());
        ::chmod(dir.c_str(), 0700);
    }
    // A fresh file created with the owner's bits only, so the secret is never readable by others, not
    // even for a moment; renamed over the old one so a plugin never reads half of it.
    const std::filesystem::path tmp = file.string() + ".tmp-" + std::to_string(::getpid()) + "-0";
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failure(file, std::strerror(errno));
    const std::string text = followTokenFileText(tokens);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeErr = errno;
    // The creation mask cannot widen 0600, but a restrictive one could leave the owner unable to read.
    const bool owned = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!written || !owned || ::rename(tmp.c_str(), file.c_str()) != 0) {
        const int err = !written ? writeErr : errno;
        ::unlink(tmp.c_str());
        return failure(file, std::strerror(err));
    }
    return std::nullopt;
}

bool sameFollowToken(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size() || expected.empty()) return false;
    return sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

} // namespace velvane
