/*
 * Types drafts into a timecode field at 25 fps and checks how each way of leaving it ends. A
 * rejected draft keeps the field open with its error shown, Escape or loss of focus puts the last
 * accepted text back, and an accepted draft runs the change callback once.
 */
#include "ui/timecode_input.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace velvane {
namespace {

TEST(TimecodeInputTest, AnInvalidDraftStaysOpenAndEscapeRestores) {
    QWidget window;
    int changes = 0;
    auto* field = new TimecodeInput(&window, [&](const Timecode&) { ++changes; });
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    field->setValue(Timecode{1, 0, 0, 0}, RateKey::R25);
    window.show();
    field->setFocus();
    // Focus is delivered through the event loop, so events are processed before the editing state
    // is read.
    QApplication::processEvents();
    ASSERT_TRUE(field->editing());
    field->selectAll();
    // At 25 fps frames run from 0 to 24, so frame 30 is refused.
    QTest::keyClicks(field, "01:00:00:30");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->editing());
    EXPECT_FALSE(field->error().isEmpty());
    EXPECT_EQ(field->toolTip(), field->error());
    EXPECT_TRUE(field->property("warn").toBool());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(field->text(), "01:00:00:00");
    EXPECT_EQ(changes, 0);

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "01:00:02:10");
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(field->text(), "01:00:02:10");

    // Leaving with a bad draft drops it.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "nonsense");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(field->text(), "01:00:02:10");
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace velvane
