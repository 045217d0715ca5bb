#!/usr/bin/python3
"""Measures the host's screen in the browser (pchost run --screen) in a real headless
Chromium:

  latency  from the host request that first changed the picture (the host stamps each
           scene with it) to the page having drawn that scene, over the sample butane fit
           done by clicks and over a minimisation of TRICOSAN shaken from its minimum
           (stopped after a few seconds): median and 95th percentile, each run and both together;
  turning  frames per second while a 255-atom molecule (an all-trans C84 alcohol) is
           turned in the page a step a frame, and the time one frame's drawing takes.

usage: /usr/bin/python3 bench/screen_measure.py [BUILD_DIR]   (default: build)
"""
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "screen"))
sys.path.insert(0, os.path.join(ROOT, "examples"))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
os.environ["PC_BIN"] = os.path.join(build, "bin")
os.environ["PC_SOURCE"] = ROOT

import make_examples as mk  # noqa: E402
import screenlib  # noqa: E402
from screenlib import Page, ScreenRun, Workspace, wait_until  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

TURN_SECONDS = 3.0
MINIM_SECONDS = 2.0


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def summary(name, values):
    if not values:
        return "%-12s no scene drawn" % name
    return "%-12s %4d scenes  median %5.1f ms  95th percentile %5.1f ms  max %5.1f ms" % (
        name, len(values), statistics.median(values), percentile(values, 95), max(values))


def fit_latencies(driver):
    ws = Workspace("BUTANEA.MOL", "BUTANEG.MOL")
    run = ScreenRun(ws, "fit")
    try:
        page = Page(driver, run)
        for item in ("BUTANEA", "BUTANEG"):
            page.wait_prompt("pick")
            page.click_item(item)
        for atom in (1, 2, 3, 4, 8, 9):
            for view, molecule in ((1, 1), (2, 3)):
                page.wait_prompt("pick")
                page.click_atom(view, molecule, atom)
        page.wait_prompt("pick")
        page.click_item("READY TO FIT")
        run.wait()
        wait_until("the end", lambda: page.state()["ended"])
        return page.js("return pcScreen.latencies")
    finally:
        run.kill()
        ws.remove()


def minim_latencies(driver):
    ws = Workspace()
    ws.shaken("TRICOSAN.MOL")  # as the screen test does: it runs for thousands of iterations
    ws.run("getmol", "--events", write(ws, "load.events", "item TRICOSAN\nquit\n"))
    ws.run("minsetup", "--events", write(ws, "setup.events", "pick 1 1\n"))
    ws.pchost("set", "iterations=32767", "tolerance=0.000001")
    run = ScreenRun(ws, "minim")
    try:
        page = Page(driver, run)
        page.wait_prompt("key")
        time.sleep(MINIM_SECONDS)
        page.d.find_element(By.ID, "stop").click()
        run.wait()
        wait_until("the end", lambda: page.state()["ended"])
        reports = page.js("return pcScreen.reports")
        return page.js("return pcScreen.latencies"), reports
    finally:
        run.kill()
        ws.remove()


def write(ws, name, text):
    path = os.path.join(ws.dir, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def alkanol(carbons):
    """n-alkan-1-ol, all trans: 3 * carbons + 3 atoms."""
    m = mk.Chain()
    c1 = m.add("C3")
    c2 = m.add("C3", c1, 1.53)
    c3 = m.add("C3", c2, 1.53, c1, 112.0)
    o = m.add("O3", c1, 1.43, c2, mk.TET, c3, 180.0)
    m.add("H", o, 0.96, c1, 109.0, c2, 180.0)
    m.methylenes([(c1, c2, o), (c2, c1, c3)])
    m.alkyl(c3, c2, c1, carbons - 2)
    return m.molecule()


def turning(driver):
    ws = Workspace()
    atoms, bonds = alkanol(84)
    assert len(atoms) == 255, len(atoms)
    lines = ["%5d%8s%5d  %s" % (len(atoms), "", len(bonds), "C84OL")]
    for k, (t, p) in enumerate(atoms, 1):
        lines.append("%5d %-4s %9.4f%9.4f%9.4f" % (k, t, p[0], p[1], p[2]))
    for k, (a1, a2, t) in enumerate(bonds, 1):
        lines.append("%5d %5d %5d  %s" % (k, a1, a2, t))
    write(ws, "C84OL.MOL", "\n".join(lines) + "\n")
    ws.run("getmol", "--events", write(ws, "load.events", "item C84OL\nquit\n"))
    run = ScreenRun(ws, "getmol")
    try:
        page = Page(driver, run)
        page.wait_prompt("menu")
        frames, draw_ms = page.js("""
            var v = pcScreen.views[1], done = arguments[0];
            return new Promise(function (resolve) {
              var frames = 0, spent = 0, start = performance.now();
              function step() {
                var t0 = performance.now();
                v.R = v.mul(v.turn(0.013, 0.021), v.R);
                v.draw();
                spent += performance.now() - t0;
                frames++;
                if (performance.now() - start < arguments_seconds * 1000)
                  requestAnimationFrame(step);
                else
                  resolve([frames / ((performance.now() - start) / 1000), spent / frames]);
              }
              requestAnimationFrame(step);
            });""".replace("arguments_seconds", str(TURN_SECONDS)))
        drawn = page.js("return pcScreen.where(1, 1, 255) !== null")
        return frames, draw_ms, drawn
    finally:
        run.kill()
        ws.remove()


def main():
    driver = screenlib.start_browser()
    try:
        fit = fit_latencies(driver)
        minim, reports = minim_latencies(driver)
        fps, draw_ms, drawn = turning(driver)
    finally:
        screenlib.stop_browser(driver)
    print("latency from a picture-changing host request to the page having drawn it:")
    print("  " + summary("fit", fit))
    print("  " + summary("minim", minim) + "  (%d reports in %.0f s)" % (reports, MINIM_SECONDS))
    print("  " + summary("both", fit + minim))
    print("turning a 255-atom molecule in the page: %.1f frames per second, %.2f ms to draw a "
          "frame%s" % (fps, draw_ms, "" if drawn else " (atom 255 not drawn!)"))


if __name__ == "__main__":
    main()
