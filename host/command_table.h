#pragma once
// The one list of every host command: its name, its named arguments with their JSON types, and
// whether it runs inline (on the caller's thread, one at a time) or on the worker pool. Arguments are
// checked against this list before a command runs, so a missing or mistyped argument fails with an
// argument error and touches nothing.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velvane {

enum class CommandMode { Inline, Worker };
enum class ArgType { String, Boolean, UnsignedInteger, Port };

struct ArgSpec {
    std::string_view name;
    ArgType type;
};

struct CommandSpec {
    std::string_view name;
    std::span<const ArgSpec> args;
    CommandMode mode;
};

[[nodiscard]] std::span<const CommandSpec> commandTable();
[[nodiscard]] const CommandSpec* findCommand(std::string_view name);

// The argument error for `args` against `spec`, or nothing when every argument is present with its
// type. Keys the command does not take are ignored, as the platform's own dispatcher does.
[[nodiscard]] std::optional<std::string> checkArguments(const CommandSpec& spec, const nlohmann::json& args);

} // namespace velvane
