// FormText.cpp — a strict reader for the text of form descriptions: recursive descent over objects, straight
// over the raw bytes, one property per line. Every error names the line it was found on.
#include "FormText.h"

#include "Exception.h"
#include "TextCodec.h"

#include <cmath>

namespace formkit {
namespace {

// Turns the bytes of a form description into a tree of FormObject nodes in one forward pass,
// without a separate token stage. ReadFormText builds a Reader for one text; ReadDocument checks
// the size, reads the root object and refuses trailing text. ReadObject calls itself for children
// and hands other lines to ReadProperty, whose ReadValue picks a value reader by the first byte.
// They share a byte position, a line counter and an entry counter, so each helper must leave the
// position just past what it consumed. The first error throws, so no partial tree is returned.
constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
// Bounds the recursion of ReadObject, the one reader that calls itself, and with it the stack use.
// The root is level 1, so level 32 is accepted and level 33 fails.
constexpr int kMaxDepth = 32;
// Objects, properties and set or list items together. A tree entry costs some 150 bytes, so without this a
// 16 MiB file of one-letter properties would take over a gigabyte; real forms have a few hundred.
constexpr int kMaxEntries = 100000;
// Negative on purpose: Peek() gives real bytes as 0 to 255, so no byte in the text can be mistaken
// for the end.
constexpr int kEnd = -1; // Peek() past the last byte

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}
// ASCII only and independent of the locale. Bytes above 0x7F are never part of a name; they are
// accepted only inside quotes.
bool IsIdentStart(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(int c)
{
    return IsIdentStart(c) || IsDigit(c);
}

// Gives -1 for anything but a hex digit, kEnd included, which is what stops the digit loop in
// ReadNumber. For example 'b' gives 98 - 97 + 10 = 11.
int HexValue(int c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// How a byte is shown in a message: printable ASCII quoted, anything else by its value.
QString Describe(int c)
{
    if (c == kEnd)
        return QStringLiteral("the end of the text");
    if (c == '\n' || c == '\r')
        return QStringLiteral("the end of the line");
    if (c == ' ')
        return QStringLiteral("a space");
    if (c == '\t')
        return QStringLiteral("a tab");
    if (c > 0x20 && c < 0x7F)
        return QStringLiteral("'%1'").arg(QChar(c));
    // Padded to two digits, so a byte of value 7 is shown as 0x07.
    return QStringLiteral("byte 0x%1").arg(QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

// None covers ordinary names and also the empty word ReadIdent returns when there is no name, so
// callers need no separate test before KeywordOf.
enum class Keyword { None, Object, Inherited, Inline, End };

Keyword KeywordOf(const QString& word)
{
    // The format's words are case-insensitive, like the names in it.
    if (word.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0)
        return Keyword::Object;
    if (word.compare(QLatin1String("inherited"), Qt::CaseInsensitive) == 0)
        return Keyword::Inherited;
    if (word.compare(QLatin1String("inline"), Qt::CaseInsensitive) == 0)
        return Keyword::Inline;
    if (word.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
        return Keyword::End;
    return Keyword::None;
}

class Reader {
public:
    // Keeps a pointer into the caller's bytes, not a copy, so the array must outlive the reader
    // and stay unchanged while it runs.
    Reader(const QByteArray& bytes, const QString& source)
        : data_(bytes.constData()), size_(bytes.size()), source_(source)
    {
    }

    FormObject ReadDocument()
    {
        // Checked before the first byte is looked at, so oversized input costs no parsing. Exactly
        // 16 MiB still passes.
        if (size_ > kMaxInputBytes)
            Fail(1, QStringLiteral("the form description is larger than 16 MiB"));
        SkipBlank();
        if (Peek() == kEnd)
            Fail(1, QStringLiteral("the form description is empty"));
        FormObject root = ReadObject(1);
        // Blank lines and spaces may follow the final 'end'; anything else, a second object
        // included, is an error, so one text gives exactly one root.
        SkipBlank();
        if (Peek() != kEnd)
            Fail(line_, QStringLiteral("unexpected text after the final 'end'"));
        // A form has at least two lines: the header and its 'end'.
        root.lineBreak = lineBreak_;
        return root;
    }

private:
    // Never returns, so callers go on after a failed check as if it had passed, with no error code
    // to hand back up. The line is a parameter because some errors belong where a construct began
    // and not where reading stopped.
    [[noreturn]] void Fail(int line, const QString& what) const
    {
        // One-pass arg(): a '%1' inside the source name must not be substituted again.
        throw EReadError(
            QStringLiteral("Error reading form %1: line %2: %3").arg(source_, QString::number(line), what));
    }

    // Called before an entry is read or appended, so the tree cannot outgrow the limit first.
    // Entry 100000 passes and entry 100001 fails. The count runs over the whole document, not per
    // object.
    void CountEntry(int line)
    {
        if (++entries_ > kMaxEntries)
            Fail(
                line,
                QStringLiteral("the form description has more than %1 objects, properties and items").arg(kMaxEntries));
    }

    // The cast to unsigned char matters: where char is signed, byte 0xFF would otherwise come out
    // as -1 and look like kEnd in the middle of the text.
    int Peek() const { return pos_ < size_ ? static_cast<unsigned char>(data_[pos_]) : kEnd; }
    bool AtLineBreak() const { return Peek() == '\n' || Peek() == '\r'; }

    // A line ends with LF, CR LF or a lone CR.
    void SkipLineBreak()
    {
        // Testing CR and then LF consumes CR LF as one break, so it counts as one line. Callers
        // must be at a break already; elsewhere this would advance the line count without moving.
        const qsizetype start = pos_;
        if (Peek() == '\r')
            ++pos_;
        if (Peek() == '\n')
            ++pos_;
        // Only the first break is kept, even if it is a blank line before the root; later breaks
        // of another style do not change it.
        if (lineBreak_.isEmpty())
            lineBreak_ = QByteArray(data_ + start, pos_ - start);
        ++line_;
    }

    void SkipSpaces()
    {
        while (Peek() == ' ' || Peek() == '\t')
            ++pos_;
    }

    // Crosses line breaks, unlike SkipSpaces, so it belongs only where the format lets something
    // continue on a later line.
    void SkipBlank()
    {
        for (;;) {
            SkipSpaces();
            if (!AtLineBreak())
                return;
            SkipLineBreak();
        }
    }

    // Not a pure test: it moves past spaces and tabs. ReadProperty relies on that to stand on the
    // first byte of the value when the answer is false.
    bool AtLineEnd()
    {
        SkipSpaces();
        return Peek() == kEnd || AtLineBreak();
    }

    void ExpectLineEnd(const QString& after)
    {
        if (!AtLineEnd())
            Fail(line_, QStringLiteral("unexpected %1 after %2").arg(Describe(Peek()), after));
    }

    // Returns an empty string and consumes nothing when no name starts here, so the caller can
    // still describe the offending byte with Peek().
    QString ReadIdent()
    {
        if (!IsIdentStart(Peek()))
            return {};
        const qsizetype start = pos_;
        while (IsIdentChar(Peek()))
            ++pos_;
        // The scanned bytes are all ASCII letters, digits or underscores, so Latin-1 decoding
        // reproduces them exactly.
        return QString::fromLatin1(data_ + start, pos_ - start);
    }

    // The rest of a dotted name whose first part has been read.
    QString ReadDotted(QString name)
    {
        while (Peek() == '.') {
            ++pos_;
            const QString part = ReadIdent();
            if (part.isEmpty())
                Fail(line_, QStringLiteral("expected a name after '%1.' but found %2").arg(name, Describe(Peek())));
            name += QLatin1Char('.') + part;
        }
        return name;
    }

    FormObject ReadObject(int depth)
    {
        // Taken before anything is consumed, so header errors and a missing 'end' can point to the
        // line where the object began.
        const int line = line_;
        const QString word = ReadIdent();
        const Keyword keyword = KeywordOf(word);
        if (keyword != Keyword::Object && keyword != Keyword::Inherited && keyword != Keyword::Inline)
            Fail(line, QStringLiteral("expected 'object', 'inherited' or 'inline' but found %1")
                           .arg(word.isEmpty() ? Describe(Peek()) : QStringLiteral("'%1'").arg(word)));
        if (depth > kMaxDepth)
            Fail(line, QStringLiteral("objects are nested more than %1 levels deep").arg(kMaxDepth));

        CountEntry(line);
        FormObject object;
        object.line = line;
        // An inline object sets both flags; the printer tests isInline first to tell the two
        // headers apart.
        object.inherited = keyword != Keyword::Object;
        object.isInline = keyword == Keyword::Inline;
        SkipSpaces();
        object.name = ReadIdent();
        SkipSpaces();
        if (object.name.isEmpty() || Peek() != ':')
            Fail(line, QStringLiteral("expected 'Name: Class' after '%1'").arg(word));
        ++pos_;
        SkipSpaces();
        object.className = ReadIdent();
        if (object.className.isEmpty())
            Fail(line,
                 QStringLiteral("expected a class name after '%1:' but found %2").arg(object.name, Describe(Peek())));
        ExpectLineEnd(QStringLiteral("the class name '%1'").arg(object.className));

        // Each pass handles one property, one child object or the closing 'end'. Properties and
        // children may be mixed in the text, but they go into separate lists, so only the order
        // within each list survives.
        for (;;) {
            SkipBlank();
            if (Peek() == kEnd)
                Fail(line_, QStringLiteral("missing 'end' of object '%1' begun on line %2")
                                .arg(object.name, QString::number(line)));
            // Remembered because telling a child object from a property takes reading its first
            // word, which ReadObject must then read again.
            const qsizetype start = pos_;
            const int itemLine = line_;
            const QString first = ReadIdent();
            if (first.isEmpty())
                Fail(line_,
                     QStringLiteral("expected a property, an object or 'end' but found %1").arg(Describe(Peek())));
            // A keyword followed by '=' or '.' is a property that happens to share its name.
            const bool dotted = Peek() == '.';
            SkipSpaces();
            // The spaces skipped above make 'End = 1' a property just like 'End=1', while a bare
            // 'End' closes the object.
            const Keyword itemKeyword = dotted || Peek() == '=' ? Keyword::None : KeywordOf(first);
            if (itemKeyword == Keyword::End) {
                ExpectLineEnd(QStringLiteral("'%1'").arg(first));
                return object;
            }
            if (itemKeyword != Keyword::None) {
                // Rewinds to the keyword. The line counter needs no rewind, since only a name and
                // spaces were read and no line break was crossed.
                pos_ = start;
                object.children.append(ReadObject(depth + 1));
                continue;
            }
            object.properties.append(ReadProperty(first, itemLine));
        }
    }

    FormProperty ReadProperty(const QString& first, int line)
    {
        CountEntry(line);
        FormProperty property;
        property.line = line;
        // The first name was already consumed by ReadObject to rule out a keyword, so only the
        // parts after it are read here.
        property.path = ReadDotted(first);
        SkipSpaces();
        if (Peek() != '=')
            Fail(line_, QStringLiteral("expected '=' after '%1' but found %2").arg(property.path, Describe(Peek())));
        ++pos_;
        // The value has to start on the same line as '='. Only once begun may a string, binary
        // data or a string list run over several lines.
        if (AtLineEnd())
            Fail(line_, QStringLiteral("missing value for '%1'").arg(property.path));
        property.value = ReadValue(property.path);
        ExpectLineEnd(QStringLiteral("the value of '%1'").arg(property.path));
        return property;
    }

    // The first byte alone decides the kind, so the value readers need no backtracking between
    // kinds. Position must be on that byte, with spaces already skipped. Words such as True get no
    // special treatment and stay identifiers, as written.
    FormValue ReadValue(const QString& path)
    {
        FormValue value;
        value.line = line_;
        const int c = Peek();
        if (c == '\'' || c == '#') {
            value.kind = FormValue::Kind::String;
            value.text = ReadString();
        } else if (c == '[') {
            ReadSet(value);
        } else if (c == '{') {
            ReadBinary(value);
        } else if (c == '(') {
            ReadStringList(value);
        } else if (c == '<') {
            Fail(line_, QStringLiteral("item collections ('<' ... '>') are not supported"));
        } else if (c == '-' || c == '+' || c == '$' || IsDigit(c)) {
            ReadNumber(value);
        } else if (IsIdentStart(c)) {
            value.kind = FormValue::Kind::Identifier;
            value.text = ReadDotted(ReadIdent());
        } else {
            Fail(line_, QStringLiteral("expected a value for '%1' but found %2").arg(path, Describe(c)));
        }
        return value;
    }

    void ReadNumber(FormValue& value)
    {
        // The token starts at the sign, so the decimal conversion sees it too. That lets
        // -9223372036854775808 through, whose digits alone would not fit in 64 signed bits.
        const qsizetype start = pos_;
        const int line = line_;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++pos_;
        }
        if (Peek() == '$') {
            ++pos_;
            quint64 bits = 0;
            int digits = 0;
            for (; HexValue(Peek()) >= 0; ++pos_) {
                // Sixteen digits fill the 64 bits exactly; one more would shift the top ones out.
                // Leading zeros count as digits as well.
                if (++digits > 16)
                    Fail(line, QStringLiteral("the hexadecimal number has more than 16 digits"));
                // Each digit moves the earlier ones up by four bits: $1F gives 1, then 1 * 16 + 15
                // = 31.
                bits = bits << 4 | static_cast<quint64>(HexValue(Peek()));
            }
            if (digits == 0)
                Fail(line, QStringLiteral("expected hexadecimal digits after '$' but found %1").arg(Describe(Peek())));
            // Hex gives the 64 bits as written ($FFFFFFFFFFFFFFFF is -1); unsigned negation wraps, as intended.
            value.kind = FormValue::Kind::Integer;
            value.integer = static_cast<qint64>(negative ? 0 - bits : bits);
        } else {
            if (!IsDigit(Peek()))
                Fail(line, QStringLiteral("expected a digit after the sign but found %1").arg(Describe(Peek())));
            // A point or an exponent makes the value a Float even when it is whole: 2.0 and 1e3
            // are floats, 1000 is an integer.
            bool isFloat = false;
            while (IsDigit(Peek()))
                ++pos_;
            if (Peek() == '.') {
                isFloat = true;
                ++pos_;
                if (!IsDigit(Peek()))
                    Fail(line,
                         QStringLiteral("expected a digit after the decimal point but found %1").arg(Describe(Peek())));
                while (IsDigit(Peek()))
                    ++pos_;
            }
            if (Peek() == 'e' || Peek() == 'E') {
                isFloat = true;
                ++pos_;
                if (Peek() == '-' || Peek() == '+')
                    ++pos_;
                if (!IsDigit(Peek()))
                    Fail(line, QStringLiteral("expected a digit in the exponent but found %1").arg(Describe(Peek())));
                while (IsDigit(Peek()))
                    ++pos_;
            }
            const QByteArray token(data_ + start, pos_ - start);
            bool ok = false;
            if (isFloat) {
                value.kind = FormValue::Kind::Float;
                value.real = token.toDouble(&ok);
                // The digits are well formed by now, so what can still go wrong is the size: 1e999
                // has no finite double and is refused instead of being stored as infinity.
                if (!ok || !std::isfinite(value.real))
                    Fail(line, QStringLiteral("the number is out of range"));
            } else {
                value.kind = FormValue::Kind::Integer;
                value.integer = token.toLongLong(&ok, 10);
                if (!ok)
                    Fail(line, QStringLiteral("the integer is out of range"));
            }
        }
        // Without this check '12ab' would read as 12 and leave the rest for a less exact message.
        // It also refuses a second point, as in 1.2.3, and a point after hex digits.
        if (IsIdentChar(Peek()) || Peek() == '.' || Peek() == '$')
            Fail(line, QStringLiteral("unexpected %1 in a number").arg(Describe(Peek())));
    }

    // A string: quoted parts and #codes side by side, runs of them joined by '+' (which may end a line).
    QString ReadString()
    {
        QString text;
        for (;;) {
            if (Peek() != '\'' && Peek() != '#')
                Fail(line_, QStringLiteral("expected a string after '+' but found %1").arg(Describe(Peek())));
            // Parts that touch form one run: 'a'#13'b' gives three characters. A space ends the
            // run, and this is how a string list tells two neighbouring items from one.
            while (Peek() == '\'' || Peek() == '#')
                text += Peek() == '\'' ? ReadQuoted() : ReadCharCode();
            // Looking for '+' may step over spaces; when none follows, the position goes back to
            // the end of the run. The search stays on the line, so the line counter remains right.
            const qsizetype afterRun = pos_;
            SkipSpaces();
            if (Peek() != '+') {
                pos_ = afterRun;
                return text;
            }
            ++pos_;
            // After '+' the next part may stand on a later line, and blank lines between them are
            // skipped. The loop then insists on a quote or '#', so a trailing '+' is an error.
            SkipBlank();
        }
    }

    QString ReadQuoted()
    {
        const int line = line_;
        ++pos_;
        // Bytes are collected first and decoded together, because a two-byte character cannot be
        // decoded one byte at a time.
        QByteArray raw;
        for (;;) {
            const int c = Peek();
            if (c == kEnd || c == '\n' || c == '\r')
                Fail(line, QStringLiteral("unterminated string"));
            ++pos_;
            // For a doubled quote c still holds the quote, so the line after this branch adds it
            // once: 'it''s' gives it's.
            if (c == '\'') {
                if (Peek() != '\'')
                    break;
                ++pos_; // '' stands for one quote
            }
            raw += static_cast<char>(c);
        }
        // A quote (0x27) is never the second byte of a CP932 pair, so the quote scan above cannot cut one.
        const std::optional<QString> decoded = DecodeCp932(raw);
        if (!decoded)
            Fail(line, QStringLiteral("the string is not valid code page 932 text"));
        return *decoded;
    }

    QString ReadCharCode()
    {
        const int line = line_;
        ++pos_;
        if (!IsDigit(Peek()))
            Fail(line,
                 QStringLiteral("expected a decimal character code after '#' but found %1").arg(Describe(Peek())));
        char32_t code = 0;
        for (; IsDigit(Peek()); ++pos_) {
            code = code * 10 + static_cast<char32_t>(Peek() - '0');
            // Tested after every digit, which also prevents overflow: the largest value carried on
            // is 1114111, and ten times that plus 9 fits easily in 32 bits.
            if (code > 0x10FFFF)
                Fail(line, QStringLiteral("the character code is above #1114111"));
        }
        // Surrogates are halves of UTF-16 pairs. A character above #65535 is written as one code,
        // and fromUcs4 makes the pair.
        if (code >= 0xD800 && code <= 0xDFFF)
            Fail(line,
                 QStringLiteral("the character code #%1 is a surrogate, not a character").arg(static_cast<uint>(code)));
        return QString::fromUcs4(&code, 1);
    }

    // A set stays on its line: an unclosed one is reported there, not at some later line.
    void ReadSet(FormValue& value)
    {
        const int line = line_;
        ++pos_;
        value.kind = FormValue::Kind::Set;
        SkipSpaces();
        // The empty set is handled here, because the loop below demands a name at the start of
        // each pass. For the same reason '[a,]' is an error.
        if (Peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            SkipSpaces();
            if (Peek() == kEnd || AtLineBreak())
                Fail(line, QStringLiteral("unterminated set (missing ']')"));
            const QString item = ReadIdent();
            if (item.isEmpty())
                Fail(line, QStringLiteral("expected a name in the set but found %1").arg(Describe(Peek())));
            CountEntry(line);
            value.items.append(item);
            SkipSpaces();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                return;
            }
            if (Peek() == kEnd || AtLineBreak())
                Fail(line, QStringLiteral("unterminated set (missing ']')"));
            Fail(line, QStringLiteral("expected ',' or ']' in the set but found %1").arg(Describe(Peek())));
        }
    }

    // Hex digit pairs; whitespace and line breaks may come between pairs, not inside one.
    void ReadBinary(FormValue& value)
    {
        const int line = line_;
        ++pos_;
        value.kind = FormValue::Kind::Binary;
        // Its parity tells which half of a byte comes next. '0A FF' is two runs of two and gives
        // two bytes; '0AF F' begins with a run of three and is refused.
        int run = 0; // length of the current run of hex digits
        int high = 0;
        for (;;) {
            const int c = Peek();
            const int digit = HexValue(c);
            if (digit >= 0) {
                if (run % 2 == 0)
                    high = digit;
                else
                    value.bytes.append(static_cast<char>(high << 4 | digit));
                ++run;
                ++pos_;
                continue;
            }
            if (run % 2 != 0)
                Fail(line_, QStringLiteral("odd number of hex digits in binary data"));
            // Reached only with an even run, so no half byte is pending in high when whitespace or
            // the closing brace follows.
            run = 0;
            if (c == '}') {
                ++pos_;
                return;
            }
            if (c == ' ' || c == '\t') {
                ++pos_;
            } else if (c == '\n' || c == '\r') {
                // Goes through SkipLineBreak so that errors further on in long binary data still
                // carry the right line.
                SkipLineBreak();
            } else if (c == kEnd) {
                Fail(line, QStringLiteral("unterminated binary data (missing '}')"));
            } else {
                Fail(line_, QStringLiteral("unexpected %1 in binary data begun on line %2")
                                .arg(Describe(c), QString::number(line)));
            }
        }
    }

    void ReadStringList(FormValue& value)
    {
        const int line = line_;
        ++pos_;
        value.kind = FormValue::Kind::StringList;
        for (;;) {
            // Items are separated by whitespace or line breaks alone, with no commas. Two strings
            // joined by '+' are one item, since ReadString takes the whole chain.
            SkipBlank();
            const int c = Peek();
            if (c == ')') {
                ++pos_;
                return;
            }
            if (c == '\'' || c == '#') {
                CountEntry(line_);
                value.items.append(ReadString());
                continue;
            }
            if (c == kEnd)
                Fail(line, QStringLiteral("unterminated string list (missing ')')"));
            Fail(line_, QStringLiteral("expected a string or ')' in the string list begun on line %1 but found %2")
                            .arg(QString::number(line), Describe(c)));
        }
    }

    const char* data_;
    qsizetype size_;
    QString source_;
    qsizetype pos_ = 0;
    // Advanced only by SkipLineBreak. Code that steps over a line break in any other way would
    // shift the line of every later error and tree node.
    int line_ = 1;
    int entries_ = 0;
    QByteArray lineBreak_; // the first one met
};

} // namespace

FormObject ReadFormText(const QByteArray& bytes, const QString& source)
{
    // A fresh Reader for each call starts the position, line and entry count anew, and it lives
    // only for this expression, within the lifetime of the bytes it points to.
    return Reader(bytes, source).ReadDocument();
}

} // namespace formkit
