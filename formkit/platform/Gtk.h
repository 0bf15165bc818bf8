// Gtk.h — what the layer needs to know of GTK, whose dialogs the toolkit may show: they run on
// GLib's event loop.
#pragma once

namespace formkit {

// Whether the user named a GTK platform theme, whose dialogs need GLib's event loop.
bool GtkThemeChosen();

// Whether GTK is loaded while the toolkit runs its own event loop, not GLib's. GTK's chooser, which
// the toolkit shows on a GTK-based desktop, would then get no events.
bool GtkWithoutItsLoop();

} // namespace formkit
