// Installing and refreshing the companion plugin in a scratch documents folder.

#include "host/companion_plugin.h"
#include "host/plugin_installer.h"
#include "test_support.h"

#include <thread>

namespace velvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(PluginInstaller, CarriesThePluginText) {
    EXPECT_TRUE(COMPANION_PLUGIN_TEXT.find("Velvane Follow") != std::string_view::npos);
    EXPECT_EQ(COMPANION_PLUGIN_TEXT,
              test::readText(fs::path(VELVANE_SOURCE_DIR) / "musescore-plugin" / "Velvane Follow.qml"));
}

TEST(PluginInstaller, InstallTwiceLeavesOneFile) {
    TempDir dir;
    const ResolvedDir docs{dir / "Documents", {}};
    const auto first = installMusescorePlugin(docs, "plugin v1");
    ASSERT_TRUE(first.path) << first.error;
    EXPECT_EQ(*first.path, dir / "Documents/MuseScore4/Plugins/Velvane Follow.qml");
    const auto second = installMusescorePlugin(docs, "plugin v1");
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(test::readText(*first.path), "plugin v1");
    // Counts every entry in the folder, so a leftover temporary or backup file would fail here as
    // well.
    EXPECT_EQ(std::distance(fs::directory_iterator(first.path->parent_path()), fs::directory_iterator()), 1);
}

TEST(PluginInstaller, RefreshRewritesOnlyADifferentCopy) {
    TempDir dir;
    const ResolvedDir docs{dir / "Documents", {}};
    const auto never = refreshMusescorePlugin(docs, "plugin v2");
    EXPECT_EQ(never.rewritten, false);
    // A refresh without an installed copy must not even create the folder.
    EXPECT_FALSE(fs::exists(dir / "Documents"));

    const auto installed = installMusescorePlugin(docs, "plugin v2");
    ASSERT_TRUE(installed.path);
    const auto before = fs::last_write_time(*installed.path);
    // Puts time between the install and the refresh, so that a needless rewrite would show as a
    // changed modification time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(refreshMusescorePlugin(docs, "plugin v2").rewritten, false);
    EXPECT_EQ(fs::last_write_time(*installed.path), before);

    // Same length as "plugin v2", so comparing sizes alone would miss the difference.
    test::writeText(*installed.path, "plugin v3"); // one byte differs
    EXPECT_EQ(refreshMusescorePlugin(docs, "plugin v2").rewritten, true);
    EXPECT_EQ(test::readText(*installed.path), "plugin v2");
}

TEST(PluginInstaller, NoDocumentsFolder) {
    const ResolvedDir none{std::nullopt, "HOME is not set"};
    EXPECT_EQ(installMusescorePlugin(none, "x").error, "no Documents folder: HOME is not set");
    EXPECT_EQ(refreshMusescorePlugin(none, "x").error, "no Documents folder: HOME is not set");
}

} // namespace
} // namespace velvane
