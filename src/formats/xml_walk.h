#pragma once
// Element queries over a parsed document that never recurse: a hostile file may nest elements a
// million deep, and the readers must answer it rather than overflow the stack.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace velvane::xml {

// Visits every element below root in document order; stops early when visit returns false.
template <class Visit> void forEachElement(pugi::xml_node root, Visit&& visit) {
    pugi::xml_node cur = root.first_child();
    while (cur && cur != root) {
        if (cur.type() == pugi::node_element && !visit(cur)) return;
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur != root && !cur.next_sibling()) cur = cur.parent();
        if (cur == root) return;
        cur = cur.next_sibling();
    }
}

// Visits elements below root in document order; visit says whether to go into the element's children,
// pass over them, or stop. Passing over a found element keeps a walk linear however its finds nest.
enum class Walk { Into, Over, Stop };
template <class Visit> void walkElements(pugi::xml_node root, Visit&& visit) {
    pugi::xml_node cur = root.first_child();
    while (cur && cur != root) {
        Walk next = Walk::Into;
        if (cur.type() == pugi::node_element) next = visit(cur);
        if (next == Walk::Stop) return;
        if (next == Walk::Into && cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur != root && !cur.next_sibling()) cur = cur.parent();
        if (cur == root) return;
        cur = cur.next_sibling();
    }
}

// The first element named `name` below root, in document order.
[[nodiscard]] pugi::xml_node firstDescendant(pugi::xml_node root, std::string_view name);
// Every text below the node, joined (what a browser's textContent gives).
[[nodiscard]] std::string textContent(pugi::xml_node node);
// The same, stopping at maxBytes (cut at a character boundary): for texts that are only ever short.
[[nodiscard]] std::string textContent(pugi::xml_node node, std::size_t maxBytes);
[[nodiscard]] std::string_view nameOf(pugi::xml_node node);
[[nodiscard]] std::string_view childText(pugi::xml_node node, const char* child);

} // namespace velvane::xml
