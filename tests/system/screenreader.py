"""An AT-SPI client that reads programs the way a screen reader does.

It talks to the accessibility bus of an XSession started with `accessibility=True`, through the
AT-SPI client library's GObject bindings (python3-gi, gir1.2-atspi-2.0): it walks the tree of a
program's accessible objects, reads their roles, names, states, texts, values and actions, and
hears the events a screen reader listens for (focus, state, name and children changes). The
library keeps one connection a process, so one test process reads one accessibility bus.
"""

import os
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# What Orca listens for to speak: focus moves, state changes, name changes, objects coming and going.
EVENT_TYPES = ("object:state-changed", "object:property-change:accessible-name",
               "object:property-change:accessible-value", "object:children-changed", "focus:")

STATE_NAMES = {
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.CHECKABLE: "checkable",
    Atspi.StateType.ENABLED: "enabled",
    Atspi.StateType.FOCUSED: "focused",
    Atspi.StateType.FOCUSABLE: "focusable",
    Atspi.StateType.SHOWING: "showing",
}


class Event:
    def __init__(self, event):
        self.type = event.type
        self.source = event.source
        self.detail1 = event.detail1
        # Read at once: the object may be gone or changed by the time the test looks.
        self.name = _quiet(event.source.get_name)
        self.role = _quiet(event.source.get_role_name)

    def __repr__(self):
        return f"<{self.type} {self.role} {self.name!r} {self.detail1}>"


def _quiet(read, default=None):
    try:
        return read()
    except GLib.Error:
        return default


class ScreenReader:
    _connected_to = None

    def __init__(self, bus_address):
        if ScreenReader._connected_to not in (None, bus_address):
            raise RuntimeError("the AT-SPI library reads one accessibility bus a process")
        os.environ["AT_SPI_BUS_ADDRESS"] = bus_address
        Atspi.init()
        ScreenReader._connected_to = bus_address
        self.events = []
        self._listener = Atspi.EventListener.new(lambda event: self.events.append(Event(event)))
        for event_type in EVENT_TYPES:
            self._listener.register(event_type)

    def close(self):
        for event_type in EVENT_TYPES:
            self._listener.deregister(event_type)

    # -- events -----------------------------------------------------------

    def pump(self, seconds=0.0):
        """Delivers the events that arrive within `seconds`."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.pending():
                context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.01)

    def wait_until(self, predicate, timeout=10.0, what="the condition"):
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            value = predicate()
            if value:
                return value
            if time.monotonic() >= deadline:
                raise TimeoutError(f"timed out after {timeout} s waiting for {what}; heard {self.summary()}")
            self.pump(0.05)

    # Events that say only that an object is gone: a closing window sends hundreds of them.
    UNTOLD = ("object:state-changed:defunct",)

    def summary(self, last=40):
        """The events heard so far, for a failure message: the last `last` of them that a screen
        reader would speak, with a count of those left out."""
        told = [e for e in self.events if not e.type.startswith(self.UNTOLD)]
        shown = told[-last:]
        left_out = len(self.events) - len(shown)
        text = "\n  ".join(repr(e) for e in shown) or "(nothing)"
        return f"{len(shown)} events:\n  {text}" + (f"\n  ({left_out} earlier or defunct ones left out)"
                                                     if left_out else "")

    def heard(self, event_type, name=None, role=None):
        """The events heard so far whose type starts with `event_type`, from objects of that
        name and role if given."""
        return [e for e in self.events if e.type.startswith(event_type)
                and (name is None or e.name == name) and (role is None or e.role == role)]

    def focused(self):
        """The names of the objects that took the focus, in order, as a screen reader speaks them."""
        return [e.name for e in self.events if e.type == "object:state-changed:focused" and e.detail1 == 1]

    # -- the tree ---------------------------------------------------------

    @staticmethod
    def application(pid):
        """The accessible application of the process, or None while it has not registered."""
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and _quiet(app.get_process_id) == pid:
                return app
        return None

    @staticmethod
    def children(node):
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]

    @classmethod
    def find_all(cls, node, role=None, name=None):
        """The objects below `node` (depth first, in tree order) with that role and name."""
        found = []
        for child in cls.children(node):
            if child is None:
                continue
            if (role is None or child.get_role_name() == role) and (name is None or child.get_name() == name):
                found.append(child)
            found += cls.find_all(child, role, name)
        return found

    @classmethod
    def find(cls, node, role=None, name=None):
        found = cls.find_all(node, role, name)
        return found[0] if found else None

    @staticmethod
    def states(node):
        state_set = node.get_state_set()
        return {name for state, name in STATE_NAMES.items() if state_set.contains(state)}

    @staticmethod
    def text(node):
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))

    @staticmethod
    def attribute_run(node, offset):
        """(start, end) of the run of like text attributes at `offset`."""
        _, start, end = Atspi.Text.get_attribute_run(node, offset, False)
        return start, end

    @staticmethod
    def extents(node):
        """(x, y, w, h) on the screen."""
        rect = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    @staticmethod
    def key_binding(node):
        return Atspi.Action.get_key_binding(node, 0)

    @staticmethod
    def press(node):
        """Runs the object's first action (press, for buttons and menu items)."""
        return Atspi.Action.do_action(node, 0)

    @staticmethod
    def set_value(node, value):
        return Atspi.Value.set_current_value(node, value)

    @staticmethod
    def value(node):
        return (Atspi.Value.get_current_value(node), Atspi.Value.get_minimum_value(node),
                Atspi.Value.get_maximum_value(node))
