#include "output.h"

#include "commands.h"

#include "host/utf8.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velvane::cli {

int fail(bool json, const std::string& reason) {
    if (json)
        std::cout << nlohmann::ordered_json{{"ok", false}, {"reason", reason}}.dump(
                         -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
    else
        std::cerr << "velvane-cli: " << reason << "\n";
    return EXIT_BAD_INPUT;
}

namespace {

constexpr std::size_t ECHO_CHARACTERS = 80;

// The length of the well-formed UTF-8 sequence of a printable character at the start of `text`, or 0.
std::size_t printableSequence(std::string_view text) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x20 && c < 0x7f) return 1;
    const std::size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (n == 0 || n > text.size() || c >= 0xf8) return 0;
    if (!isValidUtf8(text.substr(0, n))) return 0;
    // C1 controls (U+0080 to U+009F) move terminals about as C0 ones do.
    if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0) return 0;
    return n;
}

} // namespace

std::string echoedLine(std::string_view text) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        if (characters == ECHO_CHARACTERS) return out + "…";
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (const std::size_t n = printableSequence(text.substr(i)); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            out += escaped;
            ++i;
        }
    }
    return out;
}

void reportUnreadLines(const std::vector<UnreadLine>& unread) {
    for (const UnreadLine& u : unread) {
        // A marker in a JSON timeline has no line to point at; its name is what the composer recognises.
        const std::string why = u.reason.empty() ? std::string() : " (" + u.reason + ")";
        if (u.number == 0)
            std::cerr << "velvane-cli: marker not read: " << echoedLine(u.text) << why << "\n";
        else
            std::cerr << "velvane-cli: line " << u.number << " not read: " << echoedLine(u.text) << why << "\n";
    }
}

} // namespace velvane::cli
