#!/usr/bin/python3
"""What a screen reader finds of the running pomfi-translator on the AT-SPI bus.

Usage: atspi_probe.py COMMAND [ARGUMENTS]
  main           checks the main window's role, controls, names and descriptions,
                 and that the never-visible buttons are nowhere in the tree
  help           checks the help window's role and its Close button
  text NAME      prints the text of the main window's box named NAME
  set NAME TEXT  replaces the text of the main window's box named NAME
  press NAME     presses the main window's button named NAME
Exits 1 with a message on stderr when a check fails.
"""
import sys
import time

import pyatspi

APP = "Pomfi Translator"
MAIN = "The Pomfi Translator by Tobrek"
HELP_PREFIX = "Pomfi Says...."
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW}
BUTTONS = ["Speak Pomfi", "Speak English", "Copy", "Paste", "Clear", "Help"]


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def children(node):
    return [c for c in node if c is not None]


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def window(match, seconds=10):
    """The application's top-level window whose name satisfies `match`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app.name != APP:
                continue
            for w in children(app):
                if match(w.name) and w.getState().contains(pyatspi.STATE_SHOWING):
                    return w
        time.sleep(0.1)
    fail("no such window of the program on the AT-SPI bus")


def main_window():
    return window(lambda name: name == MAIN)


def control(parent, name, role):
    found = [c for c in children(parent) if c.name == name and c.getRole() == role]
    if len(found) != 1:
        fail(f"{len(found)} controls named {name!r} with role {pyatspi.Role(role)}")
    return found[0]


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail(f"{button.name!r} offers {names}, not Press")
    action.doAction(names.index("Press"))


def check_main():
    w = main_window()
    if w.getRole() not in WINDOW_ROLES:
        fail(f"the main window's role is {w.getRoleName()}")
    for name in ["Type Message Here", "Translation"]:
        box = control(w, name, pyatspi.ROLE_TEXT)
        if not box.description or box.description == name:
            fail(f"the box {name!r} has the description {box.description!r}")
    editable = control(w, "Type Message Here", pyatspi.ROLE_TEXT).getState().contains(pyatspi.STATE_EDITABLE)
    read_only = not control(w, "Translation", pyatspi.ROLE_TEXT).getState().contains(pyatspi.STATE_EDITABLE)
    if not (editable and read_only):
        fail("the input box must be editable and the output box not")
    for name in BUTTONS:
        button = control(w, name, pyatspi.ROLE_PUSH_BUTTON)
        if name not in button.description:
            fail(f"the button {name!r} has the description {button.description!r}")
    names = [n.name for n in walk(w)]
    for hidden in ["Pad", "Un-Pad"]:
        if hidden in names:
            fail(f"a screen reader can reach {hidden!r}")
    print(f"ok: main window is a {w.getRoleName()} with {len(children(w))} controls, none of them hidden")


def check_help():
    w = window(lambda name: name.startswith(HELP_PREFIX))
    if w.getRole() not in WINDOW_ROLES:
        fail(f"the help window's role is {w.getRoleName()}")
    control(w, "Close", pyatspi.ROLE_PUSH_BUTTON)
    print(f"ok: help window is a {w.getRoleName()}")


def box(name):
    return control(main_window(), name, pyatspi.ROLE_TEXT)


def run(argv):
    command, args = (argv[0], argv[1:]) if argv else ("", [])
    if command == "main" and not args:
        check_main()
    elif command == "help" and not args:
        check_help()
    elif command == "text" and len(args) == 1:
        text = box(args[0]).queryText()
        sys.stdout.write(text.getText(0, text.characterCount))
    elif command == "set" and len(args) == 2:
        box(args[0]).queryEditableText().setTextContents(args[1])
    elif command == "press" and len(args) == 1:
        press(control(main_window(), args[0], pyatspi.ROLE_PUSH_BUTTON))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    run(sys.argv[1:])
