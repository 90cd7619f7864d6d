#!/usr/bin/python3
"""Reads the running panel as a screen reader does (AT-SPI, through pyatspi)
and works two lights: one by its accessible action, one by Tab and Space typed
with xdotool. Each must reach duradez-sim as a WriteRandom (command 52).

    check.py SIM_LOG
"""
import json
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PATIENCE = 60  # seconds; only a guard against a hang
WRITE_RANDOM = 52


def wait_for(what, condition):
    give_up = time.monotonic() + PATIENCE
    while True:
        # Hands the events that arrived to the listener below.
        GLib.MainContext.default().iteration(False)
        value = condition()
        if value:
            return value
        if time.monotonic() > give_up:
            sys.exit(f"FAILED: no {what} within {PATIENCE} s")
        time.sleep(0.2)


# What the panel announced, as (event type, source name), as a screen reader hears it.
heard = []


def listen(event):
    try:
        heard.append((event.type, event.source.name))
    except Exception:
        pass


def announced(kind, name):
    return any(t.startswith(kind) and n == name for t, n in heard)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name and "duradez" in app.name.lower():
            return app
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def by_name(app):
    found = {}
    for node in walk(app):
        try:
            if node.name:
                found.setdefault(node.name, node)
        except Exception:
            pass
    return found


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def focused(app):
    """The name of the control that has the keyboard focus, if any."""
    for node in walk(app):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node.name
    return None


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def writes(log):
    count = 0
    with open(log) as f:
        for line in f:
            try:
                record = json.loads(line)
            except ValueError:
                continue
            if record.get("command") == WRITE_RANDOM and record.get("answered"):
                count += 1
    return count


failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
        print("  not so:", message)


def main():
    log = sys.argv[1]
    app = wait_for("accessible application named duradez", application)
    # Running: the lights are bound once the room has been read.
    nodes = wait_for("bound \"Light 2\"", lambda: (lambda n: n if "Light 2" in n and
                     n["Light 2"].getState().contains(pyatspi.STATE_ENABLED) else None)(by_name(app)))

    roles = {
        "Light 2": pyatspi.ROLE_TOGGLE_BUTTON,
        "Dimmer 2": pyatspi.ROLE_SLIDER,
        "Blind 3": pyatspi.ROLE_SLIDER,
        "Indoor temperature": None,  # a label; its text is checked below
        "Thermostat on/off": pyatspi.ROLE_TOGGLE_BUTTON,
        "Presence timer": None,
        "Door opener": pyatspi.ROLE_PUSH_BUTTON,
        "Heating or cooling": None,
        "Setpoint up": pyatspi.ROLE_PUSH_BUTTON,
    }
    for name, role in roles.items():
        node = nodes.get(name)
        expect(node is not None, f"a control named {name!r}")
        if node is None:
            continue
        print(f"{name!r}: {node.getRoleName()}, value {value_of(node)}, text {text_of(node)!r}, "
              f"description {node.description!r}")
        if role is None:
            continue
        if role == pyatspi.ROLE_TOGGLE_BUTTON and node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            # Qt 6.4's bridge tells neither a toggle-button role nor the
            # checkable state: a push button whose first action toggles says
            # the same (its checked state is followed below).
            expect(actions_of(node)[:1] == ["Toggle"], f"{name!r} toggles: {actions_of(node)}")
        else:
            expect(node.getRole() == role, f"{name!r} is a {pyatspi.Role(role)}, not {node.getRoleName()}")
        expect(node.getState().contains(pyatspi.STATE_FOCUSABLE), f"{name!r} takes the focus")
    for name in ("Dimmer 2", "Blind 3"):
        if name in nodes:
            expect(value_of(nodes[name]) is not None and 0 <= value_of(nodes[name]) <= 100, f"{name!r} has a value 0..100")
    for name in ("Indoor temperature",):
        if name in nodes:
            words = (text_of(nodes[name]) or "") + " " + nodes[name].description
            expect("\u00b0C" in words, f"{name!r} reads in degrees: {words!r}")
    if "Presence timer" in nodes:
        words = (text_of(nodes["Presence timer"]) or "") + " " + nodes["Presence timer"].description
        expect(":" in words, f"the presence timer reads minutes:seconds: {words!r}")
    unnamed = [n for n in walk(app) if n.getRole() in (pyatspi.ROLE_SLIDER, pyatspi.ROLE_PUSH_BUTTON,
                                                        pyatspi.ROLE_TOGGLE_BUTTON) and not n.name]
    expect(not unnamed, f"{len(unnamed)} controls without a name")

    # A light by its action: the command reaches the simulator, and the
    # light's pressed state follows the controller's answer.
    light = nodes["Light 2"]
    pyatspi.Registry.registerEventListener(listen, "object:state-changed:checked", "object:value-changed",
                                           "object:property-change:accessible-value")
    before = writes(log)
    was_on = checked(light)
    print("actions of 'Light 2':", actions_of(light))
    light.queryAction().doAction(0)
    wait_for("WriteRandom after the light's action", lambda: writes(log) > before)
    print("the action reached the simulator")
    wait_for(f"'Light 2' {'released' if was_on else 'pressed'} after its action", lambda: checked(light) != was_on)
    wait_for("the change of 'Light 2' announced", lambda: announced("object:state-changed:checked", "Light 2"))
    print("the change was announced")

    # A dimmer by its value, as a screen reader's slider keys set it.
    dimmer = nodes["Dimmer 2"]
    before = writes(log)
    target = 30 if value_of(dimmer) == 70 else 70
    dimmer.queryValue().currentValue = target
    wait_for("WriteRandom after setting 'Dimmer 2'", lambda: writes(log) > before)
    wait_for(f"'Dimmer 2' at {target}", lambda: value_of(dimmer) == target)
    # Qt's bridge tells a new value as a change of the accessible-value property.
    wait_for("the value of 'Dimmer 2' announced",
             lambda: announced("object:property-change:accessible-value", "Dimmer 2") or
             announced("object:value-changed", "Dimmer 2"))
    print(f"'Dimmer 2' set to {target} %, sent and announced")

    # Another light by the keyboard: Tab until it has the focus, then Space.
    window = subprocess.run(["xdotool", "search", "--name", "Duradez"], capture_output=True, text=True).stdout.split()
    expect(window, "an X window named Duradez")
    if window:
        # No window manager runs here: give the window the input focus directly.
        for w in window:
            subprocess.run(["xdotool", "windowfocus", w], check=False, stderr=subprocess.DEVNULL)
    # Each Tab waits until the focus has moved, so that a slow machine does
    # not make it tab past the light. The focus visits every control before
    # coming round again: far fewer Tabs than these reach any of them.
    order = []
    for _ in range(60):
        now = focused(app)
        if now == "Light 3":
            break
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        order.append(wait_for(f"the focus to move on from {now!r} after Tab",
                              lambda: (lambda after: after if after and after != now else None)(focused(app))))
    print("Tab visits:", ", ".join(order))
    expect(focused(app) == "Light 3", "Tab reaches 'Light 3'")
    before = writes(log)
    subprocess.run(["xdotool", "key", "space"], check=True)
    wait_for("WriteRandom after Space on 'Light 3'", lambda: writes(log) > before)
    print("Space reached the simulator")

    if failures:
        sys.exit("FAILED:\n  " + "\n  ".join(failures))
    print("PASSED")


main()
