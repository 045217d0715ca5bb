// The views as one self-contained HTML page: the scene as JSON inside the page and a
// small script that draws each view on a canvas the way the SVG does, turns it when the
// mouse drags, zooms with the wheel and names the atom under the pointer (molecule and
// atom number, as a fit asks for them).
//
// The page loads nothing: no external script, font, style or image, so it opens the
// same way on a machine without a network. Texts reach the script only as JSON strings
// with <, > and & escaped, so no name or label can end the script element.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/view/view.h"

namespace view {

namespace {

// Builds the scene as one JSON string from the inside out, then sets that string between fixed
// pieces of HTML, CSS and script to make a page. Numbers and texts go through two small
// formatters, pictures are assembled from those, and panels from pictures, so escaping happens at
// the lowest level. Atoms, bonds and labels travel as plain arrays without field names, which the
// view script reads by position: the order written here and the indexes used there must change
// together. Nothing is kept between calls; the result depends on the scene and the requested view.
std::string json_num(double v)
{
    // JSON has no spelling for NaN or infinity: printf would give "nan" or "inf", JSON.parse would
    // throw on it and no view would be drawn. Such a coordinate becomes 0 instead.
    if (!std::isfinite(v))
        v = 0;
    char text[32];
    // Six significant digits keep the page small: 12.3456789 becomes 12.3457 and 1234567 becomes
    // 1.23457e+06, which JSON accepts too. The longest result, such as -1.23457e-308, fits easily
    // in the buffer.
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

// Returns the text with its quotes, ready to stand as a JSON value. The output is pure ASCII
// whatever the input bytes are, so it reads the same under any ASCII-compatible page encoding. An
// empty text gives a pair of quotes.
std::string json_text(const std::string& s)
{
    std::string out = "\"";
    // The bytes must be taken as unsigned: with a signed char, 0xE9 would be negative, count as a
    // control character in the next test and come out as a question mark.
    for (unsigned char c : s) {
        // Control characters may not stand raw in a JSON string. Each is replaced by one visible
        // character, so a line break or tab in a name is not kept.
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c > 0x7F || c == '<' || c == '>' || c == '&' || c == '"' || c == '\\') {
            // Six characters and the terminating zero: the value is at most 0xFF, so four hex
            // digits are always enough.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));  // Latin-1 as itself
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

namespace {

// Writes one picture as an object with three arrays. A molecule number of 0 makes the script call
// it "picture" and its id instead of giving molecule and name. Ids must differ within a panel,
// since the script finds the atoms of a picture's labels through a table keyed by id.
std::string json_picture(const Picture& p)
{
    std::string s = "{\"id\":" + std::to_string(p.id) + ",\"molecule\":" +
                    std::to_string(p.molecule) + ",\"name\":" + json_text(p.name) + ",\"atoms\":[";
    // Hidden atoms are written as well, because bonds and labels refer to atoms by position and
    // leaving one out would shift those after it. The position plus one is also the atom number
    // shown to the user.
    for (size_t i = 0; i < p.atoms.size(); ++i) {
        const Atom& a = p.atoms[i];
        // Gives [x,y,z,colour,mark], with a sixth element 1 for a hidden atom; when it is absent
        // the script reads undefined, which counts as not hidden. The masks hold palette indexes
        // to 0..15, so 17 becomes 1. A mark of 0 after masking means no ring is drawn.
        s += (i ? ",[" : "[") + json_num(a.x) + "," + json_num(a.y) + "," + json_num(a.z) + "," +
             std::to_string(a.colour & 15) + "," + std::to_string(a.mark & 15) +
             (a.hidden ? ",1]" : "]");
    }
    s += "],\"bonds\":[";
    for (size_t i = 0; i < p.bonds.size(); ++i) {
        const Bond& b = p.bonds[i];
        // Both ends are counted from 0 within this picture; the script adds the picture's start in
        // its list of all the panel's atoms. Each colour paints the half of the bond next to its
        // own atom. The style goes out unmasked, as the script limits it to one to three parallel
        // lines.
        s += (i ? ",[" : "[") + std::to_string(b.a) + "," + std::to_string(b.b) + "," +
             std::to_string(b.colour_a & 15) + "," + std::to_string(b.colour_b & 15) + "," +
             std::to_string(b.style) + "]";
    }
    s += "],\"labels\":[";
    for (size_t i = 0; i < p.labels.size(); ++i) {
        const Label& l = p.labels[i];
        // The atom is again a zero-based position in this picture. If an atom has several labels,
        // all are drawn at the same spot, and the text shown for the atom under the pointer is the
        // last one.
        s += (i ? ",[" : "[") + std::to_string(l.atom) + "," + std::to_string(l.colour & 15) + "," +
             json_text(l.text) + "]";
    }
    return s + "]}";
}

}  // namespace

// Chooses the panels and adds what they share. A panel without pictures still appears, with an
// empty list, and the script titles it "(empty)".
std::string scene_json(const Scene& scene, Which which)
{
    std::string s = "{\"palette\":[";
    // The position in this list is the colour index used by atoms, marks, bonds and labels, so the
    // order must stay that of palette(). The entries are quoted without escaping.
    for (int c = 0; c < kColours; ++c)
        s += std::string(c ? "," : "") + "\"" + palette(c) + "\"";
    // Sends the layout constants along so the script need not repeat them. The zoom value caps the
    // scale chosen when fitting: a single atom has no extent and gets exactly that scale.
    s += "],\"layout\":{\"panel\":" + json_num(kPanelSize) + ",\"title\":" + json_num(kTitleBand) +
         ",\"pad\":" + json_num(kPad) + ",\"zoom\":" + json_num(kMaxZoom) + "},\"panels\":[";
    // Tracks whether a panel has been written, not the loop position: when the main view is
    // skipped, the auxiliary one must not begin with a comma.
    bool first = true;
    for (const Panel* panel : {&scene.main, &scene.aux}) {
        // The panel's own view number decides, not its place in the scene. With kAux, view 1 fails
        // its test and is skipped while the other passes; a value that is neither kMain nor kAux
        // lets both through.
        bool drawn = panel->view == 1 ? which != Which::kAux : which != Which::kMain;
        if (!drawn)
            continue;
        s += std::string(first ? "" : ",") + "{\"view\":" + std::to_string(panel->view) +
             ",\"title\":" + json_text(panel_title(panel->view)) + ",\"pictures\":[";
        for (size_t i = 0; i < panel->pictures.size(); ++i)
            s += (i ? "," : "") + json_picture(panel->pictures[i]);
        s += "]}";
        first = false;
    }
    return s + "]}";
}

namespace {

// The style both pages share.
constexpr const char* kStyle = R"(
body { background: #1C1C26; color: #DDDDDD; font-family: monospace; margin: 20px; }
#views { display: flex; gap: 20px; align-items: flex-start; }
.panel { background: #101018; border: 1px solid #4A4A5A; width: 560px; position: relative; }
.panel h2 { font-size: 16px; margin: 10px 12px 2px 12px; color: #FFFFFF; }
.panel .names { font-size: 12px; margin: 0 12px; color: #AAAAAA; height: 16px; overflow: hidden;
         white-space: nowrap; text-overflow: ellipsis; }
.panel canvas { display: block; cursor: grab; }
.panel .info { font-size: 12px; margin: 0 12px 8px 12px; height: 16px; color: #FFFF55; }
.tip { position: absolute; pointer-events: none; background: #000000; color: #FFFFFF;
       border: 1px solid #AAAAAA; font-size: 12px; padding: 1px 4px; display: none; }
p.help { font-size: 12px; color: #AAAAAA; }
)";

// The drawing of one view on a canvas, shared by both pages: PcView(panel, root, D, opts)
// makes the panel's elements in root and draws it; set(panel) takes new pictures and
// keeps the turn and the zoom; where(molecule, atom) gives an atom's place in the window;
// opts.onclick(atom or null) is called for a click that did not turn the view.
constexpr const char* kViewScript = R"(
(function () {
  'use strict';
  function names(panel) {
    if (!panel.pictures.length) return '(empty)';
    return panel.pictures.map(function (p) {
      return p.molecule ? p.molecule + ' ' + (p.name || '(unnamed)') : 'picture ' + p.id;
    }).join(', ');
  }
  function mul(a, b) {
    var r = [];
    for (var i = 0; i < 3; i++)
      for (var j = 0; j < 3; j++)
        r.push(a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j]);
    return r;
  }
  function turn(ax, ay) {
    var cx = Math.cos(ax), sx = Math.sin(ax), cy = Math.cos(ay), sy = Math.sin(ay);
    return mul([1, 0, 0, 0, cx, -sx, 0, sx, cx], [cy, 0, sy, 0, 1, 0, -sy, 0, cy]);
  }

  window.PcView = function (panel, root, D, opts) {
    var self = this, L = D.layout, W = L.panel - 2 * L.pad, H = L.panel - L.title - L.pad;
    var k, c, fx, fy, rad;
    opts = opts || {};
    this.R = [1, 0, 0, 0, 1, 0, 0, 0, 1];
    this.zoom = 1;
    this.turn = turn;
    this.mul = mul;

    var div = document.createElement('div');
    div.className = 'panel';
    div.id = panel.view === 2 ? 'view-aux' : 'view-main';
    var h = document.createElement('h2'); h.textContent = panel.title; div.appendChild(h);
    var n = document.createElement('div'); n.className = 'names'; div.appendChild(n);
    var canvas = document.createElement('canvas');
    canvas.width = L.panel; canvas.height = L.panel - L.title; div.appendChild(canvas);
    var info = document.createElement('div'); info.className = 'info'; div.appendChild(info);
    var tip = document.createElement('div'); tip.className = 'tip'; div.appendChild(tip);
    root.appendChild(div);
    var g = canvas.getContext('2d');
    var shown = [];

    function fit() {
      var atoms = [];
      panel.pictures.forEach(function (p) {
        p.atoms.forEach(function (a) { if (!a[5]) atoms.push(a); });
      });
      var x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
      c = [0, 0, 0];
      atoms.forEach(function (a) {
        x0 = Math.min(x0, a[0]); x1 = Math.max(x1, a[0]);
        y0 = Math.min(y0, a[1]); y1 = Math.max(y1, a[1]);
        c[0] += a[0]; c[1] += a[1]; c[2] += a[2];
      });
      if (atoms.length) c = c.map(function (v) { return v / atoms.length; });
      k = L.zoom;
      if (x1 > x0) k = Math.min(k, W / (x1 - x0));
      if (y1 > y0) k = Math.min(k, H / (y1 - y0));
      fx = atoms.length ? (x0 + x1) / 2 : 0; fy = atoms.length ? (y0 + y1) / 2 : 0;
      rad = Math.sqrt(atoms.reduce(function (m, a) {
        return Math.max(m, (a[0] - c[0]) * (a[0] - c[0]) + (a[1] - c[1]) * (a[1] - c[1]) +
                           (a[2] - c[2]) * (a[2] - c[2]));
      }, 0));
      n.textContent = names(panel);
    }
    function project() {
      var R = self.R, s = k * self.zoom;
      shown = [];
      panel.pictures.forEach(function (p) {
        p.atoms.forEach(function (a, i) {
          var d = [a[0] - c[0], a[1] - c[1], a[2] - c[2]];
          var q = [0, 1, 2].map(function (r) {
            return R[3 * r] * d[0] + R[3 * r + 1] * d[1] + R[3 * r + 2] * d[2] + c[r];
          });
          shown.push({ p: p, i: i, x: L.pad + W / 2 + (q[0] - fx) * s,
                       y: H / 2 - (q[1] - fy) * s, z: q[2], hidden: !!a[5] });
        });
      });
    }
    function depth(z) {
      if (!(rad > 0)) return 1;
      return Math.max(0, Math.min(1, (z - (c[2] - rad)) / (2 * rad)));
    }
    this.draw = function () {
      project();
      g.fillStyle = '#101018';
      g.fillRect(0, 0, canvas.width, canvas.height);
      var prims = [], base = 0, at = {};
      panel.pictures.forEach(function (p) {
        var start = base;
        p.bonds.forEach(function (b) {
          var a1 = shown[start + b[0]], a2 = shown[start + b[1]];
          if (!a1 || !a2 || a1.hidden || a2.hidden) return;
          [0, 1].forEach(function (half) {
            var a = half ? a2 : a1;
            prims.push({ z: (a.z + (a1.z + a2.z) / 2) / 2, o: 0, a: a, m1: a1, m2: a2,
                         colour: half ? b[3] : b[2], lines: Math.max(1, Math.min(3, b[4])) });
          });
        });
        p.atoms.forEach(function (a, i) {
          if (!a[5]) prims.push({ z: shown[start + i].z, o: 1, a: shown[start + i], colour: a[3] });
        });
        at[p.id] = start;
        base += p.atoms.length;
      });
      prims.sort(function (u, v) { return u.z !== v.z ? u.z - v.z : u.o - v.o; });
      g.lineCap = 'round';
      prims.forEach(function (q) {
        var t = depth(q.z);
        if (q.o === 0) {
          var mx = (q.m1.x + q.m2.x) / 2, my = (q.m1.y + q.m2.y) / 2;
          var dx = q.m2.x - q.m1.x, dy = q.m2.y - q.m1.y, len = Math.hypot(dx, dy);
          var nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 0;
          g.strokeStyle = D.palette[q.colour];
          g.lineWidth = 1 + 2.5 * t;
          for (var j = 0; j < q.lines; j++) {
            var o = (j - (q.lines - 1) / 2) * 3;
            g.beginPath();
            g.moveTo(q.a.x + nx * o, q.a.y + ny * o);
            g.lineTo(mx + nx * o, my + ny * o);
            g.stroke();
          }
        } else {
          g.fillStyle = D.palette[q.colour];
          g.beginPath();
          g.arc(q.a.x, q.a.y, 2 + 1.5 * t, 0, 2 * Math.PI);
          g.fill();
        }
      });
      g.lineWidth = 2;
      shown.forEach(function (s) {
        var mark = s.p.atoms[s.i][4];
        if (!mark || s.hidden) return;
        g.strokeStyle = D.palette[mark];
        g.beginPath(); g.arc(s.x, s.y, 8, 0, 2 * Math.PI); g.stroke();
      });
      g.font = '10px monospace';
      panel.pictures.forEach(function (p) {
        p.labels.forEach(function (l) {
          var s = shown[at[p.id] + l[0]];
          if (!s || s.hidden) return;
          g.fillStyle = D.palette[l[1]];
          g.fillText(l[2], s.x + 6, s.y - 5);
        });
      });
    };
    this.set = function (next) {
      panel = next;
      fit();
      self.draw();
    };
    // The atom drawn nearest to a point of the canvas (within 10 pixels; the nearer to
    // the eye where two are as near), null when none.
    function atom_at(x, y) {
      var best = null, dist = 10;
      shown.forEach(function (s) {
        if (s.hidden) return;
        var d = Math.hypot(s.x - x, s.y - y);
        if (d < dist || (best && d === dist && s.z > best.z)) { dist = d; best = s; }
      });
      return best;
    }
    this.where = function (molecule, atom) {
      var r = canvas.getBoundingClientRect(), found = null;
      shown.forEach(function (s) {
        if (s.p.molecule === molecule && s.i === atom - 1 && !s.hidden) found = s;
      });
      return found ? { x: r.left + found.x, y: r.top + found.y } : null;
    };
    // How far, in pixels, the atom is drawn from the nearest other atom shown (Infinity
    // when it is alone, null when it is not drawn).
    this.clearance = function (molecule, atom) {
      var me = null, best = Infinity;
      shown.forEach(function (s) {
        if (s.p.molecule === molecule && s.i === atom - 1 && !s.hidden) me = s;
      });
      if (!me) return null;
      shown.forEach(function (s) {
        if (s !== me && !s.hidden) best = Math.min(best, Math.hypot(s.x - me.x, s.y - me.y));
      });
      return best;
    };
    this.label_of = function (s) {
      var text = '';
      s.p.labels.forEach(function (l) { if (l[0] === s.i) text = l[2]; });
      return text;
    };

    var drag = null;
    canvas.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      drag = { x: e.clientX, y: e.clientY, moved: 0 };
      canvas.style.cursor = 'grabbing';
      e.preventDefault();
    });
    window.addEventListener('mouseup', function (e) {
      if (!drag) return;
      var click = drag.moved < 4;
      drag = null;
      canvas.style.cursor = 'grab';
      if (click && opts.onclick) {
        var r = canvas.getBoundingClientRect();
        var x = e.clientX - r.left, y = e.clientY - r.top;
        if (x >= 0 && y >= 0 && x < r.width && y < r.height) opts.onclick(atom_at(x, y));
      }
    });
    window.addEventListener('mousemove', function (e) {
      if (!drag) return;
      var dx = e.clientX - drag.x, dy = e.clientY - drag.y;
      drag = { x: e.clientX, y: e.clientY, moved: drag.moved + Math.abs(dx) + Math.abs(dy) };
      self.R = mul(turn(dy * 0.01, dx * 0.01), self.R);
      self.draw();
    });
    canvas.addEventListener('mousemove', function (e) {
      if (drag) return;
      var r = canvas.getBoundingClientRect(), s = atom_at(e.clientX - r.left, e.clientY - r.top);
      if (!s) { tip.style.display = 'none'; info.textContent = ''; return; }
      var what = (s.p.molecule ? 'molecule ' + s.p.molecule + ' ' + (s.p.name || '') :
                  'picture ' + s.p.id) + ', atom ' + (s.i + 1);
      var l = self.label_of(s);
      if (l) what += ' (' + l + ')';
      info.textContent = what;
      tip.textContent = 'atom ' + (s.i + 1);
      tip.style.left = (s.x + 10) + 'px';
      tip.style.top = (canvas.offsetTop + s.y + 8) + 'px';
      tip.style.display = 'block';
    });
    canvas.addEventListener('mouseleave', function () { tip.style.display = 'none'; });
    canvas.addEventListener('wheel', function (e) {
      e.preventDefault();
      self.zoom = Math.max(0.1, Math.min(20, self.zoom * Math.exp(-e.deltaY * 0.0015)));
      self.draw();
    }, { passive: false });
    canvas.addEventListener('dblclick', function () {
      self.R = [1, 0, 0, 0, 1, 0, 0, 0, 1];
      self.zoom = 1;
      self.draw();
    });
    fit();
    this.draw();
  };
})();
)";

// Ends inside an open style element, which kPageBody closes, so the style sheet has to come
// directly between the two.
constexpr const char* kPageHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>MAIN WINDOW and AUXILIARY WINDOW</title>
<style>)";

// Ends inside the scene's script element. Its type is not a script type, so the browser keeps the
// JSON as inert text for the boot code to parse.
constexpr const char* kPageBody = R"(</style>
</head>
<body>
<div id="views"></div>
<p class="help">Drag to turn a view, use the wheel to zoom, double-click to go back;
point at an atom for its molecule and atom number.</p>
<script type="application/json" id="scene">)";

// First closes the element holding the view script, which must have run by then to define PcView.
// The panels get no click handler here. The data-ready attribute is set after all of them are
// drawn, so it stays absent if parsing or drawing throws.
constexpr const char* kPageBoot = R"(</script>
<script>
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('scene').textContent);
  var root = document.getElementById('views');
  D.panels.forEach(function (panel) { new PcView(panel, root, D); });
  document.body.setAttribute('data-ready', '1');
})();
</script>
</body>
</html>
)";

}  // namespace

std::string scene_page(const Scene& scene, Which which)
{
    // The order is fixed by the tags left open at the end of each piece; the literal in the middle
    // closes the JSON element and opens the one for the view script. Starting from a std::string
    // makes each + a string concatenation rather than an addition of pointers.
    return std::string(kPageHead) + kStyle + kPageBody + scene_json(scene, which) +
           "</script>\n<script>" + kViewScript + kPageBoot;
}

// The screen page is in screen_page.cpp; it shares the style and the view script.
std::string page_style() { return kStyle; }
// Bare script text without its element: the caller supplies the tags and has to place it before
// any code that uses PcView.
std::string page_view_script() { return kViewScript; }

}  // namespace view
