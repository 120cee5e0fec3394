#pragma once
// The Export menu's exchanges with other programs: the cue as a DAWproject for the DAW, and its sync points
// as the picture editor's own marker file.

#include <QString>
#include <functional>

namespace velvane {

class Preferences;
class ShellWindow;

// Each entry as the menu adds it: its label, its one-line explanation, what a click does.
using MenuAdder = std::function<void(const QString& label, const QString& explanation, std::function<void()> action)>;

void addInterchangeEntries(ShellWindow& shell, Preferences* prefs, const MenuAdder& add);

} // namespace velvane
