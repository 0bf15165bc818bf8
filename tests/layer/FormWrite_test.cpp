// FormWrite_test.cpp — the canonical printer for form descriptions, its round trips with the reader on the
// fixtures and the real descriptions, and the check_forms program built on both.
#include "Exception.h"
#include "FormText.h"
#include "FormWrite.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

using formkit::FormObject;
using formkit::FormValue;

namespace {

// Half-width katakana ｱﾗｰﾑ, and the kanji 時報 and 表示 (whose first trail byte is 0x5C, a backslash), in CP932.
#define KANA_ALARM "\xB1\xD7\xB0\xD1"
// These are macros and not constants so that they can stand between string literals and join them
// at compile time, as in "  P = '" KANA_ALARM "(&A)'\n". Escapes are converted before literals are
// joined, so a \x escape at the end of a macro cannot swallow a hex digit that follows it in the
// next literal.
#define KANJI_CHIME "\x8E\x9E\x95\xF1"
#define KANJI_SHOW "\x95\x5C\x8E\xA6"

// Names each case of a table after its `name`.
struct CaseName {
    // A template, so that one functor serves both ValueCase and CheckCase; a case type needs just
    // a `name` member. The test framework accepts letters, digits and underscores here and wants
    // each name once per table, hence names such as "OnlyAQuote".
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const
    {
        return param.param.name;
    }
};

// Sets the kind and leaves the other members at their defaults. The helpers below start from it
// and fill in the one member their kind uses.
FormValue Value(FormValue::Kind kind)
{
    FormValue value;
    value.kind = kind;
    return value;
}

// Takes a qint64 because the table goes to both ends of the 64-bit range.
FormValue Integer(qint64 integer)
{
    FormValue value = Value(FormValue::Kind::Integer);
    value.integer = integer;
    return value;
}

// A whole number passed here still becomes a Float: Float(-2250) must print as -2250.0, since
// -2250 would read back as an Integer.
FormValue Float(double real)
{
    FormValue value = Value(FormValue::Kind::Float);
    value.real = real;
    return value;
}

// String and Identifier take UTF-8 text.
FormValue Text(FormValue::Kind kind, const QByteArray& utf8)
{
    FormValue value = Value(kind);
    value.text = QString::fromUtf8(utf8);
    return value;
}

// Serves Set and StringList, which keep their entries in the same member and differ in kind: a set
// prints in brackets on one line, a list in parentheses with an entry to a line.
FormValue Items(FormValue::Kind kind, const QStringList& items)
{
    FormValue value = Value(kind);
    value.items = items;
    return value;
}

// A literal passed here turns into a QByteArray that ends at its first NUL, so bytes that include
// 0x00 have to come from Counting or from an array built with its length.
FormValue Binary(const QByteArray& bytes)
{
    FormValue value = Value(FormValue::Kind::Binary);
    value.bytes = bytes;
    return value;
}

// 0x00, 0x01, ... for `size` bytes.
QByteArray Counting(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Gives the smallest form that can carry the values: object F of class T, with the name P for
// whatever it holds. The header kind and line break stay at their defaults, and the expected texts
// count on those being "object" and "\n".
FormObject Form(const QList<FormValue>& values)
{
    FormObject form;
    form.name = QStringLiteral("F");
    form.className = QStringLiteral("T");
    for (const FormValue& value : values)
        form.properties.append({QStringLiteral("P"), value, 0});
    return form;
}

// For text held in the test itself; the file name is just a label for the reader. Malformed text
// makes the reader throw, which fails the calling test.
FormObject Read(const QByteArray& text)
{
    return formkit::ReadFormText(text, QStringLiteral("test.dfm"));
}

// Opens without text mode, so CR LF arrives as two bytes and files can be compared byte for byte.
// When the file cannot be opened, the failure is recorded and an empty array returned; an ASSERT
// could not be used here, because it needs a function that returns void.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

// Resolves a path against the directory named by ULVENNA_TEST_DATA. The name may climb out of that
// directory, as Resources does with "../../resources".
QString Data(const QString& name)
{
    return QDir(qEnvironmentVariable("ULVENNA_TEST_DATA")).filePath(name);
}

// The real form descriptions the program is built with.
QStringList Resources()
{
    // A directory that does not exist gives an empty list and no error, so callers have to check
    // that they got something. Sorting by name keeps the order of the files the same from run to
    // run.
    const QDir dir(Data(QStringLiteral("../../resources")));
    QStringList paths;
    for (const QString& name : dir.entryList({QStringLiteral("*.dfm")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// --- each kind of value, printed ------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    FormValue value;
    // Raw bytes, with Japanese text in CP932, while `value` above holds the same text as Unicode.
    QByteArray lines; // what follows "object F: T\n", up to the "end\n"
};

// Found by the test framework through the argument's namespace, so it must stay in the same
// namespace as ValueCase. Without it a failing case would be shown as a dump of the struct's
// bytes.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrintedValue : public testing::TestWithParam<ValueCase> {};

// Checks both directions. The exact text pins the layout, and reading it back shows that the
// reader takes the layout for the same value; a value printed wrongly but consistently would slip
// past the second check alone.
TEST_P(PrintedValue, IsCanonicalAndReadsBack)
{
    const FormObject form = Form({GetParam().value});
    const QByteArray text = formkit::WriteFormText(form);
    EXPECT_EQ(text.toStdString(), ("object F: T\n" + GetParam().lines + "end\n").toStdString());
    EXPECT_TRUE(formkit::SameForm(Read(text), form));
}

// The longest run of plain characters that fits on one line: 62 and two quotes make 64 columns.
// With 61 characters and a quote, the doubled quote would make 61 + 2 + 2 = 65, so it moves to the
// next line as ''''. It must be defined above kCanonical, which is built from it during static
// initialisation, in order of definition.
const QByteArray k62(62, 'a');

// Cases sit on both sides of the limits. String pieces are cut at 64 bytes before the " +": 32
// times #9 fills a line, and 200 digits split as 62 + 62 + 62 + 14. Binary data takes 32 bytes, 64
// hex digits, to a line. Continuations are indented by four, or by six inside a list. The smallest
// integer is written as a subtraction because 9223372036854775808 does not fit a signed 64-bit
// literal. NulAndDelete passes its length, or the array would end at the leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintedValue,
    testing::Values(
        ValueCase{"Integer", Integer(239), "  P = 239\n"}, ValueCase{"NegativeInteger", Integer(-27), "  P = -27\n"},
        ValueCase{"Zero", Integer(0), "  P = 0\n"},
        ValueCase{"LargestInteger", Integer(9223372036854775807), "  P = 9223372036854775807\n"},
        ValueCase{"SmallestInteger", Integer(-9223372036854775807 - 1), "  P = -9223372036854775808\n"},
        ValueCase{"Float", Float(1.5), "  P = 1.5\n"},
        ValueCase{"WholeFloatKeepsItsPoint", Float(-2250), "  P = -2250.0\n"},
        ValueCase{"FloatShortestThatReadsBack", Float(0.1), "  P = 0.1\n"},
        ValueCase{"FloatNeedingAllDigits", Float(0.30000000000000004), "  P = 0.30000000000000004\n"},
        ValueCase{"LargeFloat", Float(1e20), "  P = 1e+20\n"},
        ValueCase{"SmallFloat", Float(-1.25e-7), "  P = -1.25e-07\n"},
        ValueCase{"LargestFloat", Float(1.7976931348623157e308), "  P = 1.7976931348623157e+308\n"},
        ValueCase{"Identifier", Text(FormValue::Kind::Identifier, "bsNone"), "  P = bsNone\n"},
        ValueCase{"DottedIdentifier", Text(FormValue::Kind::Identifier, "Form1.PopupMenu1"),
                  "  P = Form1.PopupMenu1\n"},
        ValueCase{"EmptySet", Items(FormValue::Kind::Set, {}), "  P = []\n"},
        ValueCase{"Set", Items(FormValue::Kind::Set, {"fsBold"}), "  P = [fsBold]\n"},
        ValueCase{"SetOfThree", Items(FormValue::Kind::Set, {"a", "b", "c"}), "  P = [a, b, c]\n"},
        ValueCase{"EmptyString", Text(FormValue::Kind::String, ""), "  P = ''\n"},
        ValueCase{"StringWithQuotes", Text(FormValue::Kind::String, "it's 'x'"), "  P = 'it''s ''x'''\n"},
        ValueCase{"OnlyAQuote", Text(FormValue::Kind::String, "'"), "  P = ''''\n"},
        ValueCase{"ControlCharactersAsCodes", Text(FormValue::Kind::String, "ab\r\ncd\t"), "  P = 'ab'#13#10'cd'#9\n"},
        ValueCase{"NulAndDelete", Text(FormValue::Kind::String, QByteArray("\0x\x7F", 3)), "  P = #0'x'#127\n"},
        ValueCase{"BlanksKept", Text(FormValue::Kind::String, "  padded  "), "  P = '  padded  '\n"},
        ValueCase{"HalfWidthKatakana", Text(FormValue::Kind::String, "ｱﾗｰﾑ(&A)"), "  P = '" KANA_ALARM "(&A)'\n"},
        ValueCase{"KanjiWithBackslashTrailByte", Text(FormValue::Kind::String, "時報\\表示"),
                  "  P = '" KANJI_CHIME "\\" KANJI_SHOW "'\n"},
        // Characters without an exact CP932 form: an emoji, the euro sign, the yen sign (which the converter would
        // turn into a backslash), Hangul.
        ValueCase{"CharactersCp932CannotHoldAsCodes", Text(FormValue::Kind::String, "a😀€¥한"),
                  "  P = 'a'#128512#8364#165#54620\n"},
        ValueCase{"StringOfExactlyOneLine", Text(FormValue::Kind::String, k62), "  P = '" + k62 + "'\n"},
        ValueCase{"StringOneCharacterTooLong", Text(FormValue::Kind::String, k62 + "b"),
                  "  P = '" + k62 + "' +\n    'b'\n"},
        ValueCase{"QuoteDoesNotFitAtTheEdge", Text(FormValue::Kind::String, k62.left(61) + "'"),
                  "  P = '" + k62.left(61) + "' +\n    ''''\n"},
        ValueCase{"CodeDoesNotFitAtTheEdge", Text(FormValue::Kind::String, k62.left(61) + "\r"),
                  "  P = '" + k62.left(61) + "' +\n    #13\n"},
        ValueCase{"CodesFillALine", Text(FormValue::Kind::String, QByteArray(33, '\t')),
                  "  P = " + QByteArray("#9").repeated(32) + " +\n    #9\n"},
        // 31 kanji are 62 bytes, 64 with the quotes.
        ValueCase{"KanjiSplitBetweenCharacters", Text(FormValue::Kind::String, QByteArray("時報").repeated(16)),
                  "  P = '" + QByteArray(KANJI_CHIME).repeated(15) + "\x8E\x9E' +\n    '\x95\xF1'\n"},
        ValueCase{"VeryLongString", Text(FormValue::Kind::String, QByteArray("0123456789").repeated(20)),
                  "  P = '" + QByteArray("0123456789").repeated(6).append("01")
                      + "' +\n"
                        "    '"
                      + QByteArray("2345678901").repeated(6).append("23")
                      + "' +\n"
                        "    '"
                      + QByteArray("4567890123").repeated(6).append("45")
                      + "' +\n"
                        "    '67890123456789'\n"},
        ValueCase{"EmptyBinary", Binary({}), "  P = {}\n"}, ValueCase{"OneByte", Binary("\x07"), "  P = {\n    07}\n"},
        ValueCase{"ThirtyTwoBytesFillALine", Binary(Counting(32)),
                  "  P = {\n    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F}\n"},
        ValueCase{"ThirtyThreeBytes", Binary(Counting(33)),
                  "  P = {\n    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n    20}\n"},
        ValueCase{"UpperCaseHex", Binary("\xab\xcd\xef"), "  P = {\n    ABCDEF}\n"},
        ValueCase{"EmptyStringList", Items(FormValue::Kind::StringList, {}), "  P = ()\n"},
        ValueCase{"StringList", Items(FormValue::Kind::StringList, {"one", QString::fromUtf8("時報"), "", "a\tb"}),
                  "  P = (\n    'one'\n    '" KANJI_CHIME "'\n    ''\n    'a'#9'b')\n"},
        ValueCase{"StringListWithLongItem", Items(FormValue::Kind::StringList, {QString::fromLatin1(k62 + "b"), "x"}),
                  "  P = (\n    '" + k62 + "' +\n      'b'\n    'x')\n"},
        ValueCase{"StringListEndingInLongItem", Items(FormValue::Kind::StringList, {QString::fromLatin1(k62 + "b")}),
                  "  P = (\n    '" + k62 + "' +\n      'b')\n"}),
    CaseName());

// --- objects ----------------------------------------------------------------------------------------------

TEST(FormWrite, ObjectsNestWithHeadersPropertiesFirstAndTheLineBreakKept)
{
    // Untidy on purpose: keywords in mixed case, properties after child objects, "Left=1" without
    // blanks and no line break after the last "end". Two lines end in CR LF and six in LF, yet CR
    // LF is expected throughout, so the more frequent line break does not win.
    FormObject form = Read("INHERITED Main: TMain\r\n"
                           "  Object Panel1: TPanel\r\n"
                           "    inline Frame1: TFrame1\n"
                           "      Font.Name = 'Arial'\n"
                           "    end\n"
                           "    Left=1\n"
                           "  END\n"
                           "  Caption = 'x'\n"
                           "end");
    // Properties move ahead of child objects at each level: Caption goes above Panel1, and Left
    // above Frame1.
    const QByteArray expected = "inherited Main: TMain\r\n"
                                "  Caption = 'x'\r\n"
                                "  object Panel1: TPanel\r\n"
                                "    Left = 1\r\n"
                                "    inline Frame1: TFrame1\r\n"
                                "      Font.Name = 'Arial'\r\n"
                                "    end\r\n"
                                "  end\r\n"
                                "end\r\n";
    EXPECT_EQ(formkit::WriteFormText(form).toStdString(), expected.toStdString());
    // The line break is plain data in the form, which the writer uses for each line it prints, so
    // changing it changes the whole text and nothing else.
    form.lineBreak = "\r";
    EXPECT_EQ(formkit::WriteFormText(form), QByteArray(expected).replace("\r\n", "\r"));
}

TEST(FormWrite, SameFormSeesEveryDifferenceButLines)
{
    const FormObject form = Read("object F: T\n  A = 1\n  object B: TB\n    S = [a]\n  end\nend\n");
    // The same form in another layout: leading blank lines shift the line numbers, CR LF replaces
    // LF, and $1 is hexadecimal for 1. None of this may count as a difference.
    EXPECT_TRUE(formkit::SameForm(form, Read("\n\nobject F: T\r\n  A = $1\r\n\r\n  object B: TB\r\n"
                                             "    S = [ a ]\r\n  end\r\nend")));
    // Each variant changes one thing from the form above. Some differ in kind alone: 1.0 and '1'
    // are not the integer 1, and a string list holding 'a' is not the set [a]. Property names are
    // compared with case, so "a" is not "A", and a repeated property or an added child counts too.
    for (const QByteArray& other :
         {QByteArray("object G: T\n  A = 1\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: U\n  A = 1\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("inherited F: T\n  A = 1\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  A = 1\n  inline B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  a = 1\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  A = 1.0\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  A = '1'\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  A = 2\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  A = 1\n  object B: TB\n    S = [a, b]\n  end\nend\n"),
          QByteArray("object F: T\n  A = 1\n  object B: TB\n    S = (\n      'a')\n  end\nend\n"),
          QByteArray("object F: T\n  A = 1\n  A = 1\n  object B: TB\n    S = [a]\n  end\nend\n"),
          QByteArray("object F: T\n  A = 1\n  object B: TB\n    S = [a]\n  end\n  object C: TB\n  end\nend\n")})
        EXPECT_FALSE(formkit::SameForm(form, Read(other))) << other.constData();
}

// --- round trips with the reader --------------------------------------------------------------------------

// Canonical text with each kind of value and header: printing what it reads as gives it back byte for byte.
const QByteArray kCanonical = "object Orvane: TOrvane\n"
                              "  Left = -239\n"
                              "  Scale = 1.5\n"
                              "  Color = clSilver\n"
                              "  Font.Style = [fsBold, fsItalic]\n"
                              "  Caption = '" KANA_ALARM "(&A)'#13#10'''" KANJI_SHOW "'''#128512\n"
                              "  Hint = '"
                              + k62
                              + "' +\n"
                                "    'b'\n"
                                "  Lines.Strings = (\n"
                                "    ''\n"
                                "    '"
                              + k62
                              + "' +\n"
                                "      #9)\n"
                                "  Data = {\n"
                                "    "
                              + QByteArray(64, 'F')
                              + "\n"
                                "    00}\n"
                                "  inherited Panel1: TPanel\n"
                                "    inline Frame1: TFrame\n"
                                "      Empty = {}\n"
                                "    end\n"
                                "  end\n"
                                "end\n";

TEST(FormWrite, PrintingCanonicalTextGivesItBack)
{
    QStringList paths = Resources();
    // Without this, a wrong data directory would leave no real descriptions to compare and the
    // loop would pass on clock.dfm alone.
    ASSERT_FALSE(paths.isEmpty());
    // The one fixture added here is already canonical; the others would not come back byte for
    // byte.
    paths << Data(QStringLiteral("forms/clock.dfm"));
    for (const QString& path : paths) {
        const QByteArray text = ReadFile(path);
        // Compares whole files, so the test also fails when a real description is edited into a
        // form that the writer would print differently.
        EXPECT_EQ(formkit::WriteFormText(formkit::ReadFormText(text, path)), text) << path.toStdString();
    }
    // Covers what the real files may lack. Its Caption, for example, mixes half-width kana, the
    // codes #13#10, doubled quotes around kanji and #128512, a character beyond CP932.
    EXPECT_EQ(formkit::WriteFormText(Read(kCanonical)).toStdString(), kCanonical.toStdString());
}

// Whatever the text looked like, its canonical text reads as the same form.
TEST(FormWrite, CanonicalTextReadsAsTheSameForm)
{
    QStringList paths = Resources();
    const QDir fixtures(Data(QStringLiteral("forms")));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.dfm")}, QDir::Files, QDir::Name))
        paths << fixtures.filePath(name);
    int read = 0;
    for (const QString& path : paths) {
        // Declared outside the try block so that it can still be used after a successful read.
        FormObject form;
        try {
            form = formkit::ReadFormText(ReadFile(path), path);
        } catch (const EReadError&) {
            // Just the first read may fail. The second one, of the canonical text, is outside the
            // try block, so text from the writer that cannot be read fails the test and is not
            // skipped.
            continue; // the malformed fixtures
        }
        ++read;
        const FormObject again = Read(formkit::WriteFormText(form));
        EXPECT_TRUE(formkit::SameForm(again, form)) << path.toStdString();
        // Checked on its own because SameForm ignores line breaks.
        EXPECT_EQ(again.lineBreak, form.lineBreak) << path.toStdString();
    }
    // Keeps the skipping above from hiding a reader that rejects everything: at least the five
    // well-formed files must have been read.
    EXPECT_GE(read, 5) << "the three descriptions, clock.dfm and unformatted.dfm";
}

// --- the check_forms program ------------------------------------------------------------------------------

struct Checked {
    int exitCode;
    QString output;
};

// Runs the program named by ULVENNA_CHECK_FORMS and waits up to 60 seconds. A crash, a timeout or
// a failed start is recorded as a failure, but the function still returns, so the caller's own
// checks run on whatever exit code and output there are.
Checked CheckForms(const QStringList& arguments)
{
    QProcess checker;
    checker.start(qEnvironmentVariable("ULVENNA_CHECK_FORMS"), arguments);
    if (!checker.waitForFinished(60000) || checker.exitStatus() != QProcess::NormalExit)
        ADD_FAILURE() << "check_forms did not finish: " << checker.errorString().toStdString();
    // Standard output comes first and standard error after it, whatever order the program wrote
    // them in, so a test cannot conclude from this text which stream a message came from or how
    // the two interleaved.
    return {checker.exitCode(), QString::fromUtf8(checker.readAllStandardOutput() + checker.readAllStandardError())};
}

class CheckFormsTest : public testing::Test {
protected:
    // Both a skip and a failed assertion here keep the test body from running, so the tests can
    // rely on the two variables and on the temporary directory.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ULVENNA_CHECK_FORMS") || qEnvironmentVariableIsEmpty("ULVENNA_TEST_DATA"))
            GTEST_SKIP() << "ULVENNA_CHECK_FORMS or ULVENNA_TEST_DATA is not set";
        ASSERT_TRUE(dir_.isValid());
    }

    // A copy of the fixture `name` to check and rewrite.
    QString Copy(const QString& name)
    {
        // The copy keeps the fixture's name. QFile::copy does not overwrite, so a test can copy a
        // given fixture once; a second copy of the same name would fail the expectation below.
        const QString copy = dir_.filePath(name);
        EXPECT_TRUE(QFile::copy(Data(QStringLiteral("forms/") + name), copy));
        return copy;
    }

    // A new fixture object is made for each test, so each gets an empty directory of its own,
    // which is deleted with its files when the test ends.
    QTemporaryDir dir_;
};

struct CheckCase {
    const char* name;
    const char* file;
    int exitCode;     // 0 canonical, 1 readable but not canonical, 2 malformed
    // %1 stands for the path, which is known only at run time because the copy lies in a temporary
    // directory. An empty text means that the program must print nothing.
    const char* says; // UTF-8, after the file's path
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

// Uses WithParamInterface because CheckFormsTest already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class CheckFixture : public CheckFormsTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFixture, ExitCodeAndMessage)
{
    const CheckCase& c = GetParam();
    const QString path = Copy(QString::fromUtf8(c.file));
    // Taken before the program runs, to compare with at the end.
    const QByteArray before = ReadFile(path);
    const Checked checked = CheckForms({path});
    EXPECT_EQ(checked.exitCode, c.exitCode) << checked.output.toStdString();
    const QString says = QString::fromUtf8(c.says);
    // The empty text is handled apart because arg() warns when there is no %1 to replace. The
    // whole output is compared, so extra messages fail as well.
    EXPECT_EQ(checked.output.toStdString(), says.isEmpty() ? "" : says.arg(path).toStdString());
    EXPECT_EQ(ReadFile(path), before) << "without --fix nothing is rewritten";
}

// One case for each exit code, and a second malformed one whose error lies in a string's encoding.
// Messages about layout quote both lines with their line breaks spelled out, which is why the
// backslashes are doubled here.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckFixture,
    testing::Values(CheckCase{"Canonical", "clock.dfm", 0, ""},
                    CheckCase{"Unformatted", "unformatted.dfm", 1,
                              "%1:3: not in canonical form: found \"   Top = 118\\n\", expected \"  Top = 118\\n\"\n"},
                    CheckCase{"OddHex", "odd-hex.dfm", 2,
                              "Error reading form %1: line 5: odd number of hex digits in binary data\n"},
                    CheckCase{"BadCp932", "bad-cp932.dfm", 2,
                              "Error reading form %1: line 3: the string is not valid code page 932 text\n"}),
    CaseName());

TEST_F(CheckFormsTest, FixRewritesInCanonicalFormKeepingTheForm)
{
    const QString path = Copy(QStringLiteral("unformatted.dfm"));
    // Read before the program overwrites the file, since nothing else keeps the original form.
    const FormObject before = formkit::ReadFormText(ReadFile(path), path);
    const Checked fixed = CheckForms({QStringLiteral("--fix"), path});
    // A rewritten file still gives 1, which reports the state it was found in; the second run at
    // the end of this test gives 0.
    EXPECT_EQ(fixed.exitCode, 1);
    // Tests just the end of the output, which leaves room for other messages before this one.
    EXPECT_TRUE(fixed.output.endsWith(path + QStringLiteral(": rewritten in canonical form\n")))
        << fixed.output.toStdString();
    const QByteArray after = ReadFile(path);
    EXPECT_TRUE(formkit::SameForm(formkit::ReadFormText(after, path), before));
    EXPECT_FALSE(after.contains("  \n")) << "the trailing blanks are gone";
    EXPECT_FALSE(after.contains("\n\n")) << "the blank line is gone";
    EXPECT_EQ(CheckForms({path}).exitCode, 0);
}

TEST_F(CheckFormsTest, FixLeavesMalformedFilesAlone)
{
    const QString path = Copy(QStringLiteral("odd-hex.dfm"));
    const QByteArray before = ReadFile(path);
    // The same code 2 as without --fix: a file that cannot be read as a form has no canonical form
    // to write.
    EXPECT_EQ(CheckForms({QStringLiteral("--fix"), path}).exitCode, 2);
    EXPECT_EQ(ReadFile(path), before);
}

// Each file is checked; the exit code is the worst file's.
TEST_F(CheckFormsTest, SeveralFilesGiveTheWorstExitCode)
{
    const QString canonical = Copy(QStringLiteral("clock.dfm"));
    const QString unformatted = Copy(QStringLiteral("unformatted.dfm"));
    const QString malformed = Copy(QStringLiteral("odd-hex.dfm"));
    EXPECT_EQ(CheckForms({canonical, unformatted}).exitCode, 1);
    // The malformed file comes first and the unformatted one last, so this fails if the program
    // stops at the first error or returns the code of the last file, which would be 1.
    const Checked all = CheckForms({malformed, canonical, unformatted});
    EXPECT_EQ(all.exitCode, 2);
    EXPECT_TRUE(all.output.contains(unformatted + QStringLiteral(":3: not in canonical form")))
        << all.output.toStdString();
}

TEST_F(CheckFormsTest, FileThatCannotBeReadOrWrongCommandLine)
{
    // The path lies in the test's own empty directory, so the file is certain not to exist.
    const Checked missing = CheckForms({dir_.filePath(QStringLiteral("missing.dfm"))});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.output.contains(QStringLiteral("missing.dfm: cannot read: No such file or directory")))
        << missing.output.toStdString();
    EXPECT_EQ(CheckForms({dir_.path()}).exitCode, 2) << "a directory";
    EXPECT_EQ(CheckForms({}).exitCode, 2) << "no file";
    // The file named here is canonical and would give 0 by itself, so the 2 comes from the unknown
    // option.
    EXPECT_EQ(CheckForms({QStringLiteral("--frobnicate"), Copy(QStringLiteral("clock.dfm"))}).exitCode, 2);
}

// A file's differences are shown from the first line that differs, its blanks and line breaks made visible.
TEST_F(CheckFormsTest, ShowsTheFirstDifferingLine)
{
    struct Case {
        QByteArray text;
        const char* says;
    };
    for (const Case& c :
         {Case{"object F: T\n  A = 1\nend", ":3: not in canonical form: found \"end\", expected \"end\\n\""},
          Case{"object F: T\n  A = 1 \nend\n",
               ":2: not in canonical form: found \"  A = 1 \\n\", expected \"  A = 1\\n\""},
          Case{"object F: T\n  A = 1\nend\n\n",
               ":4: not in canonical form: found \"\\n\", expected the end of the file"},
          Case{"object F: T\n  A = 1\r\nend\n",
               ":2: not in canonical form: found \"  A = 1\\r\\n\", expected \"  A = 1\\n\""},
          Case{"object F: T\n  A = '" KANA_ALARM "'\t\nend\n",
               ":2: not in canonical form: found \"  A = 'ｱﾗｰﾑ'\\t\\n\", expected \"  A = 'ｱﾗｰﾑ'\\n\""}}) {
        const QString path = dir_.filePath(QStringLiteral("shown.dfm"));
        QFile file(path);
        // The same path is used for each case, so the earlier text has to be cut off. Text mode is
        // left out to keep the \r\n of one case and the bare \n of the others as given.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Flushes the text to disk before the other process reads it.
        file.close();
        const Checked checked = CheckForms({path});
        EXPECT_EQ(checked.exitCode, 1);
        // Compares the complete output, so a second message about a later line would fail the test
        // too.
        EXPECT_EQ(checked.output.toStdString(), (path + QString::fromUtf8(c.says) + QLatin1Char('\n')).toStdString());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before RUN_ALL_TESTS; it also takes the framework's own options, such as a test
    // filter, out of argv. No Qt application object is made: waitForFinished, which CheckForms
    // uses, works without an event loop.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
