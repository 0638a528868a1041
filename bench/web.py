"""bench/web.sh's runs: the page and the desktop program in turn, each for FRAMES frames with the
harness's timing, and the medians over the runs."""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from browser import Browser, Server  # noqa: E402

web, desktop, frames, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
REPORT = re.compile(r"start-up ([\d.]+) ms .*median ([\d.]+) ms, p99 ([\d.]+) ms")


def parse(text):
    m = REPORT.search(text)
    if not m:
        raise RuntimeError("no timing report in: " + text[-500:])
    return float(m.group(1)), float(m.group(2)), float(m.group(3))


def page_run(server):
    """(time to first frame from navigation, program start-up, median frame, p99) in ms."""
    browser = Browser(os.path.join(web, "bench-profile"), 792, 569)
    try:
        browser.open(server.url(f"lagoonview.html?LAGOONVIEW_MSGBOX=stderr&LAGOONVIEW_TIMING=1&LAGOONVIEW_FRAMES={frames}"))
        deadline = time.monotonic() + 600
        started = 0
        while time.monotonic() < deadline and not any("frame time" in t for _, t in browser.console):
            browser.pump(0.5)
            started = started or browser.evaluate("window.lvProgramStartMs || 0")
        line = next(t for _, t in browser.console if "frame time" in t)
        startup, median, p99 = parse(line)
        return started + startup, startup, median, p99
    finally:
        browser.close()


def desktop_run(home):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", LAGOONVIEW_MSGBOX="stderr", LAGOONVIEW_TIMING="1",
               LAGOONVIEW_FRAMES=str(frames), XDG_CACHE_HOME=home)
    done = subprocess.run([os.path.join(desktop, "lagoonview")], cwd=os.path.join(desktop, "assets"), env=env,
                          capture_output=True, text=True, timeout=600)
    startup, median, p99 = parse(done.stderr)
    return startup, startup, median, p99


with Server(os.path.join(web, "site")) as server, tempfile.TemporaryDirectory() as home:
    results = {"page": [], "desktop": []}
    for run in range(runs):
        results["page"].append(page_run(server))
        results["desktop"].append(desktop_run(home))
        for name in results:
            first, startup, median, p99 = results[name][-1]
            print(f"run {run + 1} {name:8s} first frame {first:7.1f} ms (program {startup:6.1f} ms), "
                  f"frame median {median:6.2f} ms ({1000 / median:5.1f} fps), p99 {p99:6.2f} ms", flush=True)
    for name, rows in results.items():
        first, startup, median, p99 = (statistics.median(c) for c in zip(*rows))
        print(f"median   {name:8s} first frame {first:7.1f} ms (program {startup:6.1f} ms), "
              f"frame median {median:6.2f} ms ({1000 / median:5.1f} fps), p99 {p99:6.2f} ms")
