// StandIns.h — what tests put in place of the stored form descriptions and of the file dialog's user.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace formtest {

// Forms of the class are built from `text` in place of their stored description; an empty text
// gives them their stored one again.
void SetFormDescription(const QString& className, const QByteArray& text);

// Answers every file-open dialog in place of its user. The function gets the name the dialog offers
// and returns the confirmed name, or nullopt for a cancel. An empty function gives the dialog back
// to the user.
using OpenDialogAnswer = std::function<std::optional<QString>(const QString& initialName)>;
void SetOpenDialogAnswerer(OpenDialogAnswer answer);

} // namespace formtest
