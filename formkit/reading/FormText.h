// FormText.h — reads the stored text of a form description into a tree of objects and properties.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace formkit {

struct FormValue {
    enum class Kind { Integer, Float, String, Identifier, Set, Binary, StringList };
    Kind kind = Kind::Integer;
    qint64 integer = 0; // Integer
    double real = 0;    // Float
    QString text;       // String (decoded), Identifier (as written)
    QStringList items;  // Set (identifiers), StringList (decoded strings)
    QByteArray bytes;   // Binary
    int line = 0;       // 1-based line where the value starts
};

struct FormProperty {
    QString path; // identifiers joined by dots, as written: "Font.Name"
    FormValue value;
    int line = 0;
};

struct FormObject {
    QString name, className;
    bool inherited = false;         // `inherited` or `inline` header
    bool isInline = false;          // `inline` header (inherited is set too)
    QList<FormProperty> properties; // in file order
    QList<FormObject> children;     // in file order
    int line = 0;
    QByteArray lineBreak = "\n"; // the root's: the text's first line break, "\n", "\r\n" or "\r"
};

// Reads one form description: a single top-level object. Quoted string bytes are code page 932.
// Throws EReadError (Exception.h) with the message "Error reading form <source>: line <N>: <what went wrong>",
// without a full stop at the end. Any bytes are safe to pass. Objects nest at most 32 levels deep. Input over
// 16 MiB is refused, and so is a form of more than 100000 objects, properties and set or list items.
FormObject ReadFormText(const QByteArray& bytes, const QString& source);

} // namespace formkit
