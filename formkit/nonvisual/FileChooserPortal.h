// FileChooserPortal.h — asks the desktop portal's file chooser for a file to open, over the
// session bus. So each desktop shows its own chooser, without its toolkit in our process.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <utility>
#include <vector>

class QWidget;

namespace formkit {

// One filter of the chooser: its description and its glob patterns.
struct FileFilter {
    QString description;
    QStringList patterns;
};

struct PortalFileRequest {
    QWidget* parent = nullptr; // the window the chooser is modal to
    QString title;
    std::vector<FileFilter> filters;
    int currentFilter = 0; // an index into filters
    QString folder;        // the folder it opens in; empty for the portal's choice
};

struct PortalFileAnswer {
    enum Outcome {
        Chosen,    // the user chose `file`
        Cancelled, // the user closed the chooser without a choice
        NoPortal   // no portal took the request: no bus, no portal, an error or no answer in time
    };
    Outcome outcome = NoPortal;
    QString file;
};

// Shows the portal's chooser modal to the request's parent. Waits for the user in an event loop of
// its own. Timers go on in it, and input to the program's other windows is held back.
// `answerTime` bounds the wait for the portal to take the request, not the user's choice. A request
// the portal takes after that is closed as soon as it is taken, so that its chooser never shows.
PortalFileAnswer ChooseFileThroughPortal(const PortalFileRequest& request, std::chrono::milliseconds answerTime);

} // namespace formkit
