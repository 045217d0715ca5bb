"""The screen's server refuses what is not the page's own: a table of requests, each with
the status it must get and nothing of the run in the answer; the server listens on
127.0.0.1 alone and is gone with the program."""
import http.client
import socket
import subprocess
import unittest

import screenlib
from screenlib import ScreenRun, Workspace, wait_until


def request(port, method, path, headers=None, body=None, host=None):
    """One raw request (http.client sends our Host header as given); status and body."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
    c.putheader("Host", host if host is not None else "127.0.0.1:%d" % port)
    for k, v in (headers or {}).items():
        c.putheader(k, v)
    if body is not None:
        body = body.encode()
        c.putheader("Content-Length", str(len(body)))
    c.endheaders(body)
    r = c.getresponse()
    data = r.read()
    c.close()
    return r.status, data.decode(errors="replace")


def refused(address, port):
    try:
        socket.create_connection((address, port), timeout=2).close()
        return False
    except OSError:
        return True


def other_addresses():
    """This machine's addresses other than 127.0.0.1 (one of each family found)."""
    found = {"127.0.0.2", "::1"}
    try:
        for info in socket.getaddrinfo(socket.gethostname(), None):
            found.add(info[4][0])
    except OSError:
        pass
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True).stdout
        found.update(out.split())
    except OSError:
        pass
    found.discard("127.0.0.1")
    return sorted(found)


class Safety(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not screenlib.BIN:
            raise unittest.SkipTest("PC_BIN is not set")
        cls.ws = Workspace("ETHANE.MOL")
        cls.screen = ScreenRun(cls.ws, "getmol")
        port, t = cls.screen.port, cls.screen.token
        # Wait for the menu: the program is asking, and answers would be taken.
        wait_until("getmol's menu", lambda: '"prompt":"menu"' in cls.scene(port, t))

    @classmethod
    def scene(cls, port, token):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
        c.request("GET", "/scene?t=" + token)
        r = c.getresponse()
        # The first event of the stream (read through its chunks).
        line = ""
        while not line.startswith("data:"):
            line = r.readline().decode(errors="replace")
        c.close()
        return line

    @classmethod
    def tearDownClass(cls):
        cls.screen.kill()
        cls.ws.remove()

    def test_requests_that_are_not_the_pages_own_are_refused(self):
        port, t = self.screen.port, self.screen.token
        wrong = ("0" if t[0] != "0" else "1") + t[1:]
        big = "type " + "x" * 100000
        rows = [
            ("no token", "GET", "/", {}, None, None, 403),
            ("no token on the stream", "GET", "/scene", {}, None, None, 403),
            ("a wrong token", "GET", "/?t=" + wrong, {}, None, None, 403),
            ("a token one character short", "GET", "/?t=" + t[:-1], {}, None, None, 403),
            ("a wrong token on an answer", "POST", "/answer?t=" + wrong, {}, "quit", None, 403),
            ("a foreign Host header", "GET", "/?t=" + t, {}, None, "evil.example:%d" % port, 403),
            ("a Host of another port", "GET", "/?t=" + t, {}, None, "127.0.0.1:%d" % (port + 1), 403),
            ("no Host header", "GET", "/?t=" + t, {}, None, "", 403),
            ("a cross-origin POST", "POST", "/answer?t=" + t,
             {"Origin": "http://evil.example"}, "quit", None, 403),
            ("a POST the browser calls cross-site", "POST", "/answer?t=" + t,
             {"Sec-Fetch-Site": "cross-site"}, "quit", None, 403),
            ("an oversized body", "POST", "/answer?t=" + t, {}, big, None, 413),
            ("a path outside the page's own", "GET", "/etc/passwd?t=" + t, {}, None, None, 404),
            ("a path up and out", "GET", "/../../etc/passwd?t=" + t, {}, None, None, 404),
            ("the page by another method", "DELETE", "/?t=" + t, {}, None, None, 404),
            ("two lines as one answer", "POST", "/answer?t=" + t, {}, "item 1\nquit", None, 400),
            ("a script's word as an answer", "POST", "/answer?t=" + t, {}, "polls 3", None, 400),
        ]
        for reason, method, path, headers, body, host, status in rows:
            with self.subTest(reason):
                got, text = request(port, method, path, headers, body, host)
                self.assertEqual(got, status, text)
                # Nothing of the run: no scene, no page, no token.
                for secret in (t, '"views"', "<script", "ETHANE"):
                    self.assertNotIn(secret, text)
        self.assertIsNone(self.screen.proc.poll(), "a refused request ended the run")

    def test_the_pages_own_requests_are_served(self):
        port, t = self.screen.port, self.screen.token
        status, text = request(port, "GET", "/?t=" + t)
        self.assertEqual(status, 200)
        self.assertIn("pcScreen", text)
        status, _ = request(port, "GET", "/?t=" + t, host="localhost:%d" % port)
        self.assertEqual(status, 200)
        self.assertIn('"prompt":"menu"', self.scene(port, t))

    def test_listens_on_127_0_0_1_alone(self):
        for address in other_addresses():
            with self.subTest(address):
                self.assertTrue(refused(address, self.screen.port),
                                "the screen answers on " + address)

    def test_zz_the_server_ends_with_the_program(self):
        # Last of the file (the run ends here): a quit from the page ends it.
        port, t = self.screen.port, self.screen.token
        status, _ = request(port, "POST", "/answer?t=" + t, {}, "quit")
        self.assertEqual(status, 202)
        self.assertEqual(self.screen.wait(), 0, self.screen.err())
        self.assertTrue(refused("127.0.0.1", port), "the server outlived the program")


if __name__ == "__main__":
    unittest.main(verbosity=2)
