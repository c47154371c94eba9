#!/usr/bin/python3
"""Opens the designer on the example the way a screen reader user would (keyboard only) and checks
over AT-SPI that its controls have names and roles and that its status line is read: after
"Save All" and after the size check (F4) the status line is found by what it says, and the change
reached the accessibility bus as a name change, which is what a screen reader announces.

Run by scripts/atspi-check.sh, which starts the program with "/x" in a copy of the example under
Xvfb with a private D-Bus session and accessibility bus. Exits 0 when all was read, 1 with the
problems found.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, __file__.rsplit("/", 1)[0] + "/lib")
from atspi_session import audit, key, problems, say, the_app, wait_gone, wait_window, walk  # noqa: E402

announced = []


def on_name_change(event):
    try:
        if event.source.getRoleName() == "label":
            announced.append(event.source.name)
    except Exception:
        pass  # the source went away


def pump(seconds):
    """Lets the accessibility bus deliver its events for `seconds`."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.iteration(False):
            pass
        time.sleep(0.05)


def status_line(window, starts):
    """The label of `window` whose name starts with `starts`, once it shows."""
    end = time.time() + 15
    while time.time() < end:
        pump(0.2)
        for acc in walk(window):
            if acc.getRoleName() == "label" and acc.name.startswith(starts):
                return acc
    return None


def expect_status(window, starts, after):
    label = status_line(window, starts)
    if label is None:
        names = [a.name for a in walk(window) if a.getRoleName() == "label"]
        problems.append(f"after {after} no status line read '{starts}...'; labels: {names}")
        return
    say(f"  status line after {after}: '{label.name}' ({label.description})")
    if not any(text.startswith(starts) for text in announced):
        problems.append(f"the status line's '{label.name}' after {after} was not announced")


pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

app = the_app()
main = wait_window(app, "filler", "Demo Notes")
say("Alt+D, Edit Design:")
key("alt+d")
designer = wait_window(app, "dialog", "Korvex Design editor")
audit(designer)

# "Save &All" shares its access key with the menu's "&About": the menu is the sure way.
say("Alt+P, S: Save All from the Project menu:")
key("alt+p")
key("s")
expect_status(designer, "Saved lines: ", "Save All")

say("F4, check the size:")
announced.clear()
key("F4")
expect_status(designer, " kByte: ", "the size check")

say("Alt+C, close:")
key("alt+c")
wait_gone(app, designer)

for problem in problems:
    print("PROBLEM:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
