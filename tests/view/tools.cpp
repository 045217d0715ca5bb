// Helpers of the drawing tests: tools on PATH, XML checks, rendering and PNG decoding.
#include "tests/view/tools.h"

#include <libxml/parser.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/support.h"

namespace viewtest {

// Tries the PATH entries in order and returns the first match, so an earlier directory wins.
std::string find_tool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry means the current directory, so "/usr/bin::/bin" also tries
        // "./name".
        std::string p = (dir.empty() ? "." : dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return "";
}

uint32_t Image::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    // Rows are stored top to bottom, four bytes a pixel: in an image 10 wide, (3, 2) starts at
    // byte 92. The alpha byte is dropped.
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

Image png_decode(const std::string& bytes)
{
    Image img;
    png_image png;
    // libpng requires the struct zeroed and its version set before reading begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return img;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng then
    // converts the pixels to RGBA.
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, buf.data(), 0, nullptr)) {
        png_image_free(&png);
        return img;
    }
    // The size is filled in only after a full decode, so a failed one still reports empty().
    img.width = int(png.width);
    img.height = int(png.height);
    img.rgba = std::move(buf);
    return img;
}

uint32_t rgb(const char* hex) { return uint32_t(std::strtoul(hex + 1, nullptr, 16)); }

bool near(uint32_t a, uint32_t b, int tol)
{
    // Channels are compared one by one: 0x101018 and 0x141018 differ by 4 in red, so they match at
    // tol 4 but not at 3.
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tol)
            return false;
    return true;
}

bool colour_near(const Image& img, double x, double y, uint32_t c, int r, int tol)
{
    // Searches a square, so r = 1 tests up to 9 pixels and r = 0 just the rounded one.
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (near(img.at(int(x + 0.5) + dx, int(y + 0.5) + dy), c, tol))
                return true;
    return false;
}

std::string xml_problem(const std::string& text)
{
    // Parser messages are kept off stderr, and network access is barred.
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "drawing.svg", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc) {
        xmlFreeDoc(doc);
        return "";
    }
    const xmlError* e = xmlGetLastError();
    return e && e->message ? std::string("line ") + std::to_string(e->line) + ": " + e->message
                           : "not well-formed XML";
}

Image render_svg(const std::string& svg_path, std::string* why)
{
    std::string rsvg = find_tool("rsvg-convert");
    if (rsvg.empty()) {
        *why = "rsvg-convert is not installed";
        return {};
    }
    // The PNG lands beside its source, "v.svg" giving "v.svg.png".
    std::string png = svg_path + ".png";
    pctest::RunResult r = pctest::run({rsvg, "-o", png, svg_path}, "/");
    if (r.status != 0) {
        *why = "rsvg-convert failed: " + r.err;
        return {};
    }
    Image img = png_decode(pctest::read_file(png));
    if (img.empty())
        *why = "rsvg-convert wrote no PNG";
    return img;
}

}  // namespace viewtest
