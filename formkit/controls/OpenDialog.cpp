#include "OpenDialog.h"

#include "Controls.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include <dlfcn.h>

namespace {

// One function shared by all dialogs, built on first use, so SetAnswerer works however early it is
// called.
TOpenDialog::Answerer& TestAnswerer()
{
    static TOpenDialog::Answerer answerer;
    return answerer;
}

} // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

void TOpenDialog::SetAnswerer(Answerer answerer)
{
    TestAnswerer() = std::move(answerer);
}

bool TOpenDialog::Execute()
{
    const std::optional<QString> confirmed = TestAnswerer() ? TestAnswerer()(fileName_) : RunFileDialog();
    if (!confirmed)
        return false;
    fileName_ = *confirmed;
    return true;
}

QStringList TOpenDialog::NameFilters(const QString& filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, so a trailing description without patterns is dropped and an empty
    // filter gives no entries. "Sounds|*.wav;*.mp3" becomes "Sounds (*.wav *.mp3)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // The desktop dialog takes its patterns from the parentheses at the end of the entry;
        // a description that already ends with them is not given them twice.
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << description;
        else
            filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters;
}

namespace {

// GTK's chooser, which the toolkit shows on a GTK-based desktop, runs on GLib's event loop: under
// the toolkit's own loop it would get no events.
bool GtkWithoutItsLoop()
{
    const QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
    if (!loop || loop->inherits("QEventDispatcherGlib"))
        return false;
    // RTLD_NOLOAD finds the library only if the process has it loaded already. A hit adds a
    // reference, which dlclose gives back; the handle is afterwards only compared with null.
    void* gtk = dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (gtk)
        dlclose(gtk);
    return gtk != nullptr;
}

} // namespace

std::optional<QString> TOpenDialog::RunFileDialog()
{
    auto* owner = qobject_cast<TWinControl*>(Owner());
    QWidget* parent = owner ? owner->Widget() : QApplication::activeWindow();
    QFileDialog dialog(parent, title_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options_.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (GtkWithoutItsLoop())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    QString suffix = defaultExt_;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    const QStringList filters = NameFilters(filter_);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(qBound(1, filterIndex_, int(filters.size())) - 1));
    }
    if (!initialDir_.isEmpty())
        dialog.setDirectory(initialDir_);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const int result = dialog.exec();
    // The control that opened the chooser has the keyboard again, however the chooser closed.
    if (focused && focused->isVisible()) {
        // Closed from its completion list, the chooser leaves the toolkit with no active window,
        // though the window system has given the keyboard back to the window below: it is told.
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(focused->window());
        else
            focused->activateWindow();
        focused->setFocus(Qt::OtherFocusReason);
    }
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}
