// Exception.h — the failures the layer and the program raise: a message for the error box.
#pragma once

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)), utf8_(Message.toStdString()) {}
    const char* what() const noexcept override { return utf8_.c_str(); }

    QString Message;

private:
    std::string utf8_;
};

// An operation asked at a moment when it cannot be done (showing a visible form modally).
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The window system could not give what was asked for (a timer).
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// A form description that cannot be read or built.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// The audio device refused a command; the message is the audio system's own text.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};
