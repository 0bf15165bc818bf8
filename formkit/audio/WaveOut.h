// WaveOut.h — plays one sound file at a time through the desktop's audio service (libpulse).
// libsndfile decodes the file as it plays. The first Open loads both, with the sound module.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace formkit {

class SoundEngine;

// Open, Play, Stop and Close are called from the GUI thread. Completed always goes through the GUI
// thread's event loop: it never comes inside the call that caused it. It comes at most once per
// Play(true).
class WaveOut : public QObject {
    Q_OBJECT
public:
    // How a playback asked to notify ended.
    enum Completion {
        Successful = 1, // the end of the file has been heard
        Superseded = 2, // a later Play started it over
        Aborted = 4,    // Stop, Close or Open cut it off
        Failure = 8     // the audio service or the file failed; see LastError
    };

    explicit WaveOut(QObject* parent = nullptr);
    // Ends any sound at once; no Completed follows.
    ~WaveOut() override;

    // Closes the open file, then opens path and returns once it is ready to play. It returns "" then.
    // On a failure it returns why (never empty), and no file is open: in English the audio
    // system's own text, in Japanese ours (formkit/audio/Language.h).
    // It connects to the audio service when not connected. So the next Open finds a service that
    // started after a failed Open. It loads the sound module the first time. Where the module
    // cannot be loaded, it says why, and the next Open tries again.
    QString Open(const QString& path);
    bool IsOpen() const;
    // Starts the open file from its beginning and returns at once. notify asks for one Completed.
    // A playback still running ends as Superseded. False when no file is open.
    bool Play(bool notify);
    // Ends the playback, if any, and returns when the sound has stopped. That playback then
    // reports Aborted. False when no file is open.
    bool Stop();
    // Ends the playback, if any (Aborted), and closes the file. Does nothing when none is open.
    void Close();
    // The text of the last failure during playback; "" when there was none.
    QString LastError() const;

signals:
    void Completed(int completion);

private:
    // Made by the first Open that finds the module; until then nothing is open.
    std::unique_ptr<SoundEngine> engine_;
};

} // namespace formkit
