#pragma once
// Shared by the updater's tests: user-install trees and their release tarballs (made by the system's
// tar, as a release is), signing with a key made for the test, and a fingerprint of a whole folder to
// prove an install left it byte for byte as it was.

#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velvane::test {

// A tree as a release ships it. Its bin/velvane is a small script that, when started, writes the tree's
// version into the file named by $VELVANE_TEST_STARTED: proof of which version a relaunch started.
inline void makeTree(const std::filesystem::path& root, const std::string& version) {
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share" / "velvane");
    writeText(root / "velvane-tree.json", R"({"app": "Velvane", "version": ")" + version + "\"}\n");
    writeText(root / "bin" / "velvane",
              "#!/bin/sh\n[ -n \"$VELVANE_TEST_STARTED\" ] && echo " + version + " > \"$VELVANE_TEST_STARTED\"\n");
    writeText(root / "bin" / "velvane-cli", "#!/bin/sh\necho Velvane " + version + "\n");
    writeText(root / "share" / "velvane" / "notes.txt", "release notes of " + version + "\n");
    for (const char* program : {"velvane", "velvane-cli"})
        std::filesystem::permissions(root / "bin" / program, std::filesystem::perms::owner_all |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::group_exec);
}

// `tar -czf` of the folder `tree`, which becomes the tarball's one top folder.
inline std::vector<std::uint8_t> makeTarball(const std::filesystem::path& tree) {
    const std::filesystem::path out = tree.parent_path() / (tree.filename().string() + ".tar.gz");
    const std::string cmd =
        "tar -czf '" + out.string() + "' -C '" + tree.parent_path().string() + "' '" + tree.filename().string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = readText(out);
    return {bytes.begin(), bytes.end()};
}

struct SigningKey {
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};

    static SigningKey make() {
        EXPECT_GE(sodium_init(), 0);
        SigningKey k;
        crypto_sign_keypair(k.publicKey.data(), k.secretKey.data());
        return k;
    }
    [[nodiscard]] std::array<std::uint8_t, crypto_sign_BYTES> sign(const std::vector<std::uint8_t>& bytes) const {
        std::array<std::uint8_t, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, bytes.data(), bytes.size(), secretKey.data());
        return sig;
    }
};

// Every entry under `root` (the root itself included) with its kind, permission bits and content: equal
// fingerprints mean nothing was added, removed, renamed, re-permissioned or rewritten.
inline std::map<std::string, std::string> fingerprint(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    auto describe = [](const std::filesystem::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string d = std::to_string(st.st_mode) + ":" + std::to_string(st.st_ino) + ":";
        if (S_ISREG(st.st_mode)) d += readText(p);
        if (S_ISLNK(st.st_mode)) d += std::filesystem::read_symlink(p).string();
        return d;
    };
    out["."] = describe(root);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out[std::filesystem::relative(e.path(), root).string()] = describe(e.path());
    return out;
}

// The names in a folder: an install may leave nothing behind beside the tree it refused to replace.
inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velvane::test
