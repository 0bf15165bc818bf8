// check_forms.cpp — checks form descriptions: each must read as the program reads it and be in the canonical
// form WriteFormText gives for what it reads as.
//   check_forms [--fix] FILE...
// Exit status:
//   0  every file is canonical
//   1  some file is readable but not canonical (rewritten with --fix)
//   2  some file is malformed or cannot be read (the program would refuse it), or the command line is wrong
#include "Exception.h"
#include "FormText.h"
#include "FormWrite.h"
#include "TextCodec.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace {

enum Status { Canonical = 0, NotCanonical = 1, Unreadable = 2 };

void Say(const QString& message)
{
    QTextStream(stderr) << message << Qt::endl;
}

struct Line {
    int number;      // 1-based
    QByteArray text; // with its line break
};

// The line `offset` falls in. Lines end with LF, CR LF or a lone CR, and are counted as the reader counts them.
Line LineAt(const QByteArray& text, qsizetype offset)
{
    int number = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n')))
            continue;
        if (i >= offset)
            return {number, text.mid(start, i + 1 - start)};
        ++number;
        start = i + 1;
    }
    return {number, text.mid(start)};
}

// A line as a quoted C-style string, its text decoded from code page 932 and its blanks and breaks visible.
QString Show(const QByteArray& line)
{
    if (line.isEmpty())
        return QStringLiteral("the end of the file");
    QString shown = QStringLiteral("\"");
    for (const QChar c : formkit::DecodeCp932(line).value_or(QString::fromLatin1(line))) {
        if (c == QLatin1Char('\r'))
            shown += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            shown += QLatin1String("\\t");
        else if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            shown += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown + QLatin1Char('"');
}

Status Check(const QString& path, bool fix)
{
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Say(QStringLiteral("%1: cannot read: %2").arg(path, file.errorString()));
        return Unreadable;
    }
    QByteArray canonical;
    try {
        canonical = formkit::WriteFormText(formkit::ReadFormText(text, path));
    } catch (const EReadError& error) {
        Say(error.Message);
        return Unreadable;
    }
    if (text == canonical)
        return Canonical;

    const qsizetype offset
        = std::mismatch(text.begin(), text.end(), canonical.begin(), canonical.end()).first - text.begin();
    const Line found = LineAt(text, offset);
    Say(QStringLiteral("%1:%2: not in canonical form: found %3, expected %4")
            .arg(path, QString::number(found.number), Show(found.text), Show(LineAt(canonical, offset).text)));
    if (fix) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(canonical) != canonical.size() || !out.commit()) {
            Say(QStringLiteral("%1: cannot write: %2").arg(path, out.errorString()));
            return Unreadable;
        }
        Say(QStringLiteral("%1: rewritten in canonical form").arg(path));
    }
    return NotCanonical;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks that form descriptions are readable and in canonical form.\n"
                       "Exit status: 0 all canonical, 1 some file not canonical, 2 some file unreadable."));
    parser.addHelpOption();
    const QCommandLineOption fix(QStringLiteral("fix"), QStringLiteral("Rewrite readable files in canonical form."));
    parser.addOption(fix);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Form descriptions to check."),
                                 QStringLiteral("FILE..."));
    if (!parser.parse(app.arguments()) || parser.positionalArguments().isEmpty()) {
        Say(parser.errorText().isEmpty() ? QStringLiteral("No file to check.") : parser.errorText());
        Say(parser.helpText());
        return Unreadable;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();

    Status status = Canonical;
    for (const QString& path : parser.positionalArguments())
        status = std::max(status, Check(path, parser.isSet(fix)));
    return status;
}
