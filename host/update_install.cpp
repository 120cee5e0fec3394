#include "host/update_install.h"

#include "host/file_services.h"
#include "host/update_version.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace velvane {
namespace {

// Folders whose contents belong to the system's package manager (or an administrator), never to us.
constexpr std::array<std::string_view, 6> SYSTEM_PREFIXES{"/usr/", "/opt/", "/snap/", "/app/", "/bin/", "/sbin/"};

bool underSystemFolder(const fs::path& path) {
    const std::string text = path.string();
    for (std::string_view prefix : SYSTEM_PREFIXES)
        if (text.starts_with(prefix)) return true;
    return false;
}

std::string randomSuffix() {
    std::random_device rd;
    return std::to_string(::getpid()) + "-" + std::to_string(rd());
}

// The hidden working folder of one install, beside the user install so every rename stays on its file
// system: ".{name}.update-{pid}-{random}".
std::string stagingPrefix(const fs::path& root) { return "." + root.filename().string() + ".update-"; }
std::string setAsidePrefix(const fs::path& root) { return root.filename().string() + ".previous-"; }

struct Unpacked {
    bool ok = false;
    std::string error;
};

// Unpacks with the system's tar: ownership is not restored (the user owns what they install), and what
// tar says about a failure is kept for the message.
Unpacked untar(const fs::path& archive, const fs::path& into, const fs::path& log) {
    const std::vector<std::string> args{"tar", "--no-same-owner", "-xzf", archive.string(), "-C", into.string()};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return {false, std::string("couldn't run tar: ") + std::strerror(err)};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {false, std::string("tar: ") + std::strerror(errno)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    const TextRead said = readFileText(log);
    std::string first = said.text ? said.text->substr(0, said.text->find('\n')) : std::string();
    return {false, "the package would not unpack" + (first.empty() ? std::string() : ": " + first)};
}

// The tree inside what was unpacked: at the top, or in its one top folder.
std::optional<fs::path> findTree(const fs::path& unpacked) {
    std::error_code ec;
    if (fs::is_regular_file(unpacked / USER_TREE_MARKER, ec)) return unpacked;
    std::optional<fs::path> only;
    for (const auto& entry : fs::directory_iterator(unpacked, ec)) {
        if (only || !entry.is_directory(ec) || entry.is_symlink(ec)) return std::nullopt;
        only = entry.path();
    }
    if (only && fs::is_regular_file(*only / USER_TREE_MARKER, ec)) return only;
    return std::nullopt;
}

// The first symbolic link in the tree whose target lies outside it (absolute, or climbing out with
// ".."), as "{link} -> {target}"; such a link would let a signed package reach files the install does
// not own. Each link is judged by its own text, so a chain of links is judged link by link.
std::optional<std::string> linkLeavingTree(const fs::path& tree) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path target = fs::read_symlink(it->path(), ec);
        const fs::path inside = it->path().lexically_relative(tree);
        if (ec) return inside.string();
        const fs::path reached = (it->path().parent_path() / target).lexically_normal().lexically_relative(tree);
        const bool outside = target.is_absolute() || target.empty() || reached.empty() || *reached.begin() == "..";
        if (outside) return inside.string() + " -> " + target.string();
    }
    if (ec) return "(unreadable: " + ec.message() + ")";
    return std::nullopt;
}

bool sameVersion(std::string_view a, std::string_view b) {
    const auto x = parseReleaseVersion(a);
    const auto y = parseReleaseVersion(b);
    return x && y && compareVersions(*x, *y) == std::strong_ordering::equal;
}

// The first free "{name}.previous-{version}" (with a counter when an older set-aside copy of the same
// version is still there).
fs::path setAsidePath(const fs::path& root, const std::string& oldVersion) {
    const fs::path base = root.parent_path() / (setAsidePrefix(root) + oldVersion);
    fs::path candidate = base;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
        candidate = fs::path(base.string() + "-" + std::to_string(n));
    return candidate;
}

struct Swap {
    std::optional<std::string> error;
    fs::path oldTree; // where the replaced tree lies afterwards
};

// Puts `fresh` where `root` is and `root`'s tree at `setAside`. One atomic exchange where the file
// system offers it; otherwise two renames, undone when the second fails.
Swap swapTrees(const fs::path& fresh, const fs::path& root, const fs::path& setAside) {
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) == 0) {
        // `fresh` now names the old tree. Should this rename fail, the old tree stays where it is, inside
        // the working folder, which the next start clears like any other leftover.
        if (::rename(fresh.c_str(), setAside.c_str()) != 0) return {std::nullopt, fresh};
        return {std::nullopt, setAside};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return {std::strerror(errno), {}};
    if (::rename(root.c_str(), setAside.c_str()) != 0) return {std::strerror(errno), {}};
    if (::rename(fresh.c_str(), root.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        (void)::rename(setAside.c_str(), root.c_str());
        return {why, {}};
    }
    return {std::nullopt, setAside};
}

} // namespace

std::optional<std::string> treeVersionAt(const fs::path& root) {
    const TextRead marker = readFileText(root / USER_TREE_MARKER);
    if (!marker.text) return std::nullopt;
    const nlohmann::json doc = nlohmann::json::parse(*marker.text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto app = doc.find("app");
    const auto version = doc.find("version");
    if (app == doc.end() || !app->is_string() || app->get<std::string>() != "Velvane") return std::nullopt;
    if (version == doc.end() || !version->is_string()) return std::nullopt;
    if (!parseReleaseVersion(version->get<std::string>())) return std::nullopt;
    return version->get<std::string>();
}

InstallPlace locateInstall(const fs::path& executable) {
    InstallPlace place;
    std::error_code ec;
    const fs::path program = fs::weakly_canonical(executable, ec);
    const fs::path root = (ec ? executable : program).parent_path().parent_path();
    if (underSystemFolder(ec ? executable : program)) {
        place.kind = InstallKind::systemPackage;
        return place;
    }
    if (auto version = treeVersionAt(root)) {
        place.kind = InstallKind::userTree;
        place.root = root;
        place.treeVersion = std::move(version);
    }
    return place;
}

fs::path treeProgram(const fs::path& root) { return root / "bin" / "velvane"; }

TreeInstall installUserTree(std::span<const std::uint8_t> verifiedPackage, const fs::path& root,
                            std::string_view version) {
    std::error_code ec;
    const fs::path staging = root.parent_path() / (stagingPrefix(root) + randomSuffix());
    if (!fs::create_directory(staging, ec) || ec)
        return {
            TreeInstallStatus::failed, "couldn't prepare the update beside " + root.string() + ": " + ec.message(), {}};
    const auto finish = [&](TreeInstall r) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return r;
    };

    const fs::path archive = staging / "package.tar.gz";
    if (auto error = writeAtomic(archive, {verifiedPackage.begin(), verifiedPackage.end()}))
        return finish({TreeInstallStatus::failed, "couldn't write the update: " + *error, {}});
    const fs::path unpacked = staging / "tree";
    fs::create_directory(unpacked, ec);
    if (ec) return finish({TreeInstallStatus::failed, "couldn't prepare the update: " + ec.message(), {}});
    const Unpacked untarred = untar(archive, unpacked, staging / "tar.log");
    if (!untarred.ok) return finish({TreeInstallStatus::badPackage, untarred.error, {}});

    const auto tree = findTree(unpacked);
    if (!tree) return finish({TreeInstallStatus::badPackage, "the package holds no Velvane tree", {}});
    if (const auto link = linkLeavingTree(*tree))
        return finish({TreeInstallStatus::badPackage, "the package holds a link leaving its tree: " + *link, {}});
    const auto packaged = treeVersionAt(*tree);
    if (!packaged || !sameVersion(*packaged, version))
        return finish({TreeInstallStatus::badPackage,
                       "the package holds version " + packaged.value_or("(unknown)") + ", not " + std::string(version),
                       {}});
    const fs::path program = treeProgram(*tree);
    if (!fs::is_regular_file(fs::symlink_status(program, ec)) || ::access(program.c_str(), X_OK) != 0)
        return finish({TreeInstallStatus::badPackage, "the package has no runnable bin/velvane", {}});

    const fs::path setAside = setAsidePath(root, treeVersionAt(root).value_or("unknown"));
    const Swap swap = swapTrees(*tree, root, setAside);
    if (swap.error)
        return finish({TreeInstallStatus::failed, "couldn't replace " + root.string() + ": " + *swap.error, {}});
    if (swap.oldTree != setAside) {
        // The old tree is still inside the working folder: keep it until the new version has started.
        fs::remove(archive, ec);
        return {TreeInstallStatus::installed, {}, swap.oldTree};
    }
    return finish({TreeInstallStatus::installed, {}, setAside});
}

void removeSetAsideTrees(const fs::path& root) {
    std::error_code ec;
    const std::string setAside = setAsidePrefix(root);
    const std::string staging = stagingPrefix(root);
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(root.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink(ec) || !entry.is_directory(ec)) continue;
        // Only folders that are recognisably ours: a set-aside tree still carries its marker.
        const bool ours = (name.starts_with(setAside) && treeVersionAt(entry.path())) || name.starts_with(staging);
        if (ours) doomed.push_back(entry.path());
    }
    for (const fs::path& p : doomed) fs::remove_all(p, ec);
}

} // namespace velvane
