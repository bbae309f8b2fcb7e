// SPDX-License-Identifier: MIT
// The kwin back end's KWin script (kwin_compositor.cpp): loaded and run for each of the harness's
// requests, it asks the harness for the request, carries it out and gives the harness its answer,
// both through KWin's callDBus, on the test's private session bus. One file for every request:
// kwin loads a script alone, with no way to share the helpers below with another.

// The object the harness serves for its scripts, as kwin_compositor.cpp names it.
const harnessName = "local.TriangleRendering.KwinHarness";
const harnessPath = "/local/TriangleRendering/KwinHarness";
const harnessInterface = "local.TriangleRendering.KwinHarness";

function windowWithId(id) {
    const found = workspace.windowList().find(w => w.internalId.toString() === id);
    if (!found)
        throw new Error("no window " + id);
    return found;
}

function outputNamed(name) {
    const found = workspace.screens.find(o => o.name === name);
    if (!found)
        throw new Error("no output " + name);
    return found;
}

// Gives the window's content area the size, centred on the output and on whole pixels of it, its
// title bar on the output.
function centre(w, o, width, height) {
    const f = w.frameGeometry, c = w.clientGeometry, g = o.geometry, s = o.devicePixelRatio;
    const left = c.x - f.x, top = c.y - f.y;
    const x = g.x + Math.round(Math.max(left, (g.width - width) / 2) * s) / s;
    const y = g.y + Math.round(Math.max(top, (g.height - height) / 2) * s) / s;
    w.frameGeometry = {x: x - left, y: y - top, width: width + f.width - c.width, height: height + f.height - c.height};
}

function rectangle(r) {
    return [r.x, r.y, r.width, r.height];
}

// Each request by its operation; what one returns is its answer.
const operations = {
    // The windows and outputs, as kwin has them now (kwin_replies.h reads them).
    list: () => ({
        windows: workspace.windowList().filter(w => w.normalWindow && !w.deleted).map(w => ({
            id: w.internalId.toString(),
            title: w.caption,
            app_id: w.resourceClass,
            client: rectangle(w.clientGeometry),
            frame: rectangle(w.frameGeometry),
            output: w.output.name,
            visible: !w.minimized && !w.hidden,
        })),
        outputs: workspace.screens.map(o => ({
            name: o.name,
            geometry: rectangle(o.geometry),
            scale: o.devicePixelRatio,
        })),
    }),
    focus: request => {
        workspace.activeWindow = windowWithId(request.window);
    },
    // No window has the keyboard then, and the window stays where it is, on show.
    focus_away: () => {
        workspace.activeWindow = null;
    },
    // Centred on its output again, as kwin places a window that opens, so that it stays on show.
    resize: request => {
        const w = windowWithId(request.window);
        centre(w, w.output, request.width, request.height);
    },
    // Centred on the other output, its content area keeping its size in the layout.
    move_to_output: request => {
        const w = windowWithId(request.window);
        const o = outputNamed(request.output);
        const width = w.clientGeometry.width, height = w.clientGeometry.height;
        workspace.sendClientToScreen(w, o);
        centre(w, o, width, height);
    },
};

callDBus(harnessName, harnessPath, harnessInterface, "Request", text => {
    const request = JSON.parse(text);
    let error = "", answer = null;
    try {
        const operation = operations[request.operation];
        if (!operation)
            throw new Error("no operation " + request.operation);
        answer = operation(request);
    } catch (thrown) {
        error = String(thrown);
    }
    callDBus(harnessName, harnessPath, harnessInterface, "Answer", request.number, error,
             JSON.stringify(answer === undefined ? null : answer));
});
