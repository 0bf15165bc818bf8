"""A desktop portal that takes the file chooser's requests on the session bus and does not show a
chooser: `fail` answers each with an error, `silent` never answers, `vanish` takes the request and
leaves the bus before it answers it, `late` takes it only when sent SIGUSR1 (after the caller has
stopped waiting) and prints "closed PATH" when the caller closes that request, and `record` prints
each request as a line of JSON ("request {...}": the parent, the title, the options) and answers it
as cancelled. Prints "ready" once it owns the portal's name. Runs on Debian's python3 (python3-gi)."""

import json
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
</interface></node>"""
REQUEST = """<node><interface name="org.freedesktop.portal.Request">
  <method name="Close"/>
  <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
</interface></node>"""

MODES = ("fail", "silent", "vanish", "late", "record")
mode = sys.argv[1]
if mode not in MODES:
    raise SystemExit(f"fake_portal: one of {', '.join(MODES)}, not {mode!r}")
held = []  # the requests not answered yet stay referenced, so that no reply goes out for them


def request_path(sender, parameters):
    token = parameters.unpack()[2].get("handle_token", "t")
    return f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"


def export_request(connection, path):
    """The request's object, which prints when the caller closes it."""
    def called(connection, sender, object_path, interface, method, parameters, invocation):
        print("closed", object_path, flush=True)
        invocation.return_value(None)

    interface = Gio.DBusNodeInfo.new_for_xml(REQUEST).interfaces[0]
    connection.register_object(path, interface, called, None, None)


def answer_late():
    for connection, sender, parameters, invocation in held:
        path = request_path(sender, parameters)
        export_request(connection, path)
        invocation.return_value(GLib.Variant("(o)", (path,)))
    held.clear()
    return GLib.SOURCE_CONTINUE


def called(connection, sender, path, interface, method, parameters, invocation):
    if mode == "fail":
        invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "no chooser here")
    elif mode == "silent":
        held.append(invocation)
    elif mode == "late":
        held.append((connection, sender, parameters, invocation))
    elif mode == "record":
        parent, title, options = parameters.unpack()
        print("request", json.dumps({"parent": parent, "title": title, "options": options}, ensure_ascii=False,
                                    default=lambda value: value.decode("utf-8", "replace")), flush=True)
        request = request_path(sender, parameters)
        export_request(connection, request)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        connection.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (1, {})))
    else:
        invocation.return_value(GLib.Variant("(o)", (request_path(sender, parameters),)))
        GLib.timeout_add(500, loop.quit)


def bus_acquired(connection, name):
    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", interface, called, None, None)


def name_acquired(connection, name):
    print("ready", flush=True)


def name_lost(connection, name):
    raise SystemExit("fake_portal: the portal's name is taken")


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, answer_late)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, name_acquired, name_lost)
loop = GLib.MainLoop()
loop.run()
