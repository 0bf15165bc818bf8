// Application.h — the application object: title, form creation, the event loop, the error box.
#pragma once

#include "Components.h"
#include "Exception.h"

#include <QIcon>
#include <QPointer>
#include <memory>

class QApplication;
class TForm;

namespace formkit {
class Toolkit;
}

// What a program tells the layer of itself before its application object exists.
struct TProgramInfo {
    // The toolkit's name of the application: the window class, the audio stream's client name.
    QString Name = QStringLiteral("formkit");
    // Resource path of the application icon (its task-bar entry, its windows); none when empty.
    QString Icon;
};

class TApplication : public TComponent {
    Q_OBJECT
public:
    // Creates the GUI toolkit's application; the command line is not passed on.
    explicit TApplication(const TProgramInfo& program = {});
    // Destroys every form, then the toolkit.
    ~TApplication() override;

    // Runs the initialisation hook, if one is installed.
    void Initialize();
    QString Title() const { return title_; }
    void SetTitle(const QString& value);
    // The program's icon, read when the event loop first runs.
    QIcon Icon() const { return icon_; }

    // Creates a form of class T owned by the application into Reference. Reference holds the form
    // before its description is read, so its creation handler can reach it. If the form cannot be
    // built, Reference is null again and the failure passes on.
    template <class T>
    void CreateForm(T*& Reference)
    {
        Reference = nullptr;
        T* form = new T(this);
        Reference = form;
        try {
            form->Build();
        } catch (...) {
            Reference = nullptr;
            delete form;
            throw;
        }
        FormCreated(form);
    }

    TForm* MainForm() const;
    // Shows the main form and dispatches events until the application is terminated.
    void Run();
    void Terminate();
    // The modal error box: error icon, the title as caption, the message and a full stop.
    void ShowException(const Exception& E);
    static QString ErrorText(const Exception& E);

    // The optional hook Initialize runs.
    static void (*InitProc)();

private:
    void FormCreated(TForm* form);

    // The layer's state, made first and destroyed last.
    std::unique_ptr<formkit::Toolkit> toolkit_;
    QByteArray toolkitName_;
    int toolkitArgc_ = 1;
    char* toolkitArgv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> qt_;
    QString title_;
    QIcon icon_;
    QPointer<TForm> mainForm_;
    bool terminated_ = false;
};

extern TApplication* Application;
