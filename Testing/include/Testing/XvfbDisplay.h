// XvfbDisplay.h: an X display for tests that need one (the web engine).
//
// The first call starts Debian's Xvfb on a free display number, points
// DISPLAY at it for the rest of the process and stops it when the process
// ends (or dies). Main thread only.
#pragma once

#include <string>

namespace Testing {

// True once the display runs; false, with the reason, when Xvfb is missing
// or did not start. A test skips on false (under CI a skip fails the run).
bool startXvfbDisplay(std::string* why);

}
