"""The programs answered on the screen's page in a real headless browser: the sample
butane fit done by clicks alone, minsetup's pick and getmol's menu by a click, a wrong
answer refused on the page, and minim stopped by the Stop button while its plot grows.
One browser serves every test of the file."""
import os
import time
import unittest

import screenlib
from screenlib import BrowserTest, Page, ScreenRun, Workspace, wait_until

# The pairs of the sample fit (examples/fit-butane.events): atom K of the main molecule
# (1) and of the auxiliary one (3).
FIT_ATOMS = [1, 2, 3, 4, 8, 9]


def load(ws, *items):
    """getmol run by a script that loads the named molecules."""
    script = "".join("item %s\n" % i for i in items) + "quit\n"
    path = os.path.join(ws.dir, "load.events")
    with open(path, "w") as f:
        f.write(script)
    r = ws.run("getmol", "--events", path)
    assert r.returncode == 0, r.stderr


class ProgramsOnThePage(BrowserTest):

    def setUp(self):
        self.ws = None
        self.screen = None

    def tearDown(self):
        if self.screen:
            self.screen.kill()
        if self.ws:
            self.ws.remove()

    def start(self, program, *examples, options=()):
        if not self.ws:
            self.ws = Workspace(*examples)
        self.screen = ScreenRun(self.ws, program, *options)
        return Page(self.driver, self.screen)

    def test_butane_fit_by_clicks_alone(self):
        # Each molecule in a colour of its own, so the two conformers can be told apart.
        page = self.start("fit", "BUTANEA.MOL", "BUTANEG.MOL", options=("--colour", "molecule"))
        page.wait_prompt("pick")
        self.assertEqual(page.click_item("BUTANEA"), "chose item 1 (BUTANEA)")
        page.wait_prompt("pick")
        self.assertEqual(page.click_item("BUTANEG"), "chose item 2 (BUTANEG)")
        for atom in FIT_ATOMS:
            for view, molecule in ((1, 1), (2, 3)):
                page.wait_prompt("pick")
                taken = page.click_atom(view, molecule, atom)
                self.assertTrue(taken.startswith("picked molecule %d atom %d " % (molecule, atom)),
                                taken)
        page.wait_prompt("pick")
        page.click_item("READY TO FIT")
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        self.assertIn("Root mean square distance =  0.690\n", self.screen.out())
        wait_until("the end on the page",
                   lambda: page.js("return document.body.getAttribute('data-ended')"))
        # The fitted molecule is drawn in the main view now, beside the main molecule.
        for molecule in (1, 3):
            self.assertTrue(page.js("return pcScreen.where(1, arguments[0], 1)", molecule),
                            "molecule %d is not drawn in the main view" % molecule)
        self.assertIn("Root mean square distance =  0.690", page.messages())
        shot = os.environ.get("PC_SCREENSHOT")
        if shot:
            self.driver.save_screenshot(shot)

    def test_minsetup_pick_answered_by_a_click(self):
        self.ws = Workspace("ETHANE.MOL", "METHANOL.MOL")
        load(self.ws, "ETHANE", "METHANOL")
        # Side by side, so that a click names one molecule's atom alone.
        page = self.start("minsetup", options=("--layout", "grid"))
        page.wait_prompt("pick")
        # The menu is empty: nothing to choose from but the atoms.
        self.assertEqual(page.js("return document.querySelectorAll('#menu button').length"), 0)
        self.assertEqual(page.click_atom(1, 3, 2), "picked molecule 3 atom 2 (O3)")
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        self.assertIn("SETUP COMPLETE", self.screen.out())
        self.assertIn("picked molecule 3 atom 2 (O3)\n", self.screen.out())

    def test_getmol_menu_by_a_click_and_a_wrong_answer_refused(self):
        page = self.start("getmol", "ETHANE.MOL", "METHANOL.MOL")
        page.wait_prompt("menu")
        # An atom pick is no answer to getmol's menu: refused on the page, asked again.
        status = page.js("""
            return fetch('answer' + location.search, {method: 'POST', body: 'pick 1 1'})
                .then(function (r) { return r.status; });""")
        self.assertEqual(status, 202)
        wait_until("the refusal on the page", lambda: "not an answer to a menu" in page.note())
        self.assertIn("'pick 1 1'", page.note())
        self.assertIsNone(self.screen.proc.poll(), "the wrong answer ended the run")
        page.wait_prompt("menu")
        self.assertEqual(page.click_item("METHANOL"), "chose item 2 (METHANOL)")
        page.wait_prompt("menu")
        wait_until("METHANOL in the main view", lambda: page.js("return pcScreen.where(1, 1, 1)"))
        page.d.find_element(screenlib.By.ID, "quit").click()
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        listed = self.ws.pchost("list").stdout
        self.assertIn("METHANOL", listed)
        self.assertNotIn("ETHANE", listed)

    def test_mm2read_line_box_and_cancel(self):
        # A typed line from the line box: the MM2 output file's name.
        page = self.start("mm2read", "ACETONE.O85")
        page.wait_prompt("typed")
        page.d.find_element(screenlib.By.ID, "line").send_keys("ACETONE.O85")
        page.d.find_element(screenlib.By.ID, "send").click()
        self.assertEqual(page.wait_answers(1), ["typed 'ACETONE.O85'"])
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        self.assertIn("ACETONE", self.ws.pchost("list").stdout)
        # Cancel is the terminal's Ctrl-Z: the prompt is left and nothing is read.
        page = self.start("mm2read")
        page.wait_prompt("typed")
        page.d.find_element(screenlib.By.ID, "cancel").click()
        self.assertEqual(page.wait_answers(1), ["cancelled the typed line"])
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        self.assertEqual(self.ws.pchost("list").stdout.count("ACETONE"), 1)

    def test_minim_stopped_by_the_stop_button_while_its_plot_grows(self):
        # Shaken far from its minimum: thousands of iterations, so Stop comes while it runs.
        self.ws = Workspace()
        self.ws.shaken("TRICOSAN.MOL")
        load(self.ws, "TRICOSAN")
        path = os.path.join(self.ws.dir, "setup.events")
        with open(path, "w") as f:
            f.write("pick 1 1\n")
        self.assertEqual(self.ws.run("minsetup", "--events", path).returncode, 0)
        # A run that would go on for long: only the button ends it.
        self.ws.pchost("set", "iterations=32767", "tolerance=0.000001")
        page = self.start("minim")
        page.wait_prompt("key")
        seen = set()

        def grown():
            seen.add(page.js("return pcScreen.reports"))
            return len([n for n in seen if n]) >= 3
        wait_until("the plot growing", grown)
        self.assertIsNone(self.screen.proc.poll(), "minim ended before Stop")
        page.d.find_element(screenlib.By.ID, "stop").click()
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        with open(os.path.join(self.ws.dir, "MINIM.STA")) as f:
            self.assertIn("Minimization Terminated Before Complete", f.read())
        wait_until("the end of the run on the plot",
                   lambda: page.js("return pcScreen.plotEnd") == "terminated")
        self.assertIn("pressed the key 's'", page.answers())
        self.assertGreater(page.js("return pcScreen.reports"), max(n for n in seen if n) - 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
