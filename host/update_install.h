#pragma once
// Where the running program was installed from, and replacing a self-contained user install by a new
// release.
//
// A user install is a folder of the user's own (anywhere under their home, say ~/.local/opt/velvane)
// holding bin/velvane, bin/velvane-cli, what they need, and the marker file "velvane-tree.json":
// {"app": "Velvane", "version": "0.2.13"}. A release package is a gzip tarball of such a tree (at its top,
// or inside one top folder).
//
// Installing never leaves a half-replaced tree: the package is unpacked into a hidden folder beside the
// install, checked, and only then exchanged with the install in one rename. The old tree is set aside
// beside it as "{name}.previous-{version}" and only removed once the new version has started. Copies
// that came from the system's package manager (or any other system folder) are never touched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velvane {

inline constexpr const char* USER_TREE_MARKER = "velvane-tree.json";

enum class InstallKind {
    userTree,      // a user install this program may replace
    systemPackage, // under a system folder (/usr, /opt, ...): the package manager's to update
    unmanaged,     // anything else, such as a build folder: nothing to replace
};

struct InstallPlace {
    InstallKind kind = InstallKind::unmanaged;
    std::filesystem::path root;             // the user install's folder (userTree only)
    std::optional<std::string> treeVersion; // what its marker says is installed now (userTree only)
};

// Judged from the running program's own path (the real file, links resolved).
[[nodiscard]] InstallPlace locateInstall(const std::filesystem::path& executable);

// The version a tree's marker names, when the folder is a Velvane tree at all.
[[nodiscard]] std::optional<std::string> treeVersionAt(const std::filesystem::path& root);

// The program a relaunch starts: the user install's window program.
[[nodiscard]] std::filesystem::path treeProgram(const std::filesystem::path& root);

enum class TreeInstallStatus {
    installed,
    badPackage, // would not unpack, or is not the release it should be
    failed,     // the file system refused (space, permissions); the install is as it was
};

struct [[nodiscard]] TreeInstall {
    TreeInstallStatus status = TreeInstallStatus::failed;
    std::string error;
    std::filesystem::path setAside; // where the replaced tree now lies (installed only)
};

// Installs an already verified package over the user install at `root`, which must hold `version`
// afterwards. Anything short of `installed` leaves `root` exactly as it was and removes what it unpacked.
TreeInstall installUserTree(std::span<const std::uint8_t> verifiedPackage, const std::filesystem::path& root,
                            std::string_view version);

// Once a new version has started from `root`: removes the trees earlier installs set aside beside it and
// anything an interrupted install left there. Failures are ignored; the next start tries again.
void removeSetAsideTrees(const std::filesystem::path& root);

} // namespace velvane
