/*
 * Builds two MIDI Time Code controls for a menu panel: a checkbox that turns sending on or off and
 * a combo box that picks the source to chase. Both take their first state from StageMtc and hand
 * the user's change back to it. A non-empty error string is flashed through the store and the
 * control is reset. The handlers hold mtc and store by reference, so both must outlive the panel.
 */
#include "ui/stage/sync_menu.h"

#include "model/cue_store.h"
#include "timing-core/mtc.h"
#include "ui/stage/stage_mtc.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velvane {

void addSyncSection(QVBoxLayout* box, QWidget* panel, StageMtc& mtc, CueStore& store) {
    box->addWidget(new QLabel("Sync", panel));

    auto* send = new QCheckBox(QString("Send MTC on “%1”").arg(MTC_PORT_NAME), panel);
    send->setFocusPolicy(Qt::NoFocus);
    send->setChecked(mtc.sending());
    box->addWidget(send);
    // MTC has no 23.976 or 29.97 non-drop type: say what goes out and what the DAW must be set to.
    auto* note = new QLabel(QString::fromStdString(mtcSendNote(store.cue().rate)), panel);
    note->setWordWrap(true);
    note->setStyleSheet(QString("color: %1; font-size: 9pt;").arg(cssColor(colours().dimText)));
    box->addWidget(note);
    QObject::connect(send, &QCheckBox::toggled, panel, [&mtc, &store, send](bool on) {
        const std::string error = mtc.setSending(on);
        if (error.empty()) return;
        store.flash(error);
        // Putting the tick back would fire toggled again and re-enter this handler; the blocker
        // holds until the handler returns.
        const QSignalBlocker quiet(send);
        send->setChecked(mtc.sending());
    });

    // The sources are read afresh each time the menu opens; Velvane's own output is not one of them.
    auto* chase = new QComboBox(panel);
    chase->addItem("Chase MTC from: nothing", QString());
    for (const std::string& name : mtc.sources()) {
        // Matches anywhere in the name, so a port listed with extra words around MTC_PORT_NAME is
        // left out too.
        if (name.find(MTC_PORT_NAME) != std::string::npos) continue;
        chase->addItem(QString("Chase MTC from: %1").arg(QString::fromStdString(name)), QString::fromStdString(name));
    }
    const std::optional<std::string>& chased = mtc.chasing();
    // findData answers -1 for a source that is not listed; max turns that into row 0 instead of a
    // blank box.
    chase->setCurrentIndex(std::max(0, chase->findData(QString::fromStdString(chased.value_or("")))));
    box->addWidget(chase);
    // activated comes from a pick by the user, so the setCurrentIndex calls here do not start a
    // chase.
    QObject::connect(chase, &QComboBox::activated, panel, [&mtc, &store, chase](int index) {
        const QString name = chase->itemData(index).toString();
        const std::string error =
            mtc.chase(name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString()));
        if (error.empty()) return;
        store.flash(error);
        chase->setCurrentIndex(0);
    });
}

} // namespace velvane
