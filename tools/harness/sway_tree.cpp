// SPDX-License-Identifier: MIT
// sway's tree read with nlohmann's JSON parser.
#include "harness/sway_tree.h"

#include <nlohmann/json.hpp>

namespace harness {

namespace {

// A member of a JSON object when it is a string (a title may be null), else empty.
std::string text_member(const nlohmann::json &object, const char *name)
{
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A rectangle member's coordinate, 0 when it has none.
int coordinate(const nlohmann::json &object, const char *rectangle, const char *name)
{
    const auto found = object.find(rectangle);
    return found != object.end() ? found->value(name, 0) : 0;
}

void collect_windows(const nlohmann::json &node, std::vector<CompositorWindow> &windows)
{
    if (node.contains("shell")) {
        CompositorWindow window;
        window.id = node.value("id", WindowId{0});
        window.title = text_member(node, "name");
        window.app_id = text_member(node, "app_id");
        // The container's content area: sway keeps a floating one the size its client draws.
        // ("geometry" is the size the window first asked for, never updated.)
        window.x = coordinate(node, "rect", "x") + coordinate(node, "window_rect", "x");
        window.y = coordinate(node, "rect", "y") + coordinate(node, "window_rect", "y");
        window.width = coordinate(node, "window_rect", "width");
        window.height = coordinate(node, "window_rect", "height");
        window.visible = node.value("visible", false);
        windows.push_back(window);
    }
    for (const char *children : {"nodes", "floating_nodes"})
        if (const auto list = node.find(children); list != node.end())
            for (const nlohmann::json &child : *list)
                collect_windows(child, windows);
}

} // namespace

std::vector<CompositorWindow> sway_tree_windows(const std::string &tree)
{
    std::vector<CompositorWindow> windows;
    collect_windows(nlohmann::json::parse(tree), windows);
    return windows;
}

} // namespace harness
