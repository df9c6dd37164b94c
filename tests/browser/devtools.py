"""A headless Chromium driven over the DevTools protocol, Python's standard library only.

The browser speaks the protocol on two pipes (--remote-debugging-pipe): it reads commands
on its descriptor 3 and writes answers and events on its descriptor 4, each message a JSON
text ended by a zero byte. One page (a target) is opened and every command goes to it.
"""
import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class BrowserError(RuntimeError):
    pass


def find_chromium():
    """The chromium on PATH, or None."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def _high_duplicate(fd):
    """`fd` again, numbered 10 or above, so that placing it at 3 or 4 cannot clobber another."""
    duplicate = fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10)
    os.close(fd)
    return duplicate


class Browser:
    """A fresh headless Chromium with one page, closed on leaving a `with` block."""

    def __init__(self, chromium, timeout=60.0):
        self.deadline_step = timeout
        self.profile = tempfile.TemporaryDirectory(prefix="vantrel-chromium-")
        to_browser_read, to_browser_write = (_high_duplicate(fd) for fd in os.pipe())
        from_browser_read, from_browser_write = (_high_duplicate(fd) for fd in os.pipe())
        arguments = [
            chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--hide-scrollbars", "--remote-debugging-pipe",
            "--user-data-dir=" + self.profile.name, "about:blank",
        ]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium refuses root without it

        def place_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        close_fds=False, preexec_fn=place_pipes)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.commands = to_browser_write
        self.answers = from_browser_read
        self.buffer = b""
        self.events = []
        self.next_id = 0
        self.session = None
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Network.enable")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        try:
            self.session = None
            self.call("Browser.close")
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.commands)
        os.close(self.answers)
        self.profile.cleanup()

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no answer from the browser in time")
            ready, _, _ = select.select([self.answers], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.answers, 1 << 16)
            if not chunk:
                raise BrowserError("the browser closed its pipe")
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, **params):
        """Sends a command to the page (the browser before a page is attached) and returns
        its result; events that arrive meanwhile are kept for wait_for."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + self.deadline_step
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def wait_for(self, method):
        """The first event `method` since the last wait, waiting for it if need be."""
        deadline = time.monotonic() + self.deadline_step
        while True:
            for i, event in enumerate(self.events):
                if event["method"] == method:
                    del self.events[i]
                    return event.get("params", {})
            message = self._read_message(deadline)
            if "method" in message:
                self.events.append(message)

    def load(self, url):
        """Opens `url` and returns once it has loaded with its fonts; the events of earlier
        pages are gone."""
        self.events.clear()
        self.call("Page.navigate", url=url)
        self.wait_for("Page.loadEventFired")
        self.call("Runtime.evaluate", expression="document.fonts.ready.then(() => true)",
                  awaitPromise=True)

    def requests(self):
        """The URLs the page asked for since it was loaded, as the events so far tell."""
        self.call("Runtime.evaluate", expression="0")  # lets the events in flight arrive
        return [e["params"]["request"]["url"] for e in self.events
                if e["method"] == "Network.requestWillBeSent"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def set_viewport(self, width, height, zoom=1.0, reduced_motion=True):
        """A window of `width` x `height` CSS pixels, each `zoom` device pixels (what the
        browser's zoom does), and whether the reader asks for reduced motion."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=zoom, mobile=False)
        self.call("Emulation.setEmulatedMedia", features=[
            {"name": "prefers-reduced-motion", "value": "reduce" if reduced_motion else ""}])

    def screenshot(self, x, y, width, height):
        """The PNG bytes of the page's area at CSS pixels (x, y, width, height)."""
        result = self.call("Page.captureScreenshot", format="png",
                           clip={"x": x, "y": y, "width": width, "height": height,
                                 "scale": 1})
        return base64.b64decode(result["data"])

    def accessible_text(self):
        """The text a screen reader is given: the names of the page's text nodes in the
        accessibility tree, in order, leaving out what is hidden from it."""
        nodes = self.call("Accessibility.getFullAXTree")["nodes"]
        texts = []
        for node in nodes:
            if node.get("ignored") or node.get("role", {}).get("value") != "StaticText":
                continue
            texts.append(node.get("name", {}).get("value", ""))
        return "".join(texts)
