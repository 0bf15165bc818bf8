"""A desktop portal that takes the file chooser's requests on the session bus and does not show a
chooser: `fail` answers each with an error, `silent` never answers, `vanish` takes the request and
leaves the bus before it answers it. Prints "ready" once it owns
the portal's name. Runs on Debian's python3 (python3-gi)."""

import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
</interface></node>"""

mode = sys.argv[1]
if mode not in ("fail", "silent", "vanish"):
    raise SystemExit(f"fake_portal: fail, silent or vanish, not {mode!r}")
held = []  # the requests never answered stay referenced, so that no reply goes out for them


def called(connection, sender, path, interface, method, parameters, invocation):
    if mode == "fail":
        invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", "no chooser here")
    elif mode == "silent":
        held.append(invocation)
    else:
        token = parameters.unpack()[2].get("handle_token", "t")
        request = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/{token}"
        invocation.return_value(GLib.Variant("(o)", (request,)))
        GLib.timeout_add(500, loop.quit)


def bus_acquired(connection, name):
    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/freedesktop/portal/desktop", interface, called, None, None)


def name_acquired(connection, name):
    print("ready", flush=True)


def name_lost(connection, name):
    raise SystemExit("fake_portal: the portal's name is taken")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, name_acquired, name_lost)
loop = GLib.MainLoop()
loop.run()
