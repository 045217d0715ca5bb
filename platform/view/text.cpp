// The palette of the sixteen colour numbers and the text helpers the writers share.
//
// The palette is the sixteen-colour screen palette the host's colour numbers were made
// for: 0-7 the dark colours, 8-15 their bright forms. Colour 0 is black, as on the host's
// screen; the views are drawn on a near-black ground so that it still shows faintly.
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/view/view.h"

namespace view {

namespace {

struct Colour {
    const char* hex;
    const char* name;
};

constexpr Colour kPalette[kColours] = {
    {"#000000", "black"},      {"#0000AA", "blue"},          {"#00AA00", "green"},
    {"#00AAAA", "cyan"},       {"#AA0000", "red"},           {"#AA00AA", "magenta"},
    {"#AA5500", "brown"},      {"#AAAAAA", "light grey"},    {"#555555", "dark grey"},
    {"#5555FF", "light blue"}, {"#55FF55", "light green"},   {"#55FFFF", "light cyan"},
    {"#FF5555", "light red"},  {"#FF55FF", "light magenta"}, {"#FFFF55", "yellow"},
    {"#FFFFFF", "white"},
};

}  // namespace

const char* palette(int c) { return kPalette[c & 15].hex; }
const char* palette_name(int c) { return kPalette[c & 15].name; }

std::string xml_text(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x80) {  // Latin-1 to UTF-8
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    v = v < -1e7 ? -1e7 : v > 1e7 ? 1e7 : v;
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

}  // namespace view
