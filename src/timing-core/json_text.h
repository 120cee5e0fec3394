#pragma once
// Writes JSON text in the layout the project file promises: members in insertion order, two-space
// pretty printing as JSON.stringify(value, null, 2) produces it ([] and {} for empty containers, no
// trailing newline), numbers in JavaScript's shortest form, non-finite numbers as null.

#include <nlohmann/json.hpp>

#include <string>

namespace velvane {

// indent < 0 writes the compact form.
[[nodiscard]] std::string writeJsonText(const nlohmann::ordered_json& value, int indent = 2);
[[nodiscard]] std::string writeJsonText(const nlohmann::json& value, int indent = -1);

} // namespace velvane
