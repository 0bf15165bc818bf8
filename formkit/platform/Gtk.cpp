/*
 * Checks the environment for a chosen GTK theme, and the running process for a loaded GTK 3.
 */
#include "Gtk.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>

#include <dlfcn.h>

namespace formkit {

bool GtkThemeChosen()
{
    return qgetenv("QT_QPA_PLATFORMTHEME").toLower().contains("gtk");
}

bool GtkWithoutItsLoop()
{
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (!loop || loop->inherits("QEventDispatcherGlib"))
        return false;
    // RTLD_NOLOAD finds only a library already loaded; a handle found adds a reference, released
    // below.
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (gtk)
        dlclose(gtk);
    return gtk != nullptr;
}

} // namespace formkit
