// A headless browser driven through its debugging pipe, for tests of the view page:
// open a file, dispatch real mouse events, evaluate an expression, take a screenshot,
// and collect every console error and uncaught exception the page raised.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/view/tools.h"

namespace viewtest {

struct Browser {
    pid_t pid = 0;
    int to = -1, from = -1;   // commands to the browser, replies and events from it
    std::string pending;      // bytes read but not yet a whole message
    int next_id = 1;
    std::string session;      // the page's session
    std::vector<std::string> events;
    std::string profile;      // fresh user data folder, removed at the end
};

// Starts the browser on a blank page of width x height pixels; false with *why when the
// browser is missing or does not answer.
bool browser_start(Browser* b, int width, int height, std::string* why);
// Opens a URL and waits for its load event.
bool browser_open(Browser* b, const std::string& url, std::string* why);
// Sends a command to the page and waits for its reply ("" after a failure or a timeout).
std::string browser_call(Browser* b, const std::string& method, const std::string& params);
// A mouse event: type mousePressed, mouseMoved or mouseReleased; button none or left.
bool browser_mouse(Browser* b, const char* type, double x, double y, const char* button);
// The value of a JavaScript expression that gives a string.
std::string browser_eval(Browser* b, const std::string& expression);
Image browser_screenshot(Browser* b);
// The console errors, warnings of failed loads and exceptions seen so far, one a line.
std::vector<std::string> browser_errors(const Browser* b);
void browser_stop(Browser* b);

}  // namespace viewtest
