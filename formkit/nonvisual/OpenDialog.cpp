#include "OpenDialog.h"

#include "FileChooserPortal.h"
#include "Gtk.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute()
{
    formkit::OpenDialogAnswerer* answerer = formkit::OpenDialogAnswerer::Current();
    const std::optional<QString> confirmed = answerer ? answerer->Answer(fileName_) : RunFileDialog();
    if (!confirmed)
        return false;
    fileName_ = *confirmed;
    return true;
}

namespace {

// "Description|pattern[;pattern]|..." as pairs of a description and its patterns.
std::vector<formkit::FileFilter> FilterPairs(const QString& filter)
{
    std::vector<formkit::FileFilter> pairs;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        pairs.push_back({parts[i].trimmed(), parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
    return pairs;
}

// How long the portal has to take the request before the toolkit's chooser is shown instead. A
// portal started by the request takes under a second; the time leaves room for a loaded machine.
// A request taken later still is closed at once, so that no second chooser shows.
constexpr std::chrono::milliseconds PortalAnswerTime{10000};

} // namespace

QStringList TOpenDialog::NameFilters(const QString& filter)
{
    QStringList filters;
    for (const formkit::FileFilter& pair : FilterPairs(filter)) {
        const QString patterns = pair.patterns.join(QLatin1Char(' '));
        // The toolkit's dialog takes its patterns from the parentheses at the end of the entry;
        // a description that already ends with them is not given them twice.
        if (pair.description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << pair.description;
        else
            filters << QStringLiteral("%1 (%2)").arg(pair.description, patterns);
    }
    return filters;
}

QWidget* TOpenDialog::ParentWidget() const
{
    QWidget* over = Owner() ? Owner()->DialogParent() : nullptr;
    return over ? over : QApplication::activeWindow();
}

std::optional<QString> TOpenDialog::RunFileDialog()
{
    // The desktop's own chooser, through its portal; the toolkit's where no portal takes the request.
    formkit::PortalFileRequest request;
    request.parent = ParentWidget();
    // The title the toolkit's own chooser shows, in the user's language, where the form sets none.
    request.title = title_.isEmpty() ? QFileDialog::tr("Open") : title_;
    request.filters = FilterPairs(filter_);
    request.currentFilter = filterIndex_ - 1;
    // The portal opens a folder but selects no file in it: the last name's folder is offered.
    request.folder = fileName_.isEmpty() ? initialDir_ : QFileInfo(fileName_).absolutePath();
    const formkit::PortalFileAnswer answer = formkit::ChooseFileThroughPortal(request, PortalAnswerTime);
    switch (answer.outcome) {
    case formkit::PortalFileAnswer::Chosen:
        return answer.file;
    case formkit::PortalFileAnswer::Cancelled:
        return std::nullopt;
    case formkit::PortalFileAnswer::NoPortal:
        break;
    }
    return RunToolkitDialog();
}

std::optional<QString> TOpenDialog::RunToolkitDialog()
{
    QFileDialog dialog(ParentWidget(), title_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options_.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (formkit::GtkWithoutItsLoop())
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

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TOpenDialog::staticMetaObject, formkit::Make<TOpenDialog>);

} // namespace
