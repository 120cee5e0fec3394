#include "formats/xml_walk.h"

namespace velvane::xml {

pugi::xml_node firstDescendant(pugi::xml_node root, std::string_view name) {
    pugi::xml_node found;
    forEachElement(root, [&](pugi::xml_node n) {
        if (nameOf(n) != name) return true;
        found = n;
        return false;
    });
    return found;
}

std::string textContent(pugi::xml_node node) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
    std::string out;
    pugi::xml_node cur = node.first_child();
    while (cur && cur != node) {
        if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata) out += cur.value();
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur != node && !cur.next_sibling()) cur = cur.parent();
        if (cur == node) break;
        cur = cur.next_sibling();
    }
    return out;
}

std::string_view nameOf(pugi::xml_node node) { return node.name(); }

std::string_view childText(pugi::xml_node node, const char* child) { return node.child(child).child_value(); }

} // namespace velvane::xml
