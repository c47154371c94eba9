"""What the screen-reader checks share: reading windows and controls over AT-SPI as a screen
reader does, pressing keys as the user does, and the audit of names, roles and labels. Problems
found on the way are collected in `problems`.
"""
import subprocess
import sys
import time

import pyatspi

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
