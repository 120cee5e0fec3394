// The project file's MIME type as the desktop sees it: the package's shared-mime-info file is compiled
// into a scratch database with update-mime-database, and Qt's reader of that database (the same one file
// managers use) names files by their extension and, without one, by their content.

#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// Under LeakSanitizer: the MIME database Qt keeps for the whole process is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6Core\n"; }

namespace {

constexpr const char* PROJECT_TYPE = "application/x-velvane-project";

// One scratch database for the whole suite: Qt reads the database once per process.
class MimeTypeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        const std::filesystem::path root = dir_->path().toStdString();
        const std::filesystem::path packages = root / "data" / "mime" / "packages";
        std::filesystem::create_directories(packages);
        std::filesystem::copy_file(VELVANE_MIME_XML, packages / "velvane.xml");
        // Ours first, then the system's; no per-user database.
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((root / "data").string() + ":/usr/share"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root / "no-home").string()));
        QProcess update;
        update.setProcessChannelMode(QProcess::MergedChannels);
        update.start(UPDATE_MIME_DATABASE, {QString::fromStdString((root / "data" / "mime").string())});
        ASSERT_TRUE(update.waitForFinished(30000));
        const QByteArray said = update.readAll();
        ASSERT_EQ(update.exitCode(), 0) << said.toStdString();
        // Any warning means part of the file was ignored.
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
    }
    static void TearDownTestSuite() { dir_.reset(); }

    [[nodiscard]] static std::filesystem::path file(const std::string& name) {
        return std::filesystem::path(dir_->path().toStdString()) / name;
    }

    static std::unique_ptr<QTemporaryDir> dir_;
};
std::unique_ptr<QTemporaryDir> MimeTypeTest::dir_;

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(MimeTypeTest, ProjectsAreKnownByNameAndByContent) {
#ifdef VELVANE_CLI
    const std::filesystem::path written = file("chase.velvane");
    const std::string cmd = std::string("'") + VELVANE_CLI + "' example -o '" + written.string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::filesystem::copy_file(written, file("chase-from-the-editor"));
#else
    GTEST_SKIP() << "velvane-cli is not built";
#endif
    // A script's compact form of the same envelope.
    writeText(file("compact"), R"({"app":"Velvane","schema":3,"project":{"activeCue":0,"cues":[]}})");
    writeText(file("other.json"), R"({"app": "Other", "schema": 3})");
    writeText(file("other-no-extension"), R"({"app": "Other", "schema": 3})");

    struct Case {
        const char* name;
        const char* file;
        bool isProject;
    };
    const Case cases[] = {
        {"written by Velvane, with its extension", "chase.velvane", true},
        {"written by Velvane, renamed without an extension", "chase-from-the-editor", true},
        {"compact JSON envelope, no extension", "compact", true},
        {"another program's JSON", "other.json", false},
        {"another program's JSON, no extension", "other-no-extension", false},
    };
    const QMimeDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMimeType type = db.mimeTypeForFile(QString::fromStdString(file(c.file).string()));
        EXPECT_EQ(type.name() == PROJECT_TYPE, c.isProject) << type.name().toStdString();
    }
}

TEST_F(MimeTypeTest, TheTypeIsJsonWithAComment) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(PROJECT_TYPE);
    ASSERT_TRUE(type.isValid());
    EXPECT_TRUE(type.inherits("application/json"));
    EXPECT_EQ(type.comment(), "Velvane project");
    EXPECT_TRUE(type.globPatterns().contains("*.velvane"));
}

} // namespace
