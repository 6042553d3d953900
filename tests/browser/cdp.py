"""A small driver for headless Chromium over --remote-debugging-pipe (Python standard
library only): load a page, click, type, read the DOM, take a screenshot, and wait for
what the page does (a promise in the page that settles when a condition holds, never a
fixed sleep)."""

import base64
import json
import os
import shutil
import subprocess
import tempfile


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(Exception):
    pass


class Browser:
    """One headless browser with its own profile folder; one page (tab) at a time."""

    def __init__(self, executable, timeout=30.0):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="kestrova-browser-")
        # The browser reads commands on its fd 3 and writes answers on its fd 4.
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def place_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        arguments = [
            executable,
            "--headless=new",
            "--remote-debugging-pipe",
            "--user-data-dir=" + self.profile,
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-gpu",
            "--disable-extensions",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--password-store=basic",
            "--use-mock-keychain",
            "--mute-audio",
            "--hide-scrollbars",
            "--lang=en-US",
            "about:blank",
        ]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")
        environment = dict(os.environ)
        # Sealed from the desktop: its own home, no session or system bus, no display.
        environment["HOME"] = self.profile
        environment["XDG_CONFIG_HOME"] = os.path.join(self.profile, "config")
        environment["XDG_CACHE_HOME"] = os.path.join(self.profile, "cache")
        environment["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        environment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.profile, "no-bus")
        environment.pop("DISPLAY", None)
        environment.pop("WAYLAND_DISPLAY", None)
        environment["LANG"] = "en_US.UTF-8"
        environment["LANGUAGE"] = "en"
        self.process = subprocess.Popen(
            arguments,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=place_pipes,
            pass_fds=(3, 4),
            env=environment,
            close_fds=True,
        )
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        self.session = None
        self.target = None

    # ---- protocol ----
    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                raise BrowserError("the browser closed its pipe")
            self._buffer += chunk
        message, _, self._buffer = self._buffer.partition(b"\0")
        return json.loads(message)

    def send(self, method, params=None, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read_message()
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self._events.append(answer)

    def wait_event(self, method):
        """The next event of that name (for this page), waiting for it to come."""
        while True:
            for index, event in enumerate(self._events):
                if event["method"] == method and event.get("sessionId") == self.session:
                    return self._events.pop(index)
            answer = self._read_message()
            if "method" in answer:
                self._events.append(answer)

    # ---- pages ----
    def new_page(self, width=1280, height=800):
        if self.target:
            self.send("Target.closeTarget", {"targetId": self.target}, session=False)
        self.session = None
        self.target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send(
            "Target.attachToTarget", {"targetId": self.target, "flatten": True}, session=False
        )["sessionId"]
        self._events = []
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.resize(width, height)

    def resize(self, width, height):
        self.send(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600},
        )

    def load(self, url):
        self._events = [e for e in self._events if e["method"] != "Page.loadEventFired"]
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise BrowserError("loading failed: " + result["errorText"])
        self.wait_event("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.send(
            "Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True}
        )
        if "exceptionDetails" in result:
            raise BrowserError("script failed: " + json.dumps(result["exceptionDetails"])[:500])
        return result["result"].get("value")

    def wait_for(self, condition, timeout=None):
        """Waits until the JavaScript expression holds, woken by every change of the page."""
        limit = int((timeout or self.timeout) * 1000)
        script = """new Promise((resolve) => {
          const test = () => { try { return !!(%s); } catch (e) { return false; } };
          if (test()) return resolve(true);
          const observer = new MutationObserver(() => { if (test()) { observer.disconnect(); resolve(true); } });
          observer.observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
          setTimeout(() => { observer.disconnect(); resolve(test()); }, %d);
        })""" % (condition, limit)
        if not self.evaluate(script):
            raise BrowserError("the page never showed: " + condition)

    def text(self, selector):
        return self.evaluate(
            "(() => { const n = document.querySelector(%s); return n ? n.textContent : null; })()" % json.dumps(selector)
        )

    def exists(self, selector):
        return bool(self.evaluate("!!document.querySelector(%s)" % json.dumps(selector)))

    def count(self, selector):
        return self.evaluate("document.querySelectorAll(%s).length" % json.dumps(selector))

    def click(self, selector):
        """A real pointer click at the middle of the element."""
        box = self.evaluate(
            """(() => { const n = document.querySelector(%s); if (!n) return null;
                 n.scrollIntoView({block: 'center'}); const r = n.getBoundingClientRect();
                 return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()"""
            % json.dumps(selector)
        )
        if not box:
            raise BrowserError("nothing to click at " + selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.send(
                "Input.dispatchMouseEvent",
                {"type": kind, "x": box["x"], "y": box["y"], "button": "left", "clickCount": 1},
            )

    def type(self, selector, text):
        self.evaluate("document.querySelector(%s).focus()" % json.dumps(selector))
        self.send("Input.insertText", {"text": text})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)
