// Pictures of the host's views for people: what the main and auxiliary views hold, read
// from the host's own picture records, drawn as SVG or as a page that can be turned, and
// the minimizer's status file plotted.
//
// Nothing here knows the programs' library: a scene is read from the host's arena (the
// pictures, their vertices, line ends, labels, marks and placement, and the molecule
// names of the CommArea's table), so it shows what a program left, not what a molecule
// holds. Damaged records are drawn as far as they go and reported in `problems`.
#pragma once

#include <string>
#include <vector>

namespace view {

// ---- palette ------------------------------------------------------------------------

constexpr int kColours = 16;
// "#rrggbb" of colour number c (taken modulo 16, as the line-end flags hold 4 bits).
const char* palette(int c);
// The name of colour number c ("black" ... "white"), for the README and the legend.
const char* palette_name(int c);

// ---- scene --------------------------------------------------------------------------

// One vertex, placed (the picture's rotation, shift and scale applied), in Angstrom.
struct Atom {
    float x = 0, y = 0, z = 0;
    int colour = 7;  // from its first line end, else its label, else 7
    int mark = 0;    // mark colour of request 33, 0 = not marked
    // The atom of the molecule this vertex stands for (vertex k is atom k + 1), when the
    // picture belongs to a molecule of as many atoms: its type's name and atomic number.
    std::string type_name;  // "" = not known
    int element = 0;        // 0 = not known
    bool hidden = false;    // left out of the drawing (style_apply's no_h)
};

// One bond: a first line end and the second end after it.
struct Bond {
    int a = 0, b = 0;             // vertex indexes from 0
    int colour_a = 7, colour_b = 7;
    int style = 1;                // 1, 2 or 3 lines
};

struct Label {
    int atom = 0;  // vertex index from 0
    int colour = 7;
    std::string text;
};

struct Picture {
    int id = 0;
    int molecule = 0;  // the molecule whose header names this picture, 0 = none
    std::string name;  // that molecule's name, trailing blanks removed
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    std::vector<Label> labels;
};

struct Panel {
    int view = 1;  // 1 main, 2 auxiliary
    std::vector<Picture> pictures;
};

struct Scene {
    Panel main{1, {}};
    Panel aux{2, {}};
    std::vector<std::string> problems;  // damaged records, one line each
};

// Reads the views from the host memory now attached (host::attach). A workspace without
// pictures gives two empty panels.
Scene scene_read();

// The title of a panel: "MAIN WINDOW" or "AUXILIARY WINDOW".
const char* panel_title(int view);

enum class Which { kMain, kAux, kBoth };

// An SVG document of the chosen views side by side.
std::string scene_svg(const Scene& scene, Which which);
// A self-contained HTML page of the same views: drag to rotate, wheel to zoom, atom
// numbers on hover. No external scripts, fonts or network.
std::string scene_page(const Scene& scene, Which which);
// The chosen views as the JSON object the pages draw from (texts escaped so that no name
// can end a script element).
std::string scene_json(const Scene& scene, Which which);
// A text as a JSON string, escaped the same way.
std::string json_text(const std::string& text);
// The page of the host's screen: the views, message rows, menu and prompt, taken live
// from the server that serves it (a stream of scenes at ./scene, answers posted to
// ./answer, each with the page's own token), drawn by the same code as scene_page.
std::string screen_page();

// ---- drawing options ----------------------------------------------------------------

// How the views are drawn, for a person reading them; what the host holds is unchanged.
enum class Labels {
    kHost,     // the labels the host holds (the default)
    kType,     // each atom's type name
    kElement,  // each atom's element symbol
    kNumber,   // each atom's number, as a pick names it
    kNone,     // no labels
};
struct Style {
    Labels labels = Labels::kHost;
    bool no_h = false;            // hydrogens (and their bonds and labels) left out
    bool grid = false;            // the molecules of a view side by side, not on top
    bool colour_molecule = false; // each molecule in a colour of its own
    bool operator==(const Style&) const = default;
};
// Reads one option by its name ("labels", "no-h", "layout", "colour"; value "" for
// no-h); false with *error naming what the option takes.
bool style_option(const std::string& name, const std::string& value, Style* style,
                  std::string* error);
// The options as one text ("labels=number,no-h,layout=grid,colour=molecule"; "" for the
// default), and back; false with *error for a text that is not such a list.
std::string style_text(const Style& style);
bool style_parse(const std::string& text, Style* style, std::string* error);
// Applies the options to a scene read from the host.
void style_apply(Scene* scene, const Style& style);
// The element symbol of an atomic number ("" outside 1..118).
const char* element_symbol(int z);

// ---- layout of the drawings ---------------------------------------------------------

constexpr double kPanelSize = 560;   // each view is a square panel of this many pixels
constexpr double kMargin = 20;       // around and between panels
constexpr double kTitleBand = 56;    // title and molecule names at the top of a panel
constexpr double kPad = 24;          // between the drawing and the panel's edge
constexpr double kMaxZoom = 60;      // pixels per Angstrom at most

struct Box {
    double left = 0, top = 0, width = 0, height = 0;
};
// The panel in drawing position slot (0 = the left one) and the area inside it where the
// molecules are drawn.
Box panel_box(int slot);
Box drawing_box(int slot);

// How a panel maps placed coordinates to the drawing: screen x = ox + (x - cx) * k,
// screen y = oy - (y - cy) * k (y up on the screen); the eye looks down the z axis, so a
// larger z is nearer.
struct Fit {
    double k = kMaxZoom, cx = 0, cy = 0, ox = 0, oy = 0;
    double sx(double x) const { return ox + (x - cx) * k; }
    double sy(double y) const { return oy - (y - cy) * k; }
};
// The fit that centres points (x, y pairs) in a box and makes them fill it.
Fit fit_points(const std::vector<double>& xy, const Box& box);

// ---- minimization status file -------------------------------------------------------

constexpr int kTerms = 5;  // bond, angle, torsion, out-of-plane, van der Waals

struct Report {
    int iteration = 0;
    double energy = 0, gradient = 0;
    double terms[kTerms] = {};
    bool has_terms = false;  // false when the file ended before the report's second line
};

enum class RunEnd { kNone, kComplete, kTerminated, kFailed };

struct Status {
    std::string date;      // start date text
    std::string molecule;  // name as written, trailing blanks removed
    int n_atoms = -1, n_bonds = -1;
    std::vector<Report> reports;
    RunEnd end = RunEnd::kNone;
    std::string failure;   // a failed run's reason as its banner gives it, "" when none
    std::string mark;      // said beside the banner ("iteration limit reached"), set by the caller
    std::string ended;     // end date text, "" when none
    int seconds = -1;      // length of the run, -1 when not given
    std::vector<std::string> problems;  // a cut line, a report that does not read
};

// Reads a status file's text. False, with the reason in *error, when the text is not a
// status file; a file that was cut short reads as far as it is whole.
bool status_parse(const std::string& text, Status* out, std::string* error);

// The energy plot: total energy and the five term energies against the iteration number,
// the gradient measure on a log scale, the end banner noted.
std::string status_svg(const Status& status, const std::string& title);

// ---- shared by the writers ----------------------------------------------------------

// Text made safe for XML and HTML: bytes above 127 read as Latin-1, control characters
// shown as '?', and & < > " escaped.
std::string xml_text(const std::string& text);
// A number for SVG coordinates, with at most two decimals and no exponent.
std::string num(double v);
// The style and the view-drawing script that the view page and the screen page share.
std::string page_style();
std::string page_view_script();

}  // namespace view
