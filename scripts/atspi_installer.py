#!/usr/bin/python3
"""Installs the example the way a screen reader user would: only with the keyboard, reading
every window and box through AT-SPI (what Orca hears), and checking on the way that every control
the keyboard reaches has a name and a role and that the edit fields are labelled.

Run by scripts/atspi-check.sh, which starts the installer under Xvfb with a private D-Bus session
and accessibility bus. Arguments: the target folder to type, the first line of the readme, the
first line of the licence. Exits 0 when the installation went through, 1 with the problems found.
"""
import subprocess
import sys
import time

import pyatspi

TARGET = sys.argv[1]
README_LINE, LICENCE_LINE = (line.strip() for line in sys.argv[2:4])
problems = []


def say(text):
    print(text, flush=True)


def fail(reason):
    """Ends the check where the user cannot go on, with what was found on the way."""
    for problem in problems + [reason]:
        print("PROBLEM:", problem, file=sys.stderr)
    sys.exit(1)


def walk(acc):
    yield acc
    for child in acc:
        if child is not None:
            yield from walk(child)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def the_app(timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Korvex":
                return app
        time.sleep(0.3)
    fail("the installer did not appear on the accessibility bus")


def windows(app):
    return [w for w in app if w is not None and showing(w)]


def wait_window(app, role, name=None, timeout=15):
    """The top-level window of `role` (and `name`) once it shows."""
    end = time.time() + timeout
    while time.time() < end:
        for w in windows(app):
            if w.getRoleName() == role and (name is None or w.name == name):
                return w
        time.sleep(0.2)
    seen = [(w.getRoleName(), w.name) for w in windows(app)]
    fail(f"no {role} {name or ''} showed; windows: {seen}")


def wait_gone(app, window, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            if not any(w == window for w in windows(app)):
                return
        except Exception:
            return  # the application has ended
        time.sleep(0.2)
    problems.append(f"{window.getRoleName()} '{window.name}' stayed open")


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
    time.sleep(0.4)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "15", "--", text], check=True)
    time.sleep(0.3)


def focused(root):
    """The control that has the keyboard focus below `root`, as a screen reader announces it."""
    for acc in walk(root):
        state = acc.getState()
        if state.contains(pyatspi.STATE_FOCUSED) and acc.getRoleName() not in ("filler", "panel", "frame", "dialog"):
            return acc
    return None


def announce(acc):
    if acc is None:
        return "(nothing has the focus)"
    text = f"{acc.name} {acc.getRoleName()}"
    if acc.description:
        text += f", {acc.description}"
    return text


def expect_focus(root, role, name, after):
    acc = focused(root)
    say(f"  {after}: {announce(acc)}")
    if acc is None or acc.getRoleName() != role or acc.name != name:
        problems.append(f"{after} should reach the {role} '{name}', it reached: {announce(acc)}")
        return None
    return acc


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def spoken_text(window):
    """What a screen reader reads of a box: its description and its labels."""
    parts = [window.description] if window.description else []
    parts += [a.name for a in walk(window) if a.getRoleName() == "label" and showing(a) and a.name]
    parts = [" ".join(p.split()) for p in parts]
    return " / ".join(dict.fromkeys(parts))


def labels_of(acc):
    return [t.name for r in acc.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for t in (r.getTarget(i) for i in range(r.getNTargets()))]


def audit(window):
    """Controls the keyboard reaches without a name or role, pictures and progress bars without a
    name, combo boxes without a label (their name is their current item), and fields named like a
    label of the window but not tied to it."""
    # A label without its field shows its "&" as written.
    label_texts = {a.name.replace("&", "") for a in walk(window) if a.getRoleName() == "label" and showing(a)}
    for acc in walk(window):
        state = acc.getState()
        role = acc.getRoleName()
        if showing(acc) and role in ("image", "progress bar") and not acc.name.strip():
            problems.append(f"{window.name}: {role} that does not say what it shows")
        if not showing(acc) or not state.contains(pyatspi.STATE_FOCUSABLE):
            continue
        if role in ("list", "list item", "filler", "scroll bar"):
            continue  # parts of a combo box or a text view, announced with it
        where = f"{window.name}: {role}"
        if not acc.name.strip():
            problems.append(f"{where} without a name")
        if role in ("unknown", "invalid"):
            problems.append(f"{where} '{acc.name}' without a role")
        if role == "combo box" and not labels_of(acc):
            problems.append(f"{where} '{acc.name}' has no label")
        if role == "text" and acc.name in label_texts and acc.name not in labels_of(acc):
            problems.append(f"{where} '{acc.name}' is not tied to its label")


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
