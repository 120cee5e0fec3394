/*
 * Finds elements by name and collects text in a pugixml tree. The text walk climbs through parent
 * and sibling links instead of recursing, and the uncapped form runs it with a limit no string
 * exceeds.
 */
#include "formats/xml_walk.h"

namespace velvane::xml {

pugi::xml_node firstDescendant(pugi::xml_node root, std::string_view name) {
    pugi::xml_node found;
    // Returning true means keep looking; with no match, `found` stays a null node.
    forEachElement(root, [&](pugi::xml_node n) {
        if (nameOf(n) != name) return true;
        found = n;
        return false;
    });
    return found;
}

std::string textContent(pugi::xml_node node) { return textContent(node, std::string::npos); }

std::string textContent(pugi::xml_node node, std::size_t maxBytes) {
    const auto capped = [&](std::string text) {
        if (text.size() <= maxBytes) return text;
        // With maxBytes 2, "aé" is three bytes and text[2] is a continuation byte, so the cut
        // moves to 1 and leaves "a".
        std::size_t cut = maxBytes;
        // Never end inside a UTF-8 sequence: back off over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        return text;
    };
    // A text node has no children to walk, so its own value is the answer.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return capped(node.value());
    std::string out;
    pugi::xml_node cur = node.first_child();
    while (cur && cur != node) {
        if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) {
            out += cur.value();
            // Text exactly at the limit walks on, since later nodes may add nothing.
            if (out.size() > maxBytes) return capped(std::move(out));
        }
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur != node && !cur.next_sibling()) cur = cur.parent();
        if (cur == node) break;
        cur = cur.next_sibling();
    }
    return capped(std::move(out));
}

std::string_view nameOf(pugi::xml_node node) { return node.name(); }

std::string_view childText(pugi::xml_node node, const char* child) { return node.child(child).child_value(); }

} // namespace velvane::xml
