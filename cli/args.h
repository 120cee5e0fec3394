#pragma once
// Command-line arguments of one velvane-cli command: positional words, "--name value" options and
// "--flag" switches, each declared by the command so that an unknown or incomplete option is an error.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velvane::cli {

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    [[nodiscard]] bool has(const std::string& flag) const { return flags.count(flag) > 0; }
    [[nodiscard]] std::optional<std::string> option(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

struct ArgsParse {
    Args args;
    std::string error; // empty on success
};

// A whole, non-negative count of at most 15 digits (exact in a double); nothing for anything else.
[[nodiscard]] std::optional<std::size_t> parseCount(const std::string& text);

// Whether the words ask for JSON output; read before parsing so that even an argument error is
// reported in the form the caller asked for.
[[nodiscard]] bool wantsJson(const std::vector<std::string>& words);

// "a,b,,c" -> {"a", "b", "", "c"}: every field, empty ones included, so a caller can reject them.
[[nodiscard]] std::vector<std::string> splitCommas(const std::string& text);

// valueOptions take the next word as their value; flagOptions take none. Anything else starting with
// "--" is an error. A lone "-" or a negative number is positional.
[[nodiscard]] ArgsParse parseArgs(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
                                  const std::set<std::string>& flagOptions);

} // namespace velvane::cli
