#pragma once
// The display helpers every view shares: frame distances, landings, seconds, tempi, the platform's key
// names, and fresh hit ids.

#include "model/landing_text.h" // landingPhrase, shared with the CLI
#include "timing-core/report.h"

#include <string>

namespace velvane {

#ifdef __APPLE__
inline constexpr bool IS_MAC = true;
#else
inline constexpr bool IS_MAC = false;
#endif
inline constexpr const char* MOD_KEY = IS_MAC ? "⌘" : "Ctrl+";
inline constexpr const char* SHIFT_KEY = IS_MAC ? "⇧" : "Shift+";
inline constexpr const char* MOD_CLICK = IS_MAC ? "⌘-click" : "Ctrl-click";

// "0", "+3", "-2".
[[nodiscard]] std::string signedFrames(long long frames);
// The colour class of a frame distance: "is-zero", "is-good" (within tolerance) or "is-warn".
[[nodiscard]] std::string framesClass(const FramesOff& off);
// Three decimals: "32.000".
[[nodiscard]] std::string fmtSeconds(double seconds);
// One decimal without a trailing ".0": "104", "103.6".
[[nodiscard]] std::string fmtBpm(double bpm);
// A random UUID.
[[nodiscard]] std::string newId();

} // namespace velvane
