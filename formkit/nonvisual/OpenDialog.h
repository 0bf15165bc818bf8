// OpenDialog.h — the file-open dialog. Executed, the component asks the user for a file name in the
// desktop's chooser. Where no portal offers one, it shows the toolkit's. It keeps the confirmed
// name for the next time.
#pragma once

#include "Components.h"
#include "SoleInstance.h"

#include <QStringList>
#include <functional>
#include <optional>

class TOpenDialog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
    Q_PROPERTY(TFileEditStyle FileEditStyle READ FileEditStyle WRITE SetFileEditStyle)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(TOpenOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    enum TOpenOption {
        ofReadOnly = 1 << 0,
        ofOverwritePrompt = 1 << 1,
        ofHideReadOnly = 1 << 2,
        ofNoChangeDir = 1 << 3,
        ofShowHelp = 1 << 4,
        ofNoValidate = 1 << 5,
        ofAllowMultiSelect = 1 << 6,
        ofExtensionDifferent = 1 << 7,
        ofPathMustExist = 1 << 8,
        ofFileMustExist = 1 << 9,
        ofCreatePrompt = 1 << 10,
        ofShareAware = 1 << 11,
        ofNoReadOnlyReturn = 1 << 12,
        ofNoTestFileCreate = 1 << 13,
        ofNoNetworkButton = 1 << 14,
        ofNoLongNames = 1 << 15,
        ofOldStyleDialog = 1 << 16,
        ofNoDereferenceLinks = 1 << 17,
        ofEnableIncludeNotify = 1 << 18,
        ofEnableSizing = 1 << 19
    };
    Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
    Q_FLAG(TOpenOptions)
    enum TFileEditStyle { fsEdit, fsComboBox };
    Q_ENUM(TFileEditStyle)

    explicit TOpenDialog(TComponent* AOwner);

    // With a leading dot or without: the suffix added to a confirmed name that has none.
    QString DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const QString& value) { defaultExt_ = value; }
    TFileEditStyle FileEditStyle() const { return fileEditStyle_; }
    void SetFileEditStyle(TFileEditStyle value) { fileEditStyle_ = value; }
    // The last confirmed full path. The dialog offers it as the initial name when it opens.
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value) { fileName_ = value; }
    // "Description|pattern[;pattern]|Description|pattern...".
    QString Filter() const { return filter_; }
    void SetFilter(const QString& value) { filter_ = value; }
    // The filter chosen at the start, from 1.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int value) { filterIndex_ = value; }
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& value) { initialDir_ = value; }
    // Of the options, the dialog acts on ofFileMustExist. Without it, a name that names no file may
    // be confirmed. The other options are kept. The desktop dialog has no read-only check box.
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions value) { options_ = value; }
    // Empty: the title of the toolkit's own chooser, "Open" in the user's language.
    QString Title() const { return title_; }
    void SetTitle(const QString& value) { title_ = value; }

    // Runs the dialog modally. True when the user confirmed a name, which FileName then holds.
    // False when the user cancelled. FileName then stays as it was.
    bool Execute();

    // Filter as the desktop dialog takes it: one "Description (patterns)" entry per pair.
    static QStringList NameFilters(const QString& filter);

private:
    QWidget* ParentWidget() const;
    std::optional<QString> RunFileDialog();
    std::optional<QString> RunToolkitDialog();

    QString defaultExt_;
    TFileEditStyle fileEditStyle_ = fsEdit;
    QString fileName_;
    QString filter_;
    int filterIndex_ = 1;
    QString initialDir_;
    TOpenOptions options_ = TOpenOptions(ofHideReadOnly | ofEnableSizing);
    QString title_;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenDialog::TOpenOptions)

namespace formkit {

// Answers every file-open dialog in place of its user while it lives. Tests make one (tests/support).
class OpenDialogAnswerer : public SoleInstance<OpenDialogAnswerer> {
public:
    // The name confirmed in a dialog that offers `initialName`; nullopt: the dialog is cancelled.
    virtual std::optional<QString> Answer(const QString& initialName) = 0;

protected:
    ~OpenDialogAnswerer() = default;
};

} // namespace formkit
