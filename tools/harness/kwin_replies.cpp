// SPDX-License-Identifier: MIT
// kwin's list read with nlohmann's JSON parser.
#include "harness/kwin_replies.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace harness {

namespace {

// Turns the JSON text of kwin's list into plain values: kwin_layout parses it, then walks its
// windows and outputs, with rectangle and text converting the members that need a check first. The
// parser's own exceptions leave kwin_layout as std::runtime_error.
KwinRectangle rectangle(const nlohmann::json &values)
{
    // Checked before indexing, as operator[] on a const array does not check its range. This error
    // is not one of nlohmann's, so it passes kwin_layout's second catch unchanged.
    if (!values.is_array() || values.size() != 4)
        throw std::runtime_error("a rectangle that is not four numbers: " + values.dump());
    // [10, 20, 800.5, 600] becomes x 10, y 20, width 800.5, height 600; an element that is no
    // number throws nlohmann's type error.
    return {values[0].get<double>(), values[1].get<double>(), values[2].get<double>(), values[3].get<double>()};
}

// A string member; empty when it is null (a window without a title).
std::string text(const nlohmann::json &object, const char *name)
{
    // A missing member throws here; only a null one reads as empty.
    const nlohmann::json &value = object.at(name);
    return value.is_null() ? std::string() : value.get<std::string>();
}

} // namespace

KwinLayout kwin_layout(const std::string &json)
{
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception &error) {
        throw std::runtime_error(std::string("kwin's list is no JSON: ") + error.what());
    }
    KwinLayout layout;
    // Valid JSON can still lack a member or hold the wrong type, so reading has its own catch,
    // which quotes the whole answer.
    try {
        for (const nlohmann::json &entry : answer.at("windows"))
            layout.windows.push_back({entry.at("id").get<std::string>(), text(entry, "title"), text(entry, "app_id"),
                                      rectangle(entry.at("client")), rectangle(entry.at("frame")),
                                      entry.at("output").get<std::string>(), entry.at("visible").get<bool>()});
        for (const nlohmann::json &entry : answer.at("outputs"))
            layout.outputs.push_back({entry.at("name").get<std::string>(), rectangle(entry.at("geometry")),
                                      entry.at("scale").get<double>()});
    } catch (const nlohmann::json::exception &error) {
        throw std::runtime_error("kwin's list cannot be read (" + std::string(error.what()) + "): " + json);
    }
    return layout;
}

} // namespace harness
