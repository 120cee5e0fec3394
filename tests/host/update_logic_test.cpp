// The updater's parts that need no network: release numbers, the manifest, the signature check, where
// the running program was installed from, and installing a tree over a user install.

#include "host/base64.h"
#include "host/update_install.h"
#include "host/update_manifest.h"
#include "host/update_signature.h"
#include "host/update_version.h"
#include "update_fixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace velvane {
namespace {

using test::fingerprint;
using test::makeTarball;
using test::makeTree;
using test::namesIn;
using test::SigningKey;
using test::TempDir;
namespace fs = std::filesystem;

// Takes any byte container, such as the arrays used for keys and signatures, by copying it into a
// vector first.
std::string b64(const auto& bytes) { return encodeBase64(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

TEST(ReleaseVersion, ComparesNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    const Case cases[] = {
        {"0.2.13", "0.2.14", std::strong_ordering::less},    {"0.2.13", "0.2.13", std::strong_ordering::equal},
        {"0.10.0", "0.9.99", std::strong_ordering::greater}, {"1.2", "1.2.0", std::strong_ordering::equal},
        {"1.2.0.1", "1.2", std::strong_ordering::greater},   {"2", "10", std::strong_ordering::less},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto a = parseReleaseVersion(c.a);
        const auto b = parseReleaseVersion(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(compareVersions(*a, *b), c.order);
        // Comparing literal 0 with an ordering swaps less and greater and keeps equal.
        EXPECT_EQ(compareVersions(*b, *a), 0 <=> c.order); // the other way round, the other answer
    }
}

TEST(ReleaseVersion, RefusesWhatIsNoReleaseNumber) {
    for (const char* text : {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1.2.3.4.5", "-1", "1 .2", "1234567890"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseReleaseVersion(text));
    }
}

// The size is signed so that a case can write a negative one.
std::string manifestText(const std::string& version, const std::string& package, long long size,
                         const std::string& signature) {
    // The values are pasted in without JSON escaping, so they must not contain quotes or
    // backslashes.
    return R"({"app": "Velvane", "version": ")" + version + R"(", "package": ")" + package + R"(", "size": )" +
           std::to_string(size) + R"(, "signature": ")" + signature + "\"}";
}

TEST(UpdateManifest, ReadsTheFiveFields) {
    // The 61 bytes not listed are zero. The array has to come back equal after the trip through
    // Base64 and the parser.
    const std::array<std::uint8_t, 64> sig{1, 2, 3};
    const ManifestRead read = parseUpdateManifest(manifestText("0.2.14", "velvane-0.2.14.tar.gz", 4096, b64(sig)));
    ASSERT_TRUE(read.manifest) << read.error;
    EXPECT_EQ(read.manifest->version, "0.2.14");
    EXPECT_EQ(read.manifest->package, "velvane-0.2.14.tar.gz");
    EXPECT_EQ(read.manifest->sizeBytes, 4096u);
    EXPECT_EQ(read.manifest->signature, sig);
}

TEST(UpdateManifest, RefusesWhatItCannotTrustOrUse) {
    // Right in length, which is all the parser can judge, as it is not given the package. Cases
    // that use it are therefore refused for another field.
    const std::string goodSig = b64(std::array<std::uint8_t, 64>{});
    struct Case {
        const char* name;
        std::string text;
    };
    // Most entries spoil one field and keep the others valid, so each refusal points at one check.
    // The huge size, 1ll << 40, is 1 TiB; the shift needs long long because it would overflow a
    // 32-bit int.
    const Case cases[] = {
        {"not JSON", "<html>503</html>"},
        {"not an object", "[1, 2]"},
        {"another program's",
         R"({"app": "Other", "version": "1.0", "package": "p", "size": 1, "signature": ")" + goodSig + "\"}"},
        {"malformed version", manifestText("0.2.x", "p.tar.gz", 10, goodSig)},
        {"no package", manifestText("0.2.14", "", 10, goodSig)},
        {"empty package size", manifestText("0.2.14", "p.tar.gz", 0, goodSig)},
        {"negative size", manifestText("0.2.14", "p.tar.gz", -5, goodSig)},
        {"huge package", manifestText("0.2.14", "p.tar.gz", 1ll << 40, goodSig)},
        {"signature not Base64", manifestText("0.2.14", "p.tar.gz", 10, "not base64!")},
        {"signature too short", manifestText("0.2.14", "p.tar.gz", 10, b64(std::array<std::uint8_t, 63>{}))},
        {"larger than a manifest can be", std::string(MAX_MANIFEST_BYTES + 1, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManifestRead read = parseUpdateManifest(c.text);
        EXPECT_FALSE(read.manifest);
        // A refusal must carry a reason as well as an empty manifest.
        EXPECT_FALSE(read.error.empty());
    }
}

TEST(UpdateSignature, AcceptsOnlyTheSignersSignatureOfTheseBytes) {
    const SigningKey signer = SigningKey::make();
    const SigningKey stranger = SigningKey::make();
    const std::vector<std::uint8_t> package(10000, 0x5a);
    const auto key = parseUpdatePublicKey(b64(signer.publicKey));
    ASSERT_TRUE(key);

    std::vector<std::uint8_t> flipped = package;
    // Changes a single bit, 0x5a to 0x5b, in the middle of the package; the length stays the same.
    flipped[4321] ^= 0x01;
    const std::vector<std::uint8_t> truncated(package.begin(), package.end() - 1);
    EXPECT_TRUE(verifyPackageSignature(package, signer.sign(package), *key));
    EXPECT_FALSE(verifyPackageSignature(flipped, signer.sign(package), *key));
    EXPECT_FALSE(verifyPackageSignature(truncated, signer.sign(package), *key));
    // A genuine signature of the same bytes, wrong only in who made it.
    EXPECT_FALSE(verifyPackageSignature(package, stranger.sign(package), *key));
}

TEST(UpdateSignature, TheBuiltInKeyMustBe32BytesOfBase64) {
    EXPECT_FALSE(parseUpdatePublicKey(""));
    EXPECT_FALSE(parseUpdatePublicKey(b64(std::array<std::uint8_t, 31>{})));
    // 32 bytes make 44 characters of padded Base64, ending in one "=". The extra "=" makes 45,
    // which is no valid Base64 length.
    EXPECT_FALSE(parseUpdatePublicKey(b64(std::array<std::uint8_t, 32>{}) + "="));
    EXPECT_TRUE(parseUpdatePublicKey(b64(std::array<std::uint8_t, 32>{})));
}

TEST(InstallPlace, ToldByWhereTheProgramLives) {
    TempDir dir;
    makeTree(dir / "velvane", "0.2.13");
    // A bin/velvane laid out like an install but without velvane-tree.json at its root, which is
    // what makes it unmanaged below.
    fs::create_directories(dir / "build" / "bin");
    test::writeText(dir / "build" / "bin" / "velvane", "");

    const InstallPlace user = locateInstall(dir / "velvane" / "bin" / "velvane");
    EXPECT_EQ(user.kind, InstallKind::userTree);
    // The root comes back with links resolved. The expected path needs the same treatment, because
    // the system's temporary folder may itself be reached through a link.
    EXPECT_EQ(user.root, fs::canonical(dir / "velvane"));
    EXPECT_EQ(user.treeVersion, "0.2.13");
    // The test creates nothing at these two paths; they are told apart from user installs by
    // location.
    EXPECT_EQ(locateInstall("/usr/bin/velvane").kind, InstallKind::systemPackage);
    EXPECT_EQ(locateInstall("/opt/velvane/bin/velvane").kind, InstallKind::systemPackage);
    EXPECT_EQ(locateInstall(dir / "build" / "bin" / "velvane").kind, InstallKind::unmanaged);
}

// Gives each test its own user install of 0.2.13 in home/opt/velvane. Releases are built in a
// sibling of home, so a listing of home/opt shows only the install and what the updater leaves
// there.
class TreeInstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(home() / "opt");
        makeTree(root(), "0.2.13");
    }
    [[nodiscard]] fs::path home() const { return dir_.path() / "home"; }
    [[nodiscard]] fs::path root() const { return home() / "opt" / "velvane"; }
    // A release tarball made from a tree built in a scratch folder.
    std::vector<std::uint8_t> release(const std::string& version,
                                      const std::function<void(const fs::path&)>& edit = {}) {
        const fs::path tree = dir_.path() / "releases" / ("velvane-" + version);
        // One test builds 0.2.14 several times with different edits. Clearing the folder keeps one
        // edit, such as a removed marker, out of the next package.
        fs::remove_all(tree);
        makeTree(tree, version);
        // Runs before packing, so the change ends up in the tarball.
        if (edit) edit(tree);
        return makeTarball(tree);
    }

    TempDir dir_;
};

TEST_F(TreeInstallTest, ReplacesTheTreeAndSetsTheOldOneAside) {
    // Keys are relative to the root, so the result can be compared after the tree has moved. It
    // includes inode numbers, so a match at the set-aside path means the old tree was renamed
    // there, not copied.
    const auto before = fingerprint(root());
    const TreeInstall done = installUserTree(release("0.2.14"), root(), "0.2.14");
    ASSERT_EQ(done.status, TreeInstallStatus::installed) << done.error;
    EXPECT_EQ(treeVersionAt(root()), "0.2.14");
    EXPECT_EQ(test::readText(root() / "share" / "velvane" / "notes.txt"), "release notes of 0.2.14\n");
    // The old tree, untouched, beside the new one until the new one has started.
    EXPECT_EQ(done.setAside, home() / "opt" / "velvane.previous-0.2.13");
    EXPECT_EQ(fingerprint(done.setAside), before);
    EXPECT_EQ(namesIn(home() / "opt"), (std::vector<std::string>{"velvane", "velvane.previous-0.2.13"}));

    // The set-aside tree stays until this call; installing alone does not remove it.
    removeSetAsideTrees(root());
    EXPECT_EQ(namesIn(home() / "opt"), std::vector<std::string>{"velvane"});
}

TEST_F(TreeInstallTest, ARefusedPackageLeavesTheTreeAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> package;
    };
    const std::string garbage = "this is not a tarball at all";
    // Link targets resolve from the link's own folder. From share, "../../../.bashrc" passes the
    // tree root, then its parent, then one level more. From bin, "../.." already reaches the
    // folder that holds the tree.
    const Case cases[] = {
        {"not a tarball", {garbage.begin(), garbage.end()}},
        {"another version inside", release("0.2.12")},
        {"no window program", release("0.2.14", [](const fs::path& t) { fs::remove(t / "bin" / "velvane"); })},
        {"no marker", release("0.2.14", [](const fs::path& t) { fs::remove(t / "velvane-tree.json"); })},
        {"an absolute link out",
         release("0.2.14", [](const fs::path& t) { fs::create_symlink("/etc/passwd", t / "share" / "passwd"); })},
        {"a link climbing out",
         release("0.2.14", [](const fs::path& t) { fs::create_symlink("../../../.bashrc", t / "share" / "rc"); })},
        {"a folder link climbing out",
         release("0.2.14", [](const fs::path& t) { fs::create_directory_symlink("../..", t / "bin" / "up"); })},
    };
    // Taken once for the whole loop, since every case has to leave the tree exactly as it found
    // it.
    const auto before = fingerprint(root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Always asks for 0.2.14, which is why the intact 0.2.12 tree counts as a bad package.
        const TreeInstall done = installUserTree(c.package, root(), "0.2.14");
        EXPECT_EQ(done.status, TreeInstallStatus::badPackage);
        EXPECT_FALSE(done.error.empty());
        EXPECT_EQ(fingerprint(root()), before);
        // Neither a working folder nor a set-aside tree may remain after a refusal.
        EXPECT_EQ(namesIn(home() / "opt"), std::vector<std::string>{"velvane"});
    }
}

// Links that stay inside the tree (a library's version alias, a folder link across it) are a release's
// own business and install.
TEST_F(TreeInstallTest, LinksInsideTheTreeInstall) {
    const TreeInstall done = installUserTree(release("0.2.14",
                                                     [](const fs::path& t) {
                                                         fs::create_symlink("notes.txt", t / "share" / "velvane" / "n");
                                                         // From bin, "../share" climbs only to the tree root
                                                         // and comes back down, so it never leaves the tree.
                                                         fs::create_directory_symlink("../share", t / "bin" / "s");
                                                     }),
                                             root(), "0.2.14");
    ASSERT_EQ(done.status, TreeInstallStatus::installed) << done.error;
    // Reads through both links: bin/s leads to share, and share/velvane/n leads to notes.txt.
    EXPECT_EQ(test::readText(root() / "bin" / "s" / "velvane" / "n"), "release notes of 0.2.14\n");
}

TEST_F(TreeInstallTest, AFolderThatRefusesWritesLeavesTheTreeAsItWas) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through folder permissions";
    const auto before = fingerprint(root());
    // Without write permission the folder can still be listed and entered, but nothing in it can
    // be created or renamed. The release is built outside it and is not affected.
    fs::permissions(home() / "opt", fs::perms::owner_read | fs::perms::owner_exec);
    const TreeInstall done = installUserTree(release("0.2.14"), root(), "0.2.14");
    // Restored before the checks, so that the scratch folder can be deleted however they turn out.
    fs::permissions(home() / "opt", fs::perms::owner_all);
    // The package itself is good, so the status is failed and not badPackage.
    EXPECT_EQ(done.status, TreeInstallStatus::failed);
    EXPECT_EQ(fingerprint(root()), before);
}

TEST_F(TreeInstallTest, CleaningUpKeepsWhatIsNotOurs) {
    // Leaves a real set-aside tree, velvane.previous-0.2.13, for the cleanup to find.
    ASSERT_EQ(installUserTree(release("0.2.14"), root(), "0.2.14").status, TreeInstallStatus::installed);
    // A folder that only looks like a set-aside tree (no marker) and the user's own folders stay.
    fs::create_directories(home() / "opt" / "velvane.previous-mine");
    fs::create_directories(home() / "opt" / "other");
    // What a killed install leaves: its hidden working folder.
    fs::create_directories(home() / "opt" / ".velvane.update-1-2" / "tree");
    removeSetAsideTrees(root());
    // The real set-aside tree and the hidden working folder are gone. The lookalike stays: a
    // matching name is not enough without the marker.
    EXPECT_EQ(namesIn(home() / "opt"), (std::vector<std::string>{"other", "velvane", "velvane.previous-mine"}));
}

} // namespace
} // namespace velvane
