/*
 * Declares the host commands as constant data and checks a call's JSON arguments against it. A
 * caller looks a command up by name, then passes the entry to the argument check, which walks the
 * entry's argument list and reports the first mismatch. Nothing here runs a command; the mode is
 * only recorded for whoever dispatches it.
 */
#include "host/command_table.h"

#include <array>

namespace velvane {
namespace {

using enum ArgType;

// These lists need static storage: each table entry holds only a span over its list, so a
// temporary list would leave the span dangling.
constexpr std::array<ArgSpec, 0> NONE{};
constexpr std::array PATH{ArgSpec{"path", String}};
constexpr std::array WRITE{ArgSpec{"path", String}, ArgSpec{"contentsB64", String}};
constexpr std::array WRITE_PROJECT{ArgSpec{"path", String}, ArgSpec{"contentsB64", String},
                                   ArgSpec{"rotateBak", Boolean}};
constexpr std::array LINE{ArgSpec{"line", String}};
constexpr std::array PEAKS{ArgSpec{"path", String}, ArgSpec{"buckets", UnsignedInteger}};
constexpr std::array PORT{ArgSpec{"port", Port}};
constexpr std::array CMD{ArgSpec{"cmd", String}};

using enum CommandMode;
// Names, argument names and modes are matched as written, so a changed spelling here breaks
// callers that use the old one.
constexpr std::array TABLE{
    CommandSpec{"read_file_text", PATH, Inline},
    CommandSpec{"read_file_bytes", PATH, Worker},
    CommandSpec{"read_media_bytes", PATH, Worker},
    CommandSpec{"write_file_bytes", WRITE, Inline},
    CommandSpec{"write_project_file", WRITE_PROJECT, Inline},
    CommandSpec{"file_mtime", PATH, Inline},
    CommandSpec{"log_error", LINE, Inline},
    CommandSpec{"read_error_log", NONE, Inline},
    CommandSpec{"media_pcm", PATH, Worker},
    CommandSpec{"media_peaks", PEAKS, Worker},
    CommandSpec{"ffmpeg_available", NONE, Inline},
    CommandSpec{"transcode_to_proxy", PATH, Worker},
    CommandSpec{"detect_cuts", PATH, Worker},
    CommandSpec{"follow_start", PORT, Inline},
    CommandSpec{"follow_poll", NONE, Inline},
    CommandSpec{"follow_stop", NONE, Inline},
    CommandSpec{"follow_command", CMD, Inline},
    CommandSpec{"install_musescore_plugin", NONE, Inline},
    CommandSpec{"refresh_musescore_plugin", NONE, Inline},
};

const char* expected(ArgType type) {
    switch (type) {
    case String:
        return "a string";
    case Boolean:
        return "a boolean";
    case UnsignedInteger:
        return "an unsigned integer";
    case Port:
        return "an unsigned 16-bit integer";
    }
    return "";
}

// JSON type and range together, without conversion: 5.0 is a float and fails as an integer, and
// "5" is a string.
bool fits(ArgType type, const nlohmann::json& v) {
    switch (type) {
    case String:
        return v.is_string();
    case Boolean:
        return v.is_boolean();
    case UnsignedInteger:
        // The library keeps signed and unsigned integers apart, and a value built from a signed
        // C++ integer may be signed though not negative, so both kinds are accepted.
        return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    case Port:
        // The sign is tested before the unsigned read, so -1 cannot wrap into a huge number; 65535
        // passes and 65536 fails.
        return (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) &&
               v.get<std::uint64_t>() <= 65535;
    }
    return false;
}

} // namespace

std::span<const CommandSpec> commandTable() { return TABLE; }

// Matches the exact name, case included. The pointer refers to the constant table and stays valid
// for the whole run; an unknown name gives null.
const CommandSpec* findCommand(std::string_view name) {
    for (const auto& c : TABLE)
        if (c.name == name) return &c;
    return nullptr;
}

std::optional<std::string> checkArguments(const CommandSpec& spec, const nlohmann::json& args) {
    // Null stands for "no arguments" only when the command takes none; an array or a string is
    // refused even then.
    const bool object = args.is_object();
    if (!object && !(args.is_null() && spec.args.empty()))
        return "invalid args for command " + std::string(spec.name) + ": expected a JSON object of named arguments";
    for (const auto& arg : spec.args) {
        const std::string prefix =
            "invalid args `" + std::string(arg.name) + "` for command `" + std::string(spec.name) + "`: ";
        const auto it = args.find(arg.name);
        if (it == args.end())
            return prefix + "command " + std::string(spec.name) + " missing required key " + std::string(arg.name);
        // A key present with a null value gets this far and fails on its type, not as missing.
        if (!fits(arg.type, *it)) return prefix + "expected " + expected(arg.type);
    }
    return std::nullopt;
}

} // namespace velvane
