// Platform.h — what differs between window systems, behind one interface. The application
// chooses a back end once, when the toolkit has started: X11, Wayland, or a plain one that does
// what every window system does. Nothing else in the layer asks which window system runs.
#pragma once

#include "SoleInstance.h"

#include <QMargins>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <span>

class QImage;
class QRect;
class QWindow;

namespace formkit {

enum class WindowSystem { Plain, X11, Wayland };

// Held while a window is modal, where the window system needs help to bring it back.
class ModalRecall {
public:
    virtual ~ModalRecall() = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // The window system this back end speaks to.
    virtual WindowSystem System() const = 0;

    // Puts the rectangles `area` of `image` at the same place of the window. The image is RGB32, one
    // pixel a device pixel, its top-left pixel the window's. It returns false, with
    // nothing sent, where the put cannot be exact. The caller then flushes through the toolkit.
    // Rectangles, not a region: building and freeing one cost the idle clock 500 instructions a
    // second (instructions_bench.py).
    virtual bool PutOnWindow(QWindow* window, const QImage& image, std::span<const QRect> area) = 0;

    // Whether the window manager says, before a window is mapped, what frame it will add.
    virtual bool WindowManagerAnnouncesFrames() = 0;
    // The frame the window manager says it will put around `window`, made and not yet mapped, in the
    // toolkit's pixels. It waits at most `wait` for the answer. Nothing when no answer comes in time.
    virtual std::optional<QMargins> AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait) = 0;

    // Brings `modal` back to the front, restored, when the user presses on or activates a window
    // it blocks, for as long as the answer is held. Null where the toolkit's own handling does it.
    virtual std::unique_ptr<ModalRecall> RecallModal(QWindow* modal) = 0;

    // Starts the window system's own move of `window` under the pointer. False where the program
    // moves its windows itself, as the pointer goes.
    virtual bool StartSystemMove(QWindow* window) = 0;

    // How the desktop portal's dialogs name `window` as their parent. Empty where it cannot be named.
    virtual QString PortalParent(QWindow* window) const = 0;
};

// The back end the application chose. The plain one before the choice and after the application.
Platform& CurrentPlatform();

// The toolkit's platform plugin to start with, set in the environment before the toolkit starts.
// In a Wayland session with XWayland it is X11 where only there can a window open at the position
// it asks for, be moved by our own drag and stay on top. Elsewhere it is Wayland itself, where the
// compositor keeps the window at its own size. A platform the user chose is left alone.
void ChooseToolkitPlatform();

// The layer's platform state while the toolkit runs: the chosen back end and the put's switch.
// The toolkit object owns it.
// Current() is the state of the running toolkit; null while there is no application object.
class PlatformState : public SoleInstance<PlatformState> {
public:
    PlatformState();

    // Chooses the back end for the window system the toolkit's application runs on.
    void Choose();
    // Gives the back end up, before the toolkit's application goes.
    void Forget();

    std::unique_ptr<Platform> chosen;
    // Whether PutOnWindow puts. A developer sets FORMKIT_X11_PUT to "0" to compare with the
    // toolkit's flush.
    bool windowPutEnabled;
};

} // namespace formkit
