#pragma once
// The Export menu's exchanges with other programs: the cue as a DAWproject for the DAW, and its sync points
// as the picture editor's own marker file.

#include "timing-core/export_package.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace velvane {

class Preferences;
class ShellWindow;

// Each entry as the menu adds it: its label, its one-line explanation, what a click does.
using MenuAdder = std::function<void(const QString& label, const QString& explanation, std::function<void()> action)>;

void addInterchangeEntries(ShellWindow& shell, Preferences* prefs, const MenuAdder& add);

// Each cue's DAWproject for "Export every cue"; what an archive could not carry, or a cue whose archive
// could not be made, is added to `warnings`, naming the cue. The project must outlive the renderer.
[[nodiscard]] CueArchiveRenderer dawProjectRenderer(const ProjectContent& project, int clickRate,
                                                    std::vector<std::string>& warnings);

} // namespace velvane
