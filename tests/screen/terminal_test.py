"""The terminal and the screen's page answering one run: getmol at a pseudo-terminal with
--screen; the person at the terminal chooses one molecule, the page the next, and each
side shows what the other answered; then the terminal leaves the menu."""
import os
import pty
import threading
import time
import unittest

import screenlib
from screenlib import BrowserTest, Page, ScreenRun, Workspace, wait_until


class Terminal:
    """The master side of a pseudo-terminal, read into `seen` as the program prints."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.seen = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.seen += data

    def text(self):
        with self.lock:
            return self.seen.decode(errors="replace")

    def wait_for(self, part, after=0):
        try:
            return wait_until("%r at the terminal" % part, lambda: part in self.text()[after:])
        except AssertionError as e:
            raise AssertionError("%s; it shows:\n%r" % (e, self.text()))

    def type(self, text):
        os.write(self.master, text.encode())

    def close(self):
        os.close(self.slave)
        os.close(self.master)


class TerminalAndPage(BrowserTest):

    def test_terminal_and_page_answer_one_run(self):
        ws = Workspace("ETHANE.MOL", "METHANOL.MOL")
        term = Terminal()
        run = ScreenRun(ws, "getmol", pty_fd=term.slave)
        try:
            page = Page(self.driver, run)
            term.wait_for("[number | name | quit] > ")
            page.wait_prompt("menu")
            # The terminal answers first: the page shows what it took.
            mark = len(term.text())
            term.type("1\n")
            page.wait_answers(1)
            self.assertEqual(page.answers(), ["chose item 1 (ETHANE)"])
            term.wait_for("[number | name | quit] > ", mark)
            page.wait_prompt("menu")
            # Then the page: the terminal's prompt line is ended and the answer shown there.
            mark = len(term.text())
            self.assertEqual(page.click_item("METHANOL"), "chose item 2 (METHANOL)")
            term.wait_for("chose item 2 (METHANOL)\r\n", mark)
            term.wait_for("[number | name | quit] > ", mark)
            # The page closed, the program goes on at the terminal.
            self.driver.get("about:blank")
            time.sleep(0.3)
            self.assertIsNone(run.proc.poll(), "closing the page ended the run")
            mark = len(term.text())
            term.type("quit\n")
            term.wait_for("quit\r\n", mark)
            self.assertEqual(run.wait(), 0, run.err())
            listed = ws.pchost("list").stdout
            self.assertIn("ETHANE", listed)
            self.assertIn("METHANOL", listed)
        finally:
            run.kill()
            term.close()
            ws.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
