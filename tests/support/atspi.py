# SPDX-License-Identifier: MIT
# Reads Ticklane's windows over the accessibility bus as a screen reader does (needs the
# system's python3 with gir1.2-atspi-2.0). One command a run:
#   atspi.py tree TITLE         prints the window's tree (role, name, description, states,
#                               actions), then the controls that a reader cannot tell
#                               apart: no name, a symbol for a name, a name two share.
#                               Exit 1 when there is one.
#   atspi.py role TITLE         the window's role
#   atspi.py focus TITLE NAME   gives the named control the focus
#   atspi.py press TITLE NAME   the control's first action (Press), as a reader does it
#   atspi.py text TITLE NAME    the control's text
#   atspi.py extents TITLE NAME x y width height of the control in its window
# A NAME that no object has whole finds the first whose name begins with it.
#   atspi.py listen FILE        writes every name change of an object, as "NAME", one a
#                               line, until it is ended; "listening" first once it is ready
# A control is what a reader lets the user reach or act on: an object that shows and
# takes the focus or has an action.
import re
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "Ticklane":
            return app
    sys.exit("no application named Ticklane on the accessibility bus")


def window(title):
    app = application()
    for i in range(app.get_child_count()):
        win = app.get_child_at_index(i)
        if win is None or win.get_name() != title:
            continue
        if win.get_state_set().contains(Atspi.StateType.SHOWING):
            return win
    sys.exit(f"no window titled '{title}' shows")


def children(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child


def actions(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


STATES = ("showing", "focusable", "focused", "selected", "checked", "enabled", "editable")


def states(node):
    held = node.get_state_set()
    return [s for s in STATES if held.contains(getattr(Atspi.StateType, s.upper()))]


def is_control(node):
    held = node.get_state_set()
    if not held.contains(Atspi.StateType.SHOWING):
        return False
    return held.contains(Atspi.StateType.FOCUSABLE) or bool(actions(node))


# A name says what it is in words: at least one word of two letters ("OK" counts, "N",
# "+" and "|<" do not).
def is_words(name):
    return re.search(r"[^\W\d_]{2}", name) is not None


def tree(title):
    win = window(title)
    controls = []

    def walk(node, depth):
        name = node.get_name() or ""
        line = f"{'  ' * depth}{node.get_role_name()} '{name}'"
        if node.get_description():
            line += f" ({node.get_description()})"
        line += f" [{' '.join(states(node))}]"
        if actions(node):
            line += f" actions: {', '.join(actions(node))}"
        print(line)
        if node is not win and is_control(node):
            controls.append((node.get_role_name(), name))
        for child in children(node):
            walk(child, depth + 1)

    walk(win, 0)
    faults = []
    seen = {}
    for role, name in controls:
        if not name.strip():
            faults.append(f"a {role} without a name")
        elif not is_words(name):
            faults.append(f"a {role} named by a symbol: '{name}'")
        seen.setdefault(name, []).append(role)
    for name, roles in seen.items():
        if name.strip() and len(roles) > 1:
            faults.append(f"{len(roles)} controls named '{name}': {', '.join(roles)}")
    named = sum(1 for _, name in controls if name.strip() and is_words(name))
    print(f"controls: {len(controls)}, named in words: {named}")
    for fault in faults:
        print(f"FAULT: {fault}")
    return 1 if faults else 0


# The control of that name that shows (a field before the label that names it); failing
# that, the first object whose name begins so (a name of several lines).
def control(title, name):
    exact, begins = [], []

    def walk(node):
        shown = node.get_state_set().contains(Atspi.StateType.SHOWING)
        own = node.get_name() or ""
        if shown and own == name:
            exact.insert(len(exact) if not is_control(node) else 0, node)
        elif shown and own.startswith(name):
            begins.append(node)
        for child in children(node):
            walk(child)

    walk(window(title))
    if not exact and not begins:
        sys.exit(f"no control named '{name}' shows in '{title}'")
    return (exact or begins)[0]


def listen(path):
    out = open(path, "w", buffering=1)

    def changed(event):
        out.write(f"{event.source.get_name()}\n")

    listener = Atspi.EventListener.new(changed)
    listener.register("object:property-change:accessible-name")
    out.write("listening\n")
    Atspi.event_main()


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "tree":
        return tree(args[0])
    if command == "role":
        print(window(args[0]).get_role_name())
    elif command == "focus":
        node = control(*args)
        if not node.get_component_iface().grab_focus():
            sys.exit(f"'{args[1]}' did not take the focus")
    elif command == "press":
        node = control(*args)
        node.get_action_iface().do_action(0)
    elif command == "text":
        text = control(*args).get_text_iface()
        print(text.get_text(0, text.get_character_count()))
    elif command == "extents":
        box = control(*args).get_component_iface().get_extents(Atspi.CoordType.WINDOW)
        print(box.x, box.y, box.width, box.height)
    elif command == "listen":
        listen(args[0])
    else:
        sys.exit(f"unknown command '{command}'")
    return 0


if __name__ == "__main__":
    sys.exit(main())
