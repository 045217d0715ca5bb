// The page of the host's screen while a program runs: both views drawn as the view page
// draws them (turning and zooming kept across changes), the message rows, the active
// menu's items as buttons, what the program waits for, a line box for typed lines, and
// Cancel, Quit and Stop; the answers taken (from the page or the terminal) and the
// answers refused, and the minimisation's plot while it grows.
//
// The page is the same for every run: it takes its token from its own address and
// sends it with every request (the stream of scenes at ./scene, answers posted to
// ./answer as one event line). It loads nothing else; texts from the program reach the
// document only as text nodes, and the plot only as an image, so nothing the program
// shows can run as script.
#include <string>

#include "platform/view/view.h"

namespace view {

namespace {

// Builds the complete HTML page by joining fixed text pieces with the shared style and view
// script. In the browser, an event stream delivers each scene as JSON; the script keeps the latest
// one and redraws panels, messages, menu and prompt from it. Clicks, keys and typed lines travel
// the other way as short text commands, and the controls change state when the next scene arrives,
// not when a command is sent. The pieces are cut in the middle of elements, so they form valid
// HTML only in the order in which they are joined. This one ends inside an open style element.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>pchost screen</title>
<style>)";

// These rules follow the shared style, so they win over earlier rules of equal specificity. The
// idle and inactive classes are set by the boot script from the current prompt, and inactive
// changes only the colour of the menu items. Messages and echo keep their spaces and line breaks
// through white-space: pre, which the script relies on when it joins rows with newlines. The
// height limit on the echo makes it scroll, and the script then moves it to the newest line.
constexpr const char* kScreenStyle = R"(
#bar { display: flex; gap: 16px; align-items: center; margin-bottom: 10px; }
#program { font-size: 16px; color: #FFFFFF; font-weight: bold; }
#prompt { color: #FFFF55; }
#prompt.idle { color: #AAAAAA; }
#side { display: flex; gap: 20px; margin-top: 12px; align-items: flex-start; }
#messages { background: #000000; color: #55FF55; border: 1px solid #4A4A5A; width: 560px;
            min-height: 72px; margin: 0; padding: 6px; white-space: pre; overflow: hidden; }
#menu button { display: block; margin: 2px 0; min-width: 220px; text-align: left;
               font-family: monospace; background: #26263A; color: #FFFFFF;
               border: 1px solid #4A4A5A; padding: 3px 8px; cursor: pointer; }
#menu button:hover { background: #3A3A5A; }
#menu.inactive button { color: #888888; }
#answers { margin-top: 8px; }
#answers button { font-family: monospace; margin-right: 6px; }
#line { font-family: monospace; width: 260px; }
#note { color: #FF5555; min-height: 16px; margin-top: 6px; }
#echo { color: #AAAAAA; font-size: 12px; margin-top: 6px; white-space: pre; max-height: 150px;
        overflow-y: auto; }
#plot img { background: #FFFFFF; max-width: 560px; }
)";

// Closes the style element and ends inside an open script element, which receives the view script.
// The boot script finds these elements by id, so an id changed here must change there and in the
// style rules too. The views, menu and plot containers start empty and are filled as events
// arrive. Send is a submit button inside the form, so pressing Enter in the line box takes the
// same path as clicking it; Cancel, Quit and Stop stay outside the form and have click handlers of
// their own.
constexpr const char* kBody = R"(</style>
</head>
<body>
<div id="bar"><span id="program">pchost</span><span id="prompt" class="idle">connecting</span></div>
<div id="views"></div>
<div id="side">
  <div>
    <pre id="messages"></pre>
    <div id="plot"></div>
  </div>
  <div>
    <div id="menu"></div>
    <div id="answers">
      <form id="typed"><input id="line" autocomplete="off" maxlength="4000"
        placeholder="a typed line"> <button type="submit" id="send">Send</button></form>
      <p><button id="cancel" type="button">Cancel</button><button id="quit"
        type="button">Quit</button><button id="stop" type="button">Stop</button></p>
    </div>
    <div id="note"></div>
    <div id="echo"></div>
  </div>
</div>
<p class="help">Click an atom to pick it, a menu item to choose it; drag to turn a view,
use the wheel to zoom. While a minimisation runs, any key (or Stop) stops it.</p>
<script>)";

// Runs in a second script element, after PcView and the page elements exist. Each view is created
// once and later only given new data through set. Atom and item numbers are sent counting from 1:
// index 2 in molecule 5 becomes "pick 5 3". The prompt decides which controls are enabled, and
// they also need answers to be "page". Keys are sent only while the prompt is "key" and never from
// an input field; Escape and Enter go out as a space. The end event closes the stream, because an
// EventSource otherwise reconnects by itself.
constexpr const char* kBoot = R"(</script>
<script>
(function () {
  'use strict';
  var token = new URLSearchParams(location.search).get('t') || '';
  var q = '?t=' + encodeURIComponent(token);
  var views = {}, scene = null, ended = false;
  var S = window.pcScreen = { seq: 0, drawn: 0, latencies: [], reports: 0, ended: false,
                              views: views, answers: [] };
  var asks = { pick: 'waiting for an atom pick (click an atom) or a menu item',
               menu: 'waiting for a menu item', typed: 'waiting for a typed line',
               key: 'running: any key or Stop stops it', '': 'working' };

  function $(id) { return document.getElementById(id); }
  function note(text) { $('note').textContent = text || ''; }
  function send(line) {
    S.answers.push(line);
    fetch('answer' + q, { method: 'POST', body: line, headers: { 'Content-Type': 'text/plain' } })
      .then(function (r) { return r.text().then(function (t) { if (!r.ok) note(t); }); })
      .catch(function () { note('the program has ended'); });
  }
  function clicked(view, s) {
    if (!s) { send('miss ' + view); return; }
    if (!s.p.molecule) { note('that picture belongs to no molecule'); return; }
    send('pick ' + s.p.molecule + ' ' + (s.i + 1));
  }
  function menu(m, prompt) {
    var root = $('menu');
    root.textContent = '';
    root.className = prompt === 'pick' || prompt === 'menu' ? '' : 'inactive';
    (m ? m.items : []).forEach(function (text, i) {
      var b = document.createElement('button');
      b.type = 'button';
      b.textContent = (i + 1) + '  ' + text;
      b.setAttribute('data-item', String(i + 1));
      b.setAttribute('data-text', text);
      b.addEventListener('click', function () { send('item ' + (i + 1)); });
      root.appendChild(b);
    });
  }
  function draw() {
    var d = scene;
    d.views.panels.forEach(function (panel) {
      if (views[panel.view]) views[panel.view].set(panel);
      else views[panel.view] = new PcView(panel, $('views'), d.views, {
        onclick: function (s) { clicked(panel.view, s); } });
    });
    $('messages').textContent = d.messages.join('\n');
    menu(d.menu, d.prompt);
    $('prompt').textContent = ended ? 'the program has ended' : asks[d.prompt] || d.prompt;
    $('prompt').className = d.prompt && !ended ? '' : 'idle';
    $('program').textContent = d.program || 'pchost';
    $('echo').textContent = d.echo.join('\n');
    $('echo').scrollTop = $('echo').scrollHeight;
    note(d.note);
    var typed = d.prompt === 'typed';
    $('line').disabled = $('send').disabled = !typed || d.answers !== 'page';
    $('cancel').disabled = $('quit').disabled = !d.prompt || d.prompt === 'key' ||
      d.answers !== 'page';
    $('stop').disabled = d.prompt !== 'key' || d.answers !== 'page';
    // From the change to this drawing; not for the first scene, which may be older than
    // the page.
    if (d.changed && S.drawn) S.latencies.push(Date.now() - d.changed);
    S.drawn = d.seq;
    document.body.setAttribute('data-seq', String(d.seq));
    document.body.setAttribute('data-prompt', d.prompt);
  }

  var source = new EventSource('scene' + q);
  // A scene is drawn as it comes: the host sends a stream of changes a frame apart at
  // most, and drawing a view of a few hundred atoms takes a millisecond.
  source.onmessage = function (e) {
    scene = JSON.parse(e.data);
    S.seq = scene.seq;
    draw();
  };
  source.addEventListener('plot', function (e) {
    var p = JSON.parse(e.data), img = document.createElement('img');
    img.alt = 'energy and gradient of the minimisation';
    img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(p.svg);
    $('plot').textContent = '';
    $('plot').appendChild(img);
    S.reports = p.reports;
    S.plotEnd = p.end;
    $('plot').setAttribute('data-reports', String(p.reports));
    $('plot').setAttribute('data-end', p.end);
  });
  source.addEventListener('end', function (e) {
    ended = S.ended = true;
    source.close();
    $('prompt').textContent = 'the program has ended (' + JSON.parse(e.data).status + ')';
    $('prompt').className = 'idle';
    ['line', 'send', 'cancel', 'quit', 'stop'].forEach(function (id) { $(id).disabled = true; });
    document.body.setAttribute('data-ended', '1');
  });
  source.onerror = function () { if (ended) source.close(); };

  $('typed').addEventListener('submit', function (e) {
    e.preventDefault();
    send('type ' + $('line').value);
    $('line').value = '';
  });
  $('cancel').addEventListener('click', function () { send('cancel'); });
  $('quit').addEventListener('click', function () { send('quit'); });
  $('stop').addEventListener('click', function () { send('key s'); });
  document.addEventListener('keydown', function (e) {
    if (!scene || scene.prompt !== 'key' || e.target.tagName === 'INPUT') return;
    var k = e.key.length === 1 ? e.key : e.key === 'Escape' || e.key === 'Enter' ? ' ' : '';
    if (k) { e.preventDefault(); send('key ' + k); }
  });
  S.where = function (view, molecule, atom) {
    return views[view] ? views[view].where(molecule, atom) : null;
  };
  // What the page shows now, in one piece (for tests and measurements).
  S.state = function () {
    return { prompt: scene ? scene.prompt : '', seq: S.seq, drawn: S.drawn,
             echo: scene ? scene.echo : [], note: scene ? scene.note : '', ended: ended };
  };
  S.clearance = function (view, molecule, atom) {
    return views[view] ? views[view].clearance(molecule, atom) : null;
  };
  document.body.setAttribute('data-ready', '1');
})();
</script>
</body>
</html>
)";

}  // namespace

// Takes no run data, so nothing about a particular run is written into the text; the page learns
// all of it from the stream after loading.
std::string screen_page()
{
    // The order is fixed by the open elements: both style pieces must fall between the head and
    // the body, and the view script between the body and the boot code, which calls PcView.
    // Converting the first piece to std::string makes each + a string concatenation, since two
    // character pointers cannot be added.
    return std::string(kHead) + page_style() + kScreenStyle + kBody + page_view_script() + kBoot;
}

}  // namespace view
