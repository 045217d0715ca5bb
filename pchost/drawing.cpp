// The drawing options of pchost view and pchost run --screen, read into one style.
#include <string>

#include "pchost/drawing.h"

namespace pchost {

view::Style drawing_style(const Args& args)
{
    view::Style style;
    std::string error;
    // The parser took only the values the rows name, which style_option reads all.
    for (const char* name : {"--labels", "--layout", "--colour"})
        if (args.has(name))
            view::style_option(name + 2, args.value(name), &style, &error);
    style.no_h = args.has("--no-h");
    return style;
}

}  // namespace pchost
