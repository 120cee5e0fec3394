/*
 * Sorts the words of one command into positionals, options and flags, with small helpers for
 * counts, comma lists and the JSON switch. parseArgs walks the words once, left to right, and
 * stops at the first error. Failures come back as values, so the caller decides how to report
 * them.
 */
#include "args.h"

#include <algorithm>

namespace velvane::cli {

std::optional<std::size_t> parseCount(const std::string& text) {
    // Fifteen digits reach at most 999999999999999, so the sum below cannot overflow a 64-bit
    // std::size_t.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return v;
}

bool wantsJson(const std::vector<std::string>& words) {
    return std::find(words.begin(), words.end(), "--json") != words.end();
}

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

ArgsParse parseArgs(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
                    const std::set<std::string>& flagOptions) {
    ArgsParse out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // The length test leaves a bare "--" to the positionals.
        if (w.size() > 2 && w.compare(0, 2, "--") == 0) {
            const std::string name = w.substr(2);
            if (flagOptions.count(name)) {
                out.args.flags.insert(name);
            } else if (valueOptions.count(name)) {
                if (i + 1 >= words.size()) {
                    out.error = "option --" + name + " needs a value";
                    return out;
                }
                // The next word is taken whatever it looks like, even if it starts with "--"; a
                // repeated option keeps its last value.
                out.args.options[name] = words[++i];
            } else {
                out.error = "unknown option " + w;
                return out;
            }
        } else {
            out.args.positional.push_back(w);
        }
    }
    return out;
}

} // namespace velvane::cli
