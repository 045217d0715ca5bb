// What the drawing tests need from the machine: finding a tool on PATH, checking a file
// is well-formed XML, rendering SVG to pixels with a real renderer, and reading PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewtest {

// The full path of an executable on PATH, "" when there is none.
std::string find_tool(const std::string& name);

// An RGBA image.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width == 0; }
    // The pixel at (x, y) as 0xRRGGBB; 0 outside the image.
    uint32_t at(int x, int y) const;
};

// Decodes PNG bytes; an empty image when they are not a PNG.
Image png_decode(const std::string& bytes);

// "#rrggbb" as 0xRRGGBB.
uint32_t rgb(const char* hex);
// True when two colours differ by at most `tol` in every channel.
bool near(uint32_t a, uint32_t b, int tol = 40);
// True when a pixel of colour c (within tol) lies within r pixels of (x, y).
bool colour_near(const Image& img, double x, double y, uint32_t c, int r = 2, int tol = 40);

// "" when the text is well-formed XML, else the parser's complaint.
std::string xml_problem(const std::string& text);

// Renders an SVG file with rsvg-convert into an image; empty with *why set on failure.
Image render_svg(const std::string& svg_path, std::string* why);

}  // namespace viewtest
