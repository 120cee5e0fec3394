// The Export menu's DAWproject and editor-marker entries in the real window: the files they write open in
// their formats and hold the cue's sync points.
#include "formats/marker_files.h"
#include "shell_fixture.h"
#include "ui/layers.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

void chooseFromExportMenu(ShellFixture& f, const QString& label) {
    f.window->show();
    f.window->openLayer(ShellLayer::ExportMenu);
    QFrame* panel = f.window->layer(ShellLayer::ExportMenu)->panel();
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->text() == label) {
            QTest::mouseClick(l->parentWidget(), Qt::LeftButton);
            QApplication::processEvents();
            return;
        }
    ADD_FAILURE() << "no menu item " << label.toStdString();
}

TEST(InterchangeMenu, WritesADawProjectAndEditorMarkers) {
    ShellFixture f;
    f.store.addHit(Timecode{1, 0, 4, 0}, "door");
    f.store.addHit(Timecode{1, 0, 8, 12}, "glass");

    f.dialogPath = f.tmp.filePath("Cue.dawproject").toStdString();
    chooseFromExportMenu(f, "DAWproject");
    EXPECT_EQ(f.window->toastText().left(20), "Exported DAWproject:");
    // A plain unzip lists the project and its click.
    QProcess unzip;
    unzip.start("unzip", {"-l", QString::fromStdString(*f.dialogPath)});
    ASSERT_TRUE(unzip.waitForFinished(20000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains("project.xml")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("metadata.xml")) << listing.toStdString();

    // Markers for Premiere: asked which editor, written, and read back at their frames and names.
    f.dialogPath = f.tmp.filePath("Cue-markers.xml").toStdString();
    f.pick = "Premiere Pro / Final Cut 7 (XML)";
    chooseFromExportMenu(f, "Sync points as editor markers…");
    EXPECT_EQ(f.questions.back(), "Write the sync points as markers for which editor?");
    QFile written(QString::fromStdString(*f.dialogPath));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::optional<MarkerFileRead> read = readMarkerFile(written.readAll().toStdString(), RateKey::R24);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->hits.size(), 2u);
    EXPECT_EQ(read->hits[0], (SpottedHit{Timecode{1, 0, 4, 0}, "door"}));
    EXPECT_EQ(read->hits[1], (SpottedHit{Timecode{1, 0, 8, 12}, "glass"}));
}

} // namespace
} // namespace velvane
