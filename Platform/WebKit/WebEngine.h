// WebEngine.h: the browser engine of the process (WebKitGTK, off-screen),
// private to the web view.
//
// The engine's GLib main context is driven from the main run loop: before
// the loop sleeps it serves whatever the engine has ready, and a watcher
// thread waits on the engine's file descriptors and timeout (it only polls
// them; it never calls the engine) and wakes the main run loop when there is
// something to serve. Everything that touches the engine runs on the main
// thread.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace WebEngine {

// Starts the toolkit on the display of $DISPLAY once; false when there is no
// display (web views then load nothing and evaluate to empty strings).
// Main thread only.
bool start();

// The engine context whose website data (local storage, cookies, caches)
// lives under `cachesDirectory`; one per directory, kept for the process.
WebKitWebContext* contextForCachesDirectory(const std::string& cachesDirectory);

// Serves the engine on the main thread, without returning to the run loop,
// until `condition` holds or `seconds` have passed; answers whether it holds.
bool serveUntil(const std::function<bool()>& condition, double seconds);

} // namespace WebEngine
