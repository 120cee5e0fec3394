/*
 * Serialises a JSON tree by recursion, appending to one string that both public overloads own and
 * return. Containers are laid out here and numbers go through formatJsNumber, while keys, strings
 * and the remaining scalars are left to the library's own dump. Member order is whatever the
 * container iterates in: insertion order for ordered_json, sorted keys for json.
 */
#include "timing-core/json_text.h"

#include "timing-core/numbers.h"

#include <cmath>

namespace velvane {
namespace {

template <class Json> void write(const Json& v, int indent, int depth, std::string& out) {
    auto newline = [&](int level) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(indent * level), ' ');
    };
    switch (v.type()) {
    case nlohmann::json::value_t::object: {
        // Handled before the first line break, which would otherwise split the braces over two
        // lines.
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            // The key is wrapped as a JSON string to get its quotes and escapes. The replace
            // handler substitutes invalid UTF-8, where the default handler would throw.
            out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
            out += indent < 0 ? ":" : ": ";
            write(it.value(), indent, depth + 1, out);
        }
        newline(depth);
        out += '}';
        return;
    }
    case nlohmann::json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            write(item, indent, depth + 1, out);
        }
        newline(depth);
        out += ']';
        return;
    }
    case nlohmann::json::value_t::number_float: {
        const double d = v.template get<double>();
        out += std::isfinite(d) ? formatJsNumber(d) : "null";
        return;
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        // Integers pass through double as in JavaScript, so beyond 2^53 neighbours merge:
        // 9007199254740993 becomes 9007199254740992.
        out += formatJsNumber(v.template get<double>());
        return;
    default:
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
}

} // namespace

std::string writeJsonText(const nlohmann::ordered_json& value, int indent) {
    std::string out;
    write(value, indent, 0, out);
    return out;
}

std::string writeJsonText(const nlohmann::json& value, int indent) {
    std::string out;
    write(value, indent, 0, out);
    return out;
}

} // namespace velvane
