#include "formats/xml_budget.h"

#include <algorithm>

namespace velvane::xml {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the text resumes after `close` at or after `from`, or the text's end when it never comes.
std::size_t after(std::string_view text, std::size_t from, std::string_view close) {
    const std::size_t at = text.find(close, from);
    return at == std::string_view::npos ? text.size() : at + close.size();
}

// Past the '>' ending a start or end tag at `from`, counting its attributes (a '>' inside a quoted value
// does not end the tag).
std::size_t pastTag(std::string_view text, std::size_t from, std::size_t& attributes) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>') return i + 1;
        if (c == '=') ++attributes;
        if (c == '"' || c == '\'') {
            const std::size_t end = text.find(c, i + 1);
            if (end == std::string_view::npos) return text.size();
            i = end;
        }
    }
    return text.size();
}

} // namespace

std::size_t countNodes(std::string_view text) {
    std::size_t nodes = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = std::min(text.find('<', at), text.size());
        if (std::any_of(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(open),
                        [](char c) { return !isSpace(c); }))
            ++nodes;
        if (open == text.size()) break;
        const std::string_view rest = text.substr(open);
        if (rest.starts_with("<!--")) {
            at = after(text, open + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            ++nodes;
            at = after(text, open + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = after(text, open + 2, "?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            std::size_t ignored = 0;
            at = pastTag(text, open + 2, ignored);
        } else {
            ++nodes;
            at = pastTag(text, open + 1, nodes);
        }
    }
    return nodes;
}

std::optional<std::string> nodeBudgetRefusal(std::string_view text, std::string_view subject) {
    const std::size_t nodes = countNodes(text);
    if (nodes <= FREE_NODES) return std::nullopt;
    // Compared as nodes x 1,024 against bytes, so no rounding lets a text just over the density through.
    if (nodes * 1024 > MAX_NODES_PER_KB * text.size()) {
        const std::size_t perKb = nodes * 1024 / text.size();
        return std::string(subject) + " packs " + std::to_string(perKb) +
               " XML elements, attributes and texts into each KB, where a real score holds at most " +
               std::to_string(MAX_NODES_PER_KB) + ": it is refused rather than parsed";
    }
    if (nodes > MAX_NODES)
        return std::string(subject) + " is too large to read: " + std::to_string(nodes) +
               " XML elements, attributes and texts, where a score holds at most " + std::to_string(MAX_NODES);
    return std::nullopt;
}

} // namespace velvane::xml
