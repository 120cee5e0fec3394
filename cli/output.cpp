#include "output.h"

#include "commands.h"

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

void reportUnreadLines(const std::vector<UnreadLine>& unread) {
    for (const UnreadLine& u : unread) {
        // A marker in a JSON timeline has no line to point at; its name is what the composer recognises.
        const std::string why = u.reason.empty() ? std::string() : " (" + u.reason + ")";
        if (u.number == 0)
            std::cerr << "velvane-cli: marker not read: " << u.text << why << "\n";
        else
            std::cerr << "velvane-cli: line " << u.number << " not read: " << u.text << why << "\n";
    }
}

} // namespace velvane::cli
