// SPDX-License-Identifier: MIT
// Headless sway as an unprivileged user, its tree read from swaymsg's JSON, pictures from grim.
#include "harness/wayland_compositor.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace harness {

namespace {

// Windows float where they open, undecorated, so that a window's rectangle in the layout is its
// content area. No Xwayland: the program under test must be a Wayland client.
const char *const sway_config = R"(# Written by the test harness.
xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
output HEADLESS-2 resolution 320x240 position 3000 0
workspace 1 output HEADLESS-1
workspace 2 output HEADLESS-2
default_border none
default_floating_border none
for_window [shell="xdg_shell"] floating enable
focus_follows_mouse no
)";

// sway refuses to run as root: as root, it runs as this user.
constexpr const char *sway_user = "nobody";

// What the harness reads of swaymsg's JSON: values, arrays and objects, nothing checked beyond.
struct Json {
    // Tells which one of the fields below holds the value; the others keep their defaults. A JSON
    // null fills none of them.
    enum class Type { null, boolean, number, string, array, object } type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    // Kept in the order of the text, duplicates included; lookups go through them one by one.
    std::vector<std::pair<std::string, Json>> members;

    // The first member of that name, or null when there is none, as for a value that is no object.
    // The pointer leads into this value and lasts no longer than it does.
    const Json *member(const std::string &name) const
    {
        for (const auto &[key, value] : members)
            if (key == name)
                return &value;
        return nullptr;
    }
    // A missing member and one of another type both read as empty: a window whose name is null
    // gets an empty title instead of an error.
    std::string string_member(const std::string &name) const
    {
        const Json *value = member(name);
        return value && value->type == Type::string ? value->text : std::string();
    }
    double number_member(const std::string &name) const
    {
        const Json *value = member(name);
        return value && value->type == Type::number ? value->number : 0;
    }
    bool boolean_member(const std::string &name) const
    {
        const Json *value = member(name);
        return value && value->type == Type::boolean && value->boolean;
    }
};

// A recursive descent over the text: parse_value looks at the first character to choose the kind
// of value and calls itself for what arrays and objects hold. position_ only moves forward, and a
// mismatch throws through fail, so no half-read value is returned.
class JsonParser {
public:
    explicit JsonParser(const std::string &text) : text_(text) {}

    // Reads exactly one value. Space may follow it, such as the newline that ends a tool's output,
    // but anything else throws.
    Json document()
    {
        Json value = parse_value();
        skip_space();
        if (position_ != text_.size())
            fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        // After a mismatch found through next(), the offset is one past the character at fault,
        // since next() has already stepped over it.
        throw std::runtime_error("swaymsg's JSON: " + what + " at offset " + std::to_string(position_));
    }

    void skip_space()
    {
        while (position_ < text_.size() && std::strchr(" \t\r\n", text_[position_]))
            ++position_;
    }

    // Takes one character and steps past it. Running out of text throws here, so callers need no
    // end check of their own.
    char next()
    {
        if (position_ >= text_.size())
            fail("unexpected end");
        return text_[position_++];
    }

    void expect(const char *word)
    {
        for (const char *c = word; *c; ++c)
            if (next() != *c)
                fail(std::string("expected ") + word);
    }

    // Leaves position_ just past the value; space after it is left to the caller, which skips it
    // before looking for a separator.
    Json parse_value()
    {
        skip_space();
        Json value;
        // At the end of the text this is a null character, which falls through to the number
        // branch and fails there with "expected a value".
        const char first = position_ < text_.size() ? text_[position_] : '\0';
        if (first == '{') {
            value.type = Json::Type::object;
            ++position_;
            skip_space();
            // The empty object is settled before the loop, because the loop demands a key first.
            // That also makes a comma before the closing brace an error.
            if (position_ < text_.size() && text_[position_] == '}') {
                ++position_;
                return value;
            }
            for (;;) {
                skip_space();
                std::string key = parse_string();
                skip_space();
                if (next() != ':')
                    fail("expected ':'");
                // The value is parsed in full before the pair is built, so the key is still whole
                // when it is moved in.
                value.members.emplace_back(std::move(key), parse_value());
                skip_space();
                const char separator = next();
                if (separator == '}')
                    break;
                if (separator != ',')
                    fail("expected ',' or '}'");
            }
        } else if (first == '[') {
            value.type = Json::Type::array;
            ++position_;
            skip_space();
            // As with objects, the empty array is taken here, since each pass of the loop needs a
            // value.
            if (position_ < text_.size() && text_[position_] == ']') {
                ++position_;
                return value;
            }
            for (;;) {
                value.items.push_back(parse_value());
                skip_space();
                const char separator = next();
                if (separator == ']')
                    break;
                if (separator != ',')
                    fail("expected ',' or ']'");
            }
        } else if (first == '"') {
            value.type = Json::Type::string;
            value.text = parse_string();
        } else if (first == 't') {
            expect("true");
            value.type = Json::Type::boolean;
            value.boolean = true;
        } else if (first == 'f') {
            expect("false");
            value.type = Json::Type::boolean;
        } else if (first == 'n') {
            // Nothing to store: a new Json is already null.
            expect("null");
        } else {
            const char *start = text_.c_str() + position_;
            char *end = nullptr;
            value.type = Json::Type::number;
            // strtod finds the end of the number itself, and the terminating null of c_str() stops
            // it at the end of the text. For "1024," it yields 1024 and leaves end at the comma,
            // so position_ moves by 4.
            value.number = std::strtod(start, &end);
            if (end == start)
                fail("expected a value");
            position_ += static_cast<size_t>(end - start);
        }
        return value;
    }

    unsigned parse_hex4()
    {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = next();
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                fail("bad \\u escape");
        }
        return code;
    }

    // Writes the code point in one to four bytes: the lead byte carries the length and the top
    // bits, each later byte six bits more. 0xe9 becomes c3 a9, and 0x20ac becomes e2 82 ac.
    static void append_utf8(std::string &out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    // Starts on the opening quote and ends past the closing one, returning the text between with
    // its escapes resolved. Keys and string values both come through here.
    std::string parse_string()
    {
        if (next() != '"')
            fail("expected a string");
        std::string out;
        for (;;) {
            const char c = next();
            if (c == '"')
                return out;
            if (c != '\\') {
                // Bytes beyond ASCII are copied as they stand, so UTF-8 in a title passes through
                // unchanged.
                out += c;
                continue;
            }
            const char escaped = next();
            switch (escaped) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = parse_hex4();
                if (code >= 0xd800 && code < 0xdc00) {
                    expect("\\u");
                    code = 0x10000 + ((code - 0xd800) << 10) + (parse_hex4() - 0xdc00);
                }
                append_utf8(out, code);
                break;
            }
            default:
                out += escaped; // '"', '\\' and '/'
            }
        }
    }

    // A reference, not a copy: the text must outlive the parser.
    const std::string &text_;
    size_t position_ = 0;
};

// Collects the views (nodes with a shell) of the tree, floating ones included.
void collect_windows(const Json &node, std::vector<SwayWindow> &windows)
{
    // The presence of the member is what counts, not its value. Containers without one, such as
    // outputs and workspaces, add no window but are still searched below.
    if (node.member("shell")) {
        SwayWindow window;
        // The id passes through a double, which holds whole numbers exactly up to 2^53.
        window.id = static_cast<long long>(node.number_member("id"));
        window.title = node.string_member("name");
        window.app_id = node.string_member("app_id");
        // The container's content area: sway keeps a floating one the size its client draws.
        // ("geometry" is the size the window first asked for, never updated.)
        const Json *rect = node.member("rect");
        const Json *content = node.member("window_rect");
        // With either rectangle missing, the position and size stay as SwayWindow starts them.
        if (rect && content) {
            // window_rect is relative to the container, so the two are added for a place in the
            // layout: a container at x 100 with its content 2 further in gives 102.
            window.x = static_cast<int>(rect->number_member("x") + content->number_member("x"));
            window.y = static_cast<int>(rect->number_member("y") + content->number_member("y"));
            window.width = static_cast<int>(content->number_member("width"));
            window.height = static_cast<int>(content->number_member("height"));
        }
        window.visible = node.boolean_member("visible");
        window.focused = node.boolean_member("focused");
        windows.push_back(window);
    }
    // Tiled and floating children stand in separate lists, and the configuration makes windows
    // float, so both are followed. A node comes before its children, and tiled children before
    // floating ones.
    for (const char *children : {"nodes", "floating_nodes"})
        if (const Json *list = node.member(children))
            for (const Json &child : list->items)
                collect_windows(child, windows);
}

// A binary PPM (P6) as grim writes it; an empty picture when it is not one.
Picture parse_ppm(const std::string &data)
{
    std::istringstream in(data);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    // With a maximum of 255 each sample is one byte, which the size check and the loop below count
    // on.
    if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0)
        return {};
    in.get(); // the one whitespace character before the samples
    const auto start = static_cast<size_t>(in.tellg());
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Three bytes a pixel must follow the header, so truncated output gives an empty picture. For
    // 2 x 1 pixels after an 11-byte header, at least 11 + 6 = 17 bytes are needed.
    if (data.size() < start + count * 3)
        return {};
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Read as unsigned, since a plain char may be signed and would turn samples above 127
        // negative.
        const auto *sample = reinterpret_cast<const unsigned char *>(data.data() + start + i * 3);
        picture.pixels.push_back({sample[0], sample[1], sample[2]});
    }
    return picture;
}

// The first entry of the directory whose name passes the test.
std::string find_entry(const std::string &directory, bool (*matches)(const std::string &))
{
    // With the error code given, a directory that cannot be opened counts as having no entries,
    // and the result is empty.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        if (matches(name))
            return name;
    }
    return {};
}

bool is_wayland_socket(const std::string &name)
{
    // The dot rules out the lock file beside the socket: wayland-1 passes, wayland-1.lock does
    // not.
    return name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos;
}

bool is_ipc_socket(const std::string &name)
{
    return name.rfind("sway-ipc.", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
}

// The harness's own tools are not under test: nothing preloaded into the tests reaches them.
EnvironmentChanges tool_environment(const std::string &runtime_dir, const std::string &socket_name)
{
    return {
        {"LD_PRELOAD", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"XDG_RUNTIME_DIR", runtime_dir},
        {"WAYLAND_DISPLAY", socket_name},
    };
}

} // namespace

// Returns only once sway takes commands and its first output has the focus; otherwise it throws.
// The order matters: the configuration is written and its owner set before sway starts, and both
// sockets are found before swaymsg can be used.
SwayCompositor::SwayCompositor()
{
    const std::string &dir = runtime_dir_.path();
    const std::string config = dir + "/config";
    {
        // The inner block closes the file, writing out what is buffered, before sway is started to
        // read it.
        std::ofstream out(config);
        out << sway_config;
        if (!out)
            throw std::runtime_error("cannot write sway's configuration to " + config);
    }

    // The executable stands first for now, so that another program can be put in front of the
    // whole line; the two are split again below.
    std::vector<std::string> command = {SWAY_PATH, "-c", config};
    if (geteuid() == 0) {
        // Points to storage that a later getpwnam call may overwrite, so the ids are used right
        // away.
        const passwd *user = getpwnam(sway_user);
        if (!user)
            throw std::runtime_error(std::string("sway refuses to run as root, and there is no user ") + sway_user +
                                     " to run it as");
        // Its runtime directory is its own and no one else's, as sway requires.
        if (chown(dir.c_str(), user->pw_uid, user->pw_gid) != 0 ||
            chown(config.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot give " + dir + " to " + sway_user);
        // The change of user clears the signal that ends a launched process with the harness:
        // setpriv sets it again, so that sway does not outlive a test that dies.
        command.insert(command.begin(),
                       {SETPRIV_PATH, "--reuid=" + std::to_string(user->pw_uid),
                        "--regid=" + std::to_string(user->pw_gid), "--clear-groups", "--pdeathsig=SIGKILL", "--"});
    }
    // As root, this is setpriv, with sway's path among the arguments after "--"; otherwise it is
    // sway itself with "-c" and the configuration.
    const std::string path = command.front();
    command.erase(command.begin());
    // sway makes its sockets in XDG_RUNTIME_DIR, where the wait below looks for them. The two
    // headless outputs are the ones the configuration places and the wait asks for. Rendering is
    // in software, and sway may start without input devices.
    sway_ = std::make_unique<Process>(path, command,
                                      EnvironmentChanges{
                                          {"LD_PRELOAD", std::nullopt},
                                          {"DISPLAY", std::nullopt},
                                          {"WAYLAND_DISPLAY", std::nullopt},
                                          {"WAYLAND_SOCKET", std::nullopt},
                                          {"SWAYSOCK", std::nullopt},
                                          {"I3SOCK", std::nullopt},
                                          {"HOME", dir},
                                          {"XDG_RUNTIME_DIR", dir},
                                          {"WLR_BACKENDS", "headless"},
                                          {"WLR_HEADLESS_OUTPUTS", "2"},
                                          {"WLR_RENDERER", "pixman"},
                                          {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                      });

    // Ready once both sockets are there and sway answers on the second with both outputs.
    const bool ready = wait_until([&] {
        // True here only ends the wait early for a sway that has died; it does not mean ready,
        // which is why running() is asked again afterwards.
        if (!sway_->running())
            return true;
        if (socket_name_.empty())
            socket_name_ = find_entry(dir, is_wayland_socket);
        // Kept as a full path, as swaymsg's -s takes it, while the Wayland socket stays a bare
        // name that clients look up in XDG_RUNTIME_DIR. The path is built only from a name that
        // was found, or it would look set too soon.
        if (ipc_socket_.empty()) {
            const std::string name = find_entry(dir, is_ipc_socket);
            if (!name.empty())
                ipc_socket_ = dir + "/" + name;
        }
        if (socket_name_.empty() || ipc_socket_.empty())
            return false;
        // A socket can exist before sway answers on it; swaymsg then fails, which means "not yet".
        // One call may take up to 10 s, so the wait can run past its own bound.
        try {
            const std::string outputs = swaymsg({"-t", "get_outputs", "-r"});
            return outputs.find(sway_window_output) != std::string::npos &&
                   outputs.find(sway_other_output) != std::string::npos;
        } catch (const std::runtime_error &) {
            return false;
        }
    });
    if (!ready || !sway_->running()) {
        const std::string error = sway_->standard_error();
        // No destructor runs for an object whose constructor throws, so sway is stopped here.
        sway_->stop();
        throw std::runtime_error(std::string("sway (") + SWAY_PATH + ") did not start: " + error);
    }
    // sway opens windows on the focused output, and sway 1.10 starts with the last one focused.
    swaymsg({"--", std::string("focus output ") + sway_window_output});
}

// The body runs before any member is destroyed, so the runtime directory is still there while sway
// stops.
SwayCompositor::~SwayCompositor() { sway_->stop(); }

// For clients of this sway. Unlike tool_environment, it leaves LD_PRELOAD and DISPLAY as they are.
EnvironmentChanges SwayCompositor::client_environment() const
{
    return {{"XDG_RUNTIME_DIR", runtime_dir_.path()}, {"WAYLAND_DISPLAY", socket_name_}};
}

// Needs at least one argument, since the error message names the last one. The constructor already
// calls it while waiting, as soon as ipc_socket_ is set.
std::string SwayCompositor::swaymsg(const std::vector<std::string> &arguments)
{
    std::vector<std::string> all = {"-s", ipc_socket_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Process run(SWAYMSG_PATH, all, tool_environment(runtime_dir_.path(), socket_name_));
    const auto status = run.wait_for_exit(10s);
    // swaymsg also exits with an error when sway refuses a command. Both output streams go into
    // the message, as the reason may be on either.
    if (!status || !status->exited || status->code != 0)
        throw std::runtime_error("swaymsg " + arguments.back() + ": " + describe(status) + ": " +
                                 run.standard_output() + run.standard_error());
    return run.standard_output();
}

// Asks sway anew at each call, so the result is a snapshot. Throws when swaymsg fails or its
// output cannot be parsed.
std::vector<SwayWindow> SwayCompositor::windows()
{
    const std::string tree = swaymsg({"-t", "get_tree", "-r"});
    std::vector<SwayWindow> found;
    // The parsed tree is a temporary that lives until this call ends; the windows copy what they
    // need from it.
    collect_windows(JsonParser(tree).document(), found);
    return found;
}

// After "--", swaymsg takes the text as a command even if it begins with a dash.
void SwayCompositor::command(const std::string &command) { swaymsg({"--", command}); }

Picture SwayCompositor::capture(int x, int y, int width, int height)
{
    // The form grim's -g takes, in layout coordinates: "192,144 640x480" for a 640 x 480 area at
    // 192, 144.
    const std::string geometry =
        std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    // The dash sends the picture to standard output, so no file is needed.
    Process grim(GRIM_PATH, {"-t", "ppm", "-g", geometry, "-"}, tool_environment(runtime_dir_.path(), socket_name_));
    const auto status = grim.wait_for_exit(10s);
    // A failed capture gives an empty picture, where swaymsg throws; callers have to check for it.
    if (!status || !status->exited || status->code != 0)
        return {};
    return parse_ppm(grim.standard_output());
}

} // namespace harness
