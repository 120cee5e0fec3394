#pragma once
// The display menu's "Sync" section: sending MIDI Time Code on "Velvane MTC" and the source to chase.
class QVBoxLayout;
class QWidget;

namespace velvane {

class CueStore;
class StageMtc;

// Adds the section's rows to the menu's column; failures show as notices.
void addSyncSection(QVBoxLayout* box, QWidget* panel, StageMtc& mtc, CueStore& store);

} // namespace velvane
