// FormWrite.cpp — the canonical printer: the reader's tree back to text, with one spelling for each value.
// A checker compares a file with the canonical text of what it reads as.
#include "FormWrite.h"

#include "TextCodec.h"

#include <QLocale>
#include <algorithm>

namespace formkit {
namespace {

constexpr qsizetype kStringWidth = 64; // bytes of a string's spelling on one line
constexpr qsizetype kHexWidth = 64;    // hex digits of binary data on one line

// How one character is spelt: its CP932 bytes inside quotes, or a #code outside them.
struct Spelling {
    QByteArray bytes;
    bool quoted;
};

Spelling Spell(char32_t c)
{
    if (c == '\'')
        return {"''", true};
    if (c >= 0x20 && c < 0x7F)
        return {QByteArray(1, static_cast<char>(c)), true};
    if (c > 0x7F) {
        if (const std::optional<QByteArray> bytes = EncodeCp932(QString::fromUcs4(&c, 1)))
            return {*bytes, true};
    }
    return {'#' + QByteArray::number(static_cast<uint>(c)), false};
}

// The spelling of a string, cut between characters into lines of at most kStringWidth bytes.
QList<QByteArray> SpellString(const QString& text)
{
    if (text.isEmpty())
        return {"''"};
    QList<QByteArray> lines{QByteArray()};
    bool open = false; // the last line ends inside quotes that still have to be closed
    for (const char32_t c : text.toUcs4()) {
        const Spelling spelling = Spell(c);
        // A quoted character needs a closing quote after it, and an opening one unless the quotes are open.
        const auto width = [&] {
            return lines.last().size() + spelling.bytes.size() + (spelling.quoted ? (open ? 1 : 2) : (open ? 1 : 0));
        };
        if (!lines.last().isEmpty() && width() > kStringWidth) {
            if (open)
                lines.last() += '\'';
            lines.append(QByteArray());
            open = false;
        }
        if (spelling.quoted != open) {
            lines.last() += '\'';
            open = spelling.quoted;
        }
        lines.last() += spelling.bytes;
    }
    if (open)
        lines.last() += '\'';
    return lines;
}

QByteArray SpellFloat(double value)
{
    QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    // Without a point or an exponent it would read back as an integer.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

class Writer {
public:
    explicit Writer(const QByteArray& lineBreak) : lineBreak_(lineBreak) {}

    void WriteObject(const FormObject& object, int depth)
    {
        const QByteArray indent(depth * 2, ' ');
        const char* keyword = object.isInline ? "inline " : object.inherited ? "inherited " : "object ";
        Line(indent + keyword + object.name.toLatin1() + ": " + object.className.toLatin1());
        for (const FormProperty& property : object.properties)
            WriteProperty(property, indent + "  ");
        for (const FormObject& child : object.children)
            WriteObject(child, depth + 1);
        Line(indent + "end");
    }

    QByteArray Text() const { return text_; }

private:
    void Line(const QByteArray& line) { text_ += line + lineBreak_; }

    // A string's lines: the first after `first`, the others after `more`, the last followed by `last`.
    void WriteString(const QString& text, const QByteArray& first, const QByteArray& more, const QByteArray& last)
    {
        const QList<QByteArray> lines = SpellString(text);
        for (qsizetype i = 0; i < lines.size(); ++i)
            Line((i == 0 ? first : more) + lines[i] + (i + 1 < lines.size() ? " +" : last));
    }

    void WriteProperty(const FormProperty& property, const QByteArray& indent)
    {
        const FormValue& value = property.value;
        const QByteArray head = indent + property.path.toLatin1() + " = ";
        const QByteArray more = indent + "  ";
        switch (value.kind) {
        case FormValue::Kind::Integer:
            Line(head + QByteArray::number(value.integer));
            return;
        case FormValue::Kind::Float:
            Line(head + SpellFloat(value.real));
            return;
        case FormValue::Kind::Identifier:
            Line(head + value.text.toLatin1());
            return;
        case FormValue::Kind::Set:
            Line(head + '[' + value.items.join(QLatin1String(", ")).toLatin1() + ']');
            return;
        case FormValue::Kind::String:
            WriteString(value.text, head, more, {});
            return;
        case FormValue::Kind::Binary: {
            if (value.bytes.isEmpty()) {
                Line(head + "{}");
                return;
            }
            Line(head + '{');
            const QByteArray digits = value.bytes.toHex().toUpper();
            for (qsizetype at = 0; at < digits.size(); at += kHexWidth)
                Line(more + digits.mid(at, kHexWidth) + (at + kHexWidth >= digits.size() ? "}" : ""));
            return;
        }
        case FormValue::Kind::StringList:
            if (value.items.isEmpty()) {
                Line(head + "()");
                return;
            }
            Line(head + '(');
            for (qsizetype i = 0; i < value.items.size(); ++i)
                WriteString(value.items[i], more, more + "  ", i + 1 < value.items.size() ? "" : ")");
            return;
        }
    }

    QByteArray lineBreak_;
    QByteArray text_;
};

bool SameValue(const FormValue& a, const FormValue& b)
{
    return a.kind == b.kind && a.integer == b.integer && a.real == b.real && a.text == b.text && a.items == b.items
           && a.bytes == b.bytes;
}

} // namespace

QByteArray WriteFormText(const FormObject& form)
{
    Writer writer(form.lineBreak);
    writer.WriteObject(form, 0);
    return writer.Text();
}

bool SameForm(const FormObject& a, const FormObject& b)
{
    const auto sameProperty
        = [](const FormProperty& x, const FormProperty& y) { return x.path == y.path && SameValue(x.value, y.value); };
    return a.name == b.name && a.className == b.className && a.inherited == b.inherited && a.isInline == b.isInline
           && std::equal(a.properties.begin(), a.properties.end(), b.properties.begin(), b.properties.end(),
                         sameProperty)
           && std::equal(a.children.begin(), a.children.end(), b.children.begin(), b.children.end(), SameForm);
}

} // namespace formkit
