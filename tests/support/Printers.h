// Printers.h — how GoogleTest shows Qt values in failure messages: a QString as its text in
// quotes, so that a failed comparison of Japanese captions reads as the captions themselves.
// GoogleTest finds PrintTo by argument-dependent lookup, which for QString (declared outside
// any namespace) searches the global namespace; so is this declaration.
#pragma once

#include <QString>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os);
