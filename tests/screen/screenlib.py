"""What the screen tests share: a workspace folder with sample molecules, `pchost run
PROGRAM --screen` started in it (its address read from standard error), one headless
Chromium driven through chromedriver for a whole test file, and the page's own state
read back (what the program waits for, the answers taken, where an atom is drawn).

Paths come from the environment ctest gives: PC_BIN (the programs and pchost) and
PC_SOURCE (the source tree, for examples/).
"""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By

BIN = os.environ.get("PC_BIN", "")
SOURCE = os.environ.get("PC_SOURCE", "")
PCHOST = os.path.join(BIN, "pchost")
EXAMPLES = os.path.join(SOURCE, "examples")
# Generous for a loaded machine and the sanitizer build; a passing run takes far less.
WAIT = float(os.environ.get("PC_SCREEN_WAIT", "20"))


def start_browser():
    """One headless Chromium with a fresh profile; the caller quits it."""
    opts = webdriver.ChromeOptions()
    profile = tempfile.mkdtemp(prefix="pc-screen-profile-")
    for arg in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--window-size=1400,1200", "--user-data-dir=" + profile):
        opts.add_argument(arg)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    driver.set_script_timeout(WAIT)
    driver._pc_profile = profile
    return driver


def stop_browser(driver):
    driver.quit()
    shutil.rmtree(driver._pc_profile, ignore_errors=True)


def wait_until(what, test, timeout=WAIT, every=0.02):
    """Polls test() until it gives a true value, which is returned; fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(every)


class Workspace:
    """A workspace folder of its own with copies of sample molecule files."""

    def __init__(self, *examples):
        self.dir = tempfile.mkdtemp(prefix="pc-screen-")
        subprocess.run([PCHOST, "init", self.dir], check=True, capture_output=True)
        for name in examples:
            shutil.copy(os.path.join(EXAMPLES, name), self.dir)

    def pchost(self, *args, stdin=subprocess.DEVNULL):
        """A pchost command run to its end in the folder."""
        return subprocess.run([PCHOST, *args], cwd=self.dir, stdin=stdin,
                              capture_output=True, text=True, timeout=120)

    def run(self, *args):
        """A program run to its end without a screen (for the steps before the one shown)."""
        return self.pchost("run", *args)

    def shaken(self, example, amount=1.0, seed=17):
        """A copy of a sample molecule file with every atom moved at random (by a fixed
        seed) up to `amount` Angstrom along each axis: far from its minimum, so that a
        minimisation of it takes thousands of iterations."""
        import random
        rng = random.Random(seed)
        with open(os.path.join(EXAMPLES, example)) as f:
            lines = f.read().split("\n")
        n = int(lines[0].split()[0])
        for i in range(1, n + 1):
            k, t, *xyz = lines[i].split()
            v = [float(c) + rng.uniform(-amount, amount) for c in xyz]
            lines[i] = "%5d %-4s %9.4f%9.4f%9.4f" % (int(k), t, *v)
        with open(os.path.join(self.dir, example), "w") as f:
            f.write("\n".join(lines))

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class ScreenRun:
    """`pchost run PROGRAM --screen ...` in a workspace folder; standard output and error
    are collected in files, and the page's address is read from standard error."""

    URL = re.compile(r"pchost: the screen of \S+: (http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]+))")

    def __init__(self, ws, program, *options, stdin=subprocess.DEVNULL, pty_fd=None):
        self.ws = ws
        self.out_path = os.path.join(ws.dir, program + ".out")
        self.err_path = os.path.join(ws.dir, program + ".err")
        out = open(self.out_path, "w")
        err = open(self.err_path, "w")
        if pty_fd is not None:
            stdin = out = pty_fd
        self.proc = subprocess.Popen([PCHOST, "run", program, "--screen", *options],
                                     cwd=ws.dir, stdin=stdin, stdout=out, stderr=err,
                                     start_new_session=pty_fd is not None,
                                     preexec_fn=_controlling(pty_fd))
        match = wait_until("the screen's address", lambda: self.URL.search(self.err()))
        self.url, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)

    def out(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def err(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def path(self, name):
        return "http://127.0.0.1:%d%s" % (self.port, name)

    def wait(self, timeout=WAIT):
        return self.proc.wait(timeout=timeout)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def _controlling(fd):
    if fd is None:
        return None

    def make():
        import fcntl
        import termios
        fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
    return make


class Page:
    """The screen page open in the shared browser."""

    def __init__(self, driver, run):
        self.d = driver
        self.run = run
        driver.get(run.url)
        wait_until("the page", lambda: self.js("return window.pcScreen && pcScreen.drawn > 0"))

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def state(self):
        """What the page shows: prompt, seq (scenes received), drawn (the scene drawn), echo
        (the answers taken), note, ended."""
        return self.js("return pcScreen.state()")

    def prompt(self):
        return self.state()["prompt"]

    def wait_prompt(self, kind):
        def asks():
            st = self.state()
            return st["prompt"] == kind and st["seq"] == st["drawn"]
        wait_until("the prompt '%s' (now '%s')" % (kind, self.prompt()), asks)

    def echo(self):
        return "\n".join(self.state()["echo"])

    def note(self):
        return self.d.find_element(By.ID, "note").text

    def messages(self):
        return self.d.find_element(By.ID, "messages").text

    def click_at(self, x, y):
        a = ActionBuilder(self.d, duration=0)
        a.pointer_action.move_to_location(int(round(x)), int(round(y)))
        a.pointer_action.click()
        a.perform()

    def turn(self, view, dx):
        """Drags the view dx pixels across with the mouse, as a person turns it."""
        box = self.js("var r = document.querySelector(arguments[0] + ' canvas')"
                      ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
                      "#view-main" if view == 1 else "#view-aux")
        a = ActionBuilder(self.d, duration=0)
        a.pointer_action.move_to_location(int(box[0]), int(box[1]))
        a.pointer_action.pointer_down()
        for step in range(1, 6):
            a.pointer_action.move_to_location(int(box[0] + dx * step / 5), int(box[1] + dx * step / 10))
        a.pointer_action.pointer_up()
        a.perform()

    def click_atom(self, view, molecule, atom):
        """Clicks where the page draws the atom and waits for the pick to be taken; a view
        where another atom is drawn too near it is turned first, as a person would."""
        for _ in range(12):
            clear = self.js("return pcScreen.clearance(arguments[0], arguments[1], arguments[2])",
                            view, molecule, atom)
            if clear is None or clear >= 8:
                break
            self.turn(view, 60)
        where = self.js("return pcScreen.where(arguments[0], arguments[1], arguments[2])",
                        view, molecule, atom)
        if not where:
            raise AssertionError("atom %d of molecule %d is not drawn in view %d"
                                 % (atom, molecule, view))
        before = len(self.answers())
        self.click_at(where["x"], where["y"])
        return self.wait_answers(before + 1)[-1]

    def answers(self):
        return self.state()["echo"]

    def click_item(self, text):
        before = len(self.answers())
        buttons = [b for b in self.d.find_elements(By.CSS_SELECTOR, "#menu button")
                   if b.get_attribute("data-text") == text]
        if not buttons:
            raise AssertionError("no menu item %r on the page" % text)
        buttons[0].click()
        return self.wait_answers(before + 1)[-1]

    def wait_answers(self, count):
        """The answers taken, once there are at least count (the latest last)."""
        wait_until("%d answers taken (now %s)" % (count, self.answers()),
                   lambda: len(self.answers()) >= count)
        return self.answers()


class BrowserTest(unittest.TestCase):
    """One browser for all the tests of a file."""

    @classmethod
    def setUpClass(cls):
        if not BIN or not os.path.exists(PCHOST):
            raise unittest.SkipTest("PC_BIN does not name a build with pchost")
        cls.driver = start_browser()

    @classmethod
    def tearDownClass(cls):
        stop_browser(cls.driver)
