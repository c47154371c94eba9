#!/usr/bin/python3
"""Installs the example the way a screen reader user would: only with the keyboard, reading
every window and box through AT-SPI (what Orca hears), and checking on the way that every control
the keyboard reaches has a name and a role and that the edit fields are labelled.

Run by scripts/atspi-check.sh, which starts the installer under Xvfb with a private D-Bus session
and accessibility bus. Arguments: the target folder to type, the first line of the readme, the
first line of the licence. Exits 0 when the installation went through, 1 with the problems found.
"""
import sys
import time

sys.path.insert(0, __file__.rsplit("/", 1)[0] + "/lib")
from atspi_session import (announce, audit, expect_focus, focused, key, labels_of, problems,  # noqa: E402
                           say, spoken_text, text_of, the_app, type_text, wait_gone, wait_window, windows)

TARGET = sys.argv[1]
README_LINE, LICENCE_LINE = (line.strip() for line in sys.argv[2:4])

app = the_app()
main = wait_window(app, "filler", "Demo Notes")
say(f"Window: {main.name}")
audit(main)

say("Tab round the window:")
order = []
for _ in range(20):
    key("Tab")
    acc = focused(main)
    say(f"  {announce(acc)}")
    if acc is None:
        problems.append("Tab left the window")
        break
    if order and acc == order[0]:
        break
    order.append(acc)
names = [a.name for a in order]
for wanted in ("Install to drive and directory", "Group name to create or use", "Start Installation",
               "Read/License", "Exit Setup"):
    if wanted not in names:
        problems.append(f"Tab never reaches '{wanted}'")
if names.index("Install to drive and directory") > names.index("Start Installation"):
    problems.append("Tab reaches the buttons before the target field")

say("Alt+R, the readme:")
key("alt+r")
readme = wait_window(app, "dialog", "Readme.txt")
audit(readme)
view = expect_focus(readme, "text", "Readme.txt", "the readme opens on")
if view is not None and README_LINE not in text_of(view):
    problems.append("the readme's text is not readable")
say(f"  reads: {text_of(view).splitlines()[0] if view else ''}")
key("Escape")
wait_gone(app, readme)

say("Alt+I, the target folder (from the button after the fields):")
while focused(main) is not None and focused(main).name != "Start Installation":
    key("Tab")
key("alt+i")
field = expect_focus(main, "text", "Install to drive and directory", "Alt+I")
if field is not None:
    say(f"  labelled by: {labels_of(field)}")
    if "Install to drive and directory" not in labels_of(field):
        problems.append("the target field is not tied to its label")
key("ctrl+a")
type_text(TARGET)
if field is not None and text_of(field) != TARGET:
    problems.append(f"the target field holds '{text_of(field)}'")

say("Alt+S, start the installation:")
key("alt+s")
licence = wait_window(app, "dialog", "License.txt")
audit(licence)
view = expect_focus(licence, "text", "License.txt", "the licence opens on")
say(f"  reads: {text_of(view).splitlines()[0] if view else ''}")
if view is not None and LICENCE_LINE not in text_of(view):
    problems.append("the licence's text is not readable")
key("alt+a")
wait_gone(app, licence)

# The questions of the run, answered as a user would: the focused button is read, Tab moves to
# the wanted one, and Space presses it.
answers = [("Do you want to INSTALL this application", "Yes"),
           ("Installation done", "OK"),
           ("Run this application", "No")]
for question, answer in answers:
    box = None
    end = time.time() + 60
    while box is None and time.time() < end:
        for w in windows(app):
            if w.getRoleName() in ("dialog", "alert") and question in spoken_text(w):
                box = w
        time.sleep(0.2)
    if box is None:
        problems.append(f"no box asked '{question}'")
        break
    say(f"Box '{box.name}': {spoken_text(box)}")
    audit(box)
    for _ in range(5):
        if announce(focused(box)).startswith(answer + " push button"):
            break
        key("Tab")
    expect_focus(box, "push button", answer, "  the answer")
    key("space")
    wait_gone(app, box, timeout=30)

for problem in problems:
    print("PROBLEM:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
