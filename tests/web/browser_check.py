"""The browser build's checks (tests/web/browser.sh): the first frames show the lagoon, holding W
moves the camera and the pointer turns it, F and Escape go to full screen and back, the console
holds no error, and a timed run reports its
frame times and ends with exit code 0."""
import base64
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "web"))
from browser import Browser, Server  # noqa: E402

web = os.path.abspath(sys.argv[1])
desktop = os.path.abspath(sys.argv[2])  # the desktop build, whose lagoonview draws the same first frames
work = os.path.join(web, "test")
os.makedirs(work, exist_ok=True)
failures = []
# The page's size: the client area the program asks for its 800 x 600 window, so that the canvas
# shows the back buffer pixel for pixel (a larger page shows it scaled).
PAGE = (792, 569)


def fail(text):
    failures.append(text)
    print("browser: FAIL " + text)


def pixels(path):
    """The screenshot as (width, height, rgb bytes)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    width, height = map(int, size.split())
    raw = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return width, height, raw


def mean(picture, x0, y0, x1, y1):
    width, _, raw = picture
    total = [0, 0, 0]
    for y in range(y0, y1):
        row = raw[(y * width + x0) * 3:(y * width + x1) * 3]
        for c in range(3):
            total[c] += sum(row[c::3])
    n = (x1 - x0) * (y1 - y0)
    return [t / n for t in total]


def distance(a, b):
    return sum((p - q) ** 2 for p, q in zip(a, b)) ** 0.5


def changed(a, b):
    """Pixels whose colour moved by more than 15 % of full scale in some channel."""
    ra, rb = a[2], b[2]
    limit = 0.15 * 255
    return sum(1 for i in range(0, len(ra), 3)
               if max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2])) > limit)


def marker(picture):
    """Pixels that still hold the back buffer's marker colour (magenta): nothing drew them."""
    raw = picture[2]
    return sum(1 for i in range(0, len(raw), 3) if raw[i] > 252 and raw[i + 1] < 3 and raw[i + 2] > 252)


def shoot(browser, name):
    path = os.path.join(work, name)
    browser.screenshot(path)
    return pixels(path)


def wait_for_lagoon(browser, seconds):
    """Screenshots until the page shows a drawn picture (light, no marker); the time it took."""
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        browser.pump(0.25)
        p = shoot(browser, "first.png")
        if marker(p) == 0 and sum(mean(p, 0, 0, p[0], p[1])) / 3 > 0.15 * 255:
            return p, time.monotonic() - started
    return None, seconds


def gl_problems(browser):
    """The console's errors, and WebGL's own complaints (which it logs as warnings)."""
    complaints = [t for level, t in browser.console if "WebGL" in t or "GL_INVALID" in t]
    return browser.errors() + complaints


with Server(os.path.join(web, "site")) as server:
    browser = Browser(os.path.join(work, "profile"), *PAGE)
    try:
        browser.open(server.url("lagoonview.html?LAGOONVIEW_MSGBOX=stderr"))
        p, first = wait_for_lagoon(browser, 120)
        if p is None:
            fail("the page showed no picture within 120 s")
        else:
            print(f"browser: first picture after {first:.1f} s")
            width, height, _ = p
            # As the desktop's first-frame checks: sky above, water below, the island between.
            sky = mean(p, 0, height // 10, width, height // 5)
            water = mean(p, 0, height * 9 // 10, width, height)
            centre = mean(p, width * 2 // 5, height * 9 // 20, width * 3 // 5, height * 11 // 20)
            water_row = mean(p, 0, height * 9 // 20, width // 20, height * 11 // 20)
            if distance(sky, water) <= 20:
                fail(f"sky {sky} and water {water} look alike")
            if sky[2] < sky[0]:
                fail(f"the sky {sky} is not blue")
            if distance(centre, water_row) <= 20 or distance(centre, water) <= 20:
                fail(f"the centre {centre} looks like the water {water_row} / {water}")
            dark = 0
            raw = p[2]
            for y in range(5, 85):
                for x in range(5, 260):
                    i = (y * width + x) * 3
                    dark += raw[i] < 40 and raw[i + 1] < 40 and raw[i + 2] < 40
            if dark <= 300:
                fail(f"the overlay's text is missing ({dark} dark pixels)")

            # The water moves on its own: W must change the picture far more than time alone.
            still0 = shoot(browser, "still0.png")
            browser.pump(0.5)
            still1 = shoot(browser, "still1.png")
            still = changed(still0, still1)
            threshold = 3 * still + 5000
            browser.key("keyDown", "w", "KeyW", 0x57)
            moved = 0
            deadline = time.monotonic() + 20
            while moved <= threshold and time.monotonic() < deadline:
                browser.pump(0.25)
                moved = changed(still1, shoot(browser, "moved.png"))
            browser.key("keyUp", "w", "KeyW", 0x57)
            print(f"browser: holding W changed {moved} pixels, time alone {still}")
            if moved <= threshold:
                fail(f"holding W changed {moved} pixels, time alone {still}")

            # The pointer moving over the canvas turns the view, as in a desktop window.
            browser.pump(0.5)
            before = shoot(browser, "before_turn.png")
            for step in range(20):
                browser.mouse("mouseMoved", 300 + 6 * step, 280)
                browser.pump(0.05)
            browser.pump(0.5)
            turned = changed(before, shoot(browser, "turned.png"))
            print(f"browser: moving the pointer changed {turned} pixels, time alone {still}")
            if turned <= threshold:
                fail(f"moving the pointer changed {turned} pixels, time alone {still}")

            # F takes the canvas to full screen (the browser grants it at the key's release, a
            # user's gesture), Escape brings it back to the page at its own size, the whole
            # picture drawn.
            def press(key, code, vk):
                browser.key("keyDown", key, code, vk)
                browser.pump(0.5)
                browser.key("keyUp", key, code, vk)
                browser.pump(1.5)

            press("f", "KeyF", 0x46)
            if browser.evaluate("document.fullscreenElement === Module.canvas") is not True:
                fail("F did not take the canvas to full screen")
            press("Escape", "Escape", 0x1B)
            size = browser.evaluate("Module.canvas.width + 'x' + Module.canvas.height")
            if browser.evaluate("document.fullscreenElement") is not None or size != f"{PAGE[0]}x{PAGE[1]}":
                fail(f"after Escape the canvas is {size}, full screen {browser.evaluate('String(document.fullscreenElement)')}")
            back = shoot(browser, "after_escape.png")
            top = mean(back, 0, 0, back[0], 20)
            if marker(back) or sum(top) / 3 < 60:
                fail(f"after Escape {marker(back)} pixels show the marker, the top rows' mean is {top}")
        for problem in gl_problems(browser):
            fail("console: " + problem)
    finally:
        browser.close()

    def run_to_exit(settings, after=None):
        """Opens the page with settings that end it, waits for its exit and checks its console;
        `after(browser)` runs before the browser closes. The console's lines."""
        browser = Browser(os.path.join(work, "profile"), *PAGE)
        try:
            browser.open(server.url("lagoonview.html?LAGOONVIEW_MSGBOX=stderr&" + settings))
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and not any("exit" in t for _, t in browser.console):
                browser.pump(0.5)
            if not any(t == "lagoonview: exit 0" for _, t in browser.console):
                fail(f"the run with {settings} did not end with exit 0")
            for problem in gl_problems(browser):
                fail("console: " + problem)
            return after(browser) if after else [t for _, t in browser.console]
        finally:
            browser.close()

    # A timed run: the harness's report at the end, in the console.
    report = [t for t in run_to_exit("LAGOONVIEW_TIMING=1&LAGOONVIEW_FRAMES=40") if "frame time min" in t]
    if not report:
        fail("the timed run printed no frame times")
    else:
        print("browser: " + report[0])

    # The third frame as the page's harness captured it (into the page's file system) beside the
    # desktop's, drawn offscreen at the same size: the same picture but for the water's waves,
    # which move with the time between the frames.
    data = run_to_exit("LAGOONVIEW_FRAMES=3&LAGOONVIEW_CAPTURE=/capture.png", lambda browser: browser.evaluate(
        "btoa(Array.from(Module.FS.readFile('/capture.png'), function (b) { return String.fromCharCode(b); }).join(''))"))
    if not data:
        fail("the page wrote no capture of its third frame")
    else:
        page_capture = os.path.join(work, "page_frame3.png")
        desktop_capture = os.path.join(work, "desktop_frame3.png")
        with open(page_capture, "wb") as f:
            f.write(base64.b64decode(data))
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", LAGOONVIEW_FRAMES="3", LAGOONVIEW_CAPTURE=desktop_capture,
                   XDG_CACHE_HOME=os.path.join(work, "cache"))
        subprocess.run([os.path.join(desktop, "lagoonview")], cwd=os.path.join(desktop, "assets"), env=env, check=True,
                       capture_output=True, timeout=120)
        same_size = pixels(page_capture)[:2] == pixels(desktop_capture)[:2]
        compared = subprocess.run(["compare", "-metric", "MAE", page_capture, desktop_capture, "null:"],
                                  capture_output=True, text=True)
        difference = float(compared.stderr.split("(")[1].split(")")[0]) if same_size and "(" in compared.stderr else 1.0
        print(f"browser: the third frame differs from the desktop's by {100 * difference:.2f} % of full scale")
        if difference > 0.03:
            fail(f"the third frame differs from the desktop's by {100 * difference:.2f} % of full scale (3 % allowed)")


if failures:
    sys.exit(1)
print("browser: ok")
