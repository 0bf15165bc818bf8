// FormText_test.cpp — the form-description reader on good and bad text, and the CP932 codec it decodes with.
#include "Exception.h"
#include "FormText.h"
#include "Printers.h"
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

using formkit::FormObject;
using formkit::FormValue;

namespace {

// Makes string values readable and unambiguous in the tree dump. Quotes and backslashes get a
// backslash, and control characters become \x with two hex digits, so a carriage return prints as
// \x0d and a value with line breaks still fills one dump line. Dump calls this for strings and for
// list items, ReadOrError returns the finished dump or the error text, and the table tests compare
// that single string with the expected one.
QString Quote(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// The word in front keeps values apart that would print alike: 5 gives int 5, while '5' gives str
// "5". The expected trees therefore check the kind as well as the content.
QString Dump(const FormValue& value)
{
    switch (value.kind) {
    case FormValue::Kind::Integer:
        return QStringLiteral("int %1").arg(value.integer);
    case FormValue::Kind::Float:
        // Seventeen significant digits are enough to tell any two doubles apart. The price is that
        // 0.1 prints as 0.10000000000000001, while 1.5, which is exact in binary, stays 1.5.
        return QStringLiteral("float %1").arg(value.real, 0, 'g', 17);
    case FormValue::Kind::String:
        return QStringLiteral("str ") + Quote(value.text);
    case FormValue::Kind::Identifier:
        return QStringLiteral("id ") + value.text;
    case FormValue::Kind::Set:
        return QStringLiteral("set [%1]").arg(value.items.join(QLatin1Char(',')));
    case FormValue::Kind::Binary:
        // Upper case whatever the input used: {0a0B ff} prints as 0A0BFF.
        return QStringLiteral("bin ") + QString::fromLatin1(value.bytes.toHex().toUpper());
    // Items are quoted because they are free text: a comma inside one could otherwise pass for the
    // separator. Set items are names and are joined as they are.
    case FormValue::Kind::StringList: {
        QStringList quoted;
        for (const QString& item : value.items)
            quoted << Quote(item);
        return QStringLiteral("list [%1]").arg(quoted.join(QLatin1Char(',')));
    }
    }
    // Reached only by a kind that has no case above.
    return QStringLiteral("?");
}

// One line per object and property, with the lines they were read from: "Left = int 48 @5".
void Dump(const FormObject& object, int depth, QString& out)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    // The multi-argument form of arg() fills all places in one pass, so a percent sign inside a
    // name or value is not taken for another place marker.
    out += QStringLiteral("%1%2 %3: %4 @%5\n")
               .arg(indent, object.inherited ? QStringLiteral("inherited") : QStringLiteral("object"), object.name,
                    object.className, QString::number(object.line));
    // Properties come before children even where the text mixes them. The line numbers still show
    // the original places: A @5 is printed ahead of X @3.
    for (const formkit::FormProperty& property : object.properties) {
        out += QStringLiteral("%1  %2 = %3 @%4")
                   .arg(indent, property.path, Dump(property.value), QString::number(property.line));
        // Printed only when the value starts on another line than its name. No expected tree
        // contains it, so a value with a wrong line makes its case fail.
        if (property.value.line != property.line)
            out += QStringLiteral(" value@%1").arg(property.value.line);
        out += QLatin1Char('\n');
    }
    // The recursion goes no deeper than the reader's nesting limit, because only trees it accepted
    // get here.
    for (const FormObject& child : object.children)
        Dump(child, depth + 1, out);
}

QString Dump(const FormObject& object)
{
    QString out;
    Dump(object, 0, out);
    return out;
}

// Reads `text`; the tree's dump, or "error: <message>".
QString ReadOrError(const QByteArray& text, const QString& source = QStringLiteral("test.dfm"))
{
    // Only EReadError turns into text. Another exception passes through and fails the calling
    // test, so a wrong exception type cannot look like an expected error.
    try {
        return Dump(formkit::ReadFormText(text, source));
    } catch (const EReadError& error) {
        return QStringLiteral("error: ") + error.Message;
    }
}

// Names each case of a table after its `name`.
struct CaseName {
    // A template, so one functor serves the three case structs. GoogleTest requires the names to
    // be unique within a table and to consist of letters, digits and underscores.
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const
    {
        return param.param.name;
    }
};

struct GoodCase {
    const char* name;
    QByteArray text;
    const char* tree; // UTF-8
};

// GoogleTest finds this overload by argument type and uses it for the parameter in its reports;
// without it the struct would be printed as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os)
{
    *os << c.name;
}

class GoodInput : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodInput, GivesTree)
{
    // toStdString() gives UTF-8, the encoding of the expected tree, so both sides compare byte by
    // byte.
    EXPECT_EQ(ReadOrError(GetParam().text).toStdString(), std::string(GetParam().tree));
}

// Half-width katakana ｱﾗｰﾑ and the kanji 時報 and 表示 (whose first trail byte is 0x5C, a backslash) in CP932.
// A literal with the NUL bytes inside it kept.
#define BYTES(literal) QByteArray(literal, sizeof(literal) - 1)

// Each katakana takes one byte, each kanji two. Keeping these as separate literals also ends the
// last hex escape: joined directly to a following letter such as A, the escape would swallow it as
// another hex digit.
#define KANA_ALARM "\xB1\xD7\xB0\xD1"
#define KANJI_CHIME "\x8E\x9E\x95\xF1"
#define KANJI_SHOW "\x95\x5C\x8E\xA6"

INSTANTIATE_TEST_SUITE_P(
    Table, GoodInput,
    testing::Values(
        GoodCase{"NestedObjectsAndEachKind",
                 "object Orvane: TOrvane\n"
                 "  Left = 239\n"
                 "  BorderStyle = bsNone\n"
                 "  Caption = 'Ulvenna'\n"
                 "  Font.Height = -27\n"
                 "  Font.Name = 'Times New Roman'\n"
                 "  Font.Style = []\n"
                 "  Scale = 1.5\n"
                 "  object Colon1: TImage\n"
                 "    Picture.Data = {\n"
                 "      07544269746D6170\n"
                 "      0C000000}\n"
                 "  end\n"
                 "  object PopupMenu1: TPopupMenu\n"
                 "    object ArarmDialog1: TMenuItem\n"
                 "      Caption = '" KANA_ALARM "(&A)'\n"
                 "      Options = [ofHideReadOnly, ofPathMustExist]\n"
                 "      Lines.Strings = (\n"
                 "        'one'\n"
                 "        '" KANJI_CHIME "')\n"
                 "    end\n"
                 "  end\n"
                 "end\n",
                 "object Orvane: TOrvane @1\n"
                 "  Left = int 239 @2\n"
                 "  BorderStyle = id bsNone @3\n"
                 "  Caption = str \"Ulvenna\" @4\n"
                 "  Font.Height = int -27 @5\n"
                 "  Font.Name = str \"Times New Roman\" @6\n"
                 "  Font.Style = set [] @7\n"
                 "  Scale = float 1.5 @8\n"
                 "  object Colon1: TImage @9\n"
                 "    Picture.Data = bin 07544269746D61700C000000 @10\n"
                 "  object PopupMenu1: TPopupMenu @14\n"
                 "    object ArarmDialog1: TMenuItem @15\n"
                 "      Caption = str \"ｱﾗｰﾑ(&A)\" @16\n"
                 "      Options = set [ofHideReadOnly,ofPathMustExist] @17\n"
                 "      Lines.Strings = list [\"one\",\"時報\"] @18\n"},
        GoodCase{"PropertiesAndChildrenKeepFileOrderWhenInterleaved",
                 "object F: TForm\n  B = 1\n  object X: TA\n  end\n  A = 2\n  object W: TB\n  end\nend",
                 "object F: TForm @1\n  B = int 1 @2\n  A = int 2 @5\n  object X: TA @3\n  object W: TB @6\n"},
        GoodCase{"InheritedInlineAndKeywordCase",
                 "INHERITED Main: TMain\n  inline Frame1: TFrame1\n  End\n  Object Extra: TPanel\n  END\nend\n",
                 "inherited Main: TMain @1\n  inherited Frame1: TFrame1 @2\n  object Extra: TPanel @4\n"},
        GoodCase{"KeywordNamedPropertiesAreProperties", "object F: TForm\n  Inline = True\n  End.Value = 3\nend\n",
                 "object F: TForm @1\n  Inline = id True @2\n  End.Value = int 3 @3\n"},
        GoodCase{"Integers",
                 "object F: T\n  A = -27\n  B = +5\n  C = $FF\n  D = $80000000\n  E = 9223372036854775807\n"
                 "  G = -9223372036854775808\n  H = $FFFFFFFFFFFFFFFF\n  I = -$10\n  J = 007\nend\n",
                 "object F: T @1\n  A = int -27 @2\n  B = int 5 @3\n  C = int 255 @4\n  D = int 2147483648 @5\n"
                 "  E = int 9223372036854775807 @6\n  G = int -9223372036854775808 @7\n  H = int -1 @8\n"
                 "  I = int -16 @9\n  J = int 7 @10\n"},
        GoodCase{"Floats", "object F: T\n  A = 1.5\n  B = -2.25E3\n  C = 1e-3\n  D = 2E+2\n  E = 0.1\nend\n",
                 "object F: T @1\n  A = float 1.5 @2\n  B = float -2250 @3\n  C = float 0.001 @4\n  D = float 200 @5\n"
                 "  E = float 0.10000000000000001 @6\n"},
        GoodCase{"IdentifiersPlainAndDotted",
                 "object F: T\n  A = clBlack\n  PopupMenu = Form1.PopupMenu1\n  _x1 = _y2\nend\n",
                 "object F: T @1\n  A = id clBlack @2\n  PopupMenu = id Form1.PopupMenu1 @3\n  _x1 = id _y2 @4\n"},
        GoodCase{"StringQuotesCodesAndContinuation",
                 "object F: T\n"
                 "  A = 'it''s'\n"
                 "  B = 'ab'#13#10'cd'\n"
                 "  C = #39\n"
                 "  D = ''\n"
                 "  E = 'first ' +\n"
                 "    'second' +\n"
                 "    #33\n"
                 "  G = 'x' + 'y'\n"
                 "  H = #12354#128512\n"
                 "  I = '  padded  '\n"
                 "  J = ''''\n"
                 "end\n",
                 "object F: T @1\n"
                 "  A = str \"it's\" @2\n"
                 "  B = str \"ab\\x0d\\x0acd\" @3\n"
                 "  C = str \"'\" @4\n"
                 "  D = str \"\" @5\n"
                 "  E = str \"first second!\" @6\n"
                 "  G = str \"xy\" @9\n"
                 "  H = str \"あ😀\" @10\n"
                 "  I = str \"  padded  \" @11\n"
                 "  J = str \"'\" @12\n"},
        GoodCase{"Cp932KanaKanjiAndBackslashTrailBytes",
                 "object F: T\n"
                 "  A = '" KANA_ALARM "'\n"
                 "  B = '" KANJI_CHIME "'#13'" KANJI_SHOW "'\n"
                 "  C = 'C:\\" KANJI_SHOW "\\'\n"
                 "end\n",
                 "object F: T @1\n"
                 "  A = str \"ｱﾗｰﾑ\" @2\n"
                 "  B = str \"時報\\x0d表示\" @3\n"
                 "  C = str \"C:\\\\表示\\\\\" @4\n"},
        GoodCase{"SetSpacing", "object F: T\n  A = [fsBold]\n  B = [ a , b,c ]\n  C = [ ]\nend\n",
                 "object F: T @1\n  A = set [fsBold] @2\n  B = set [a,b,c] @3\n  C = set [] @4\n"},
        GoodCase{"BinaryForms",
                 "object F: T\n  A = {}\n  B = {0a0B ff}\n  C = {\r\n    0102\r\n\r\n    03}\n  D = { 01 02 }\nend\n",
                 "object F: T @1\n  A = bin  @2\n  B = bin 0A0BFF @3\n  C = bin 010203 @4\n  D = bin 0102 @8\n"},
        GoodCase{
            "StringLists",
            "object F: T\n  A = ()\n  B = ( 'a' 'b' )\n  C = (\n    'x'#9'y'\n    'long ' +\n      'line')\n  D = ('a''b')\nend\n",
            "object F: T @1\n  A = list [] @2\n  B = list [\"a\",\"b\"] @3\n  C = list [\"x\\x09y\",\"long line\"] @4\n"
            "  D = list [\"a'b\"] @8\n"},
        GoodCase{"LineEndingsTabsAndBlankLines",
                 "\n\r\n  object F: T\r\n\tA = 1\t \r\n\r\n  B = 2\r  C = 3\r\nend  \r\n\r\n",
                 "object F: T @3\n  A = int 1 @4\n  B = int 2 @6\n  C = int 3 @7\n"},
        GoodCase{"NoFinalLineBreak", "object F: T\nend", "object F: T @1\n"}),
    CaseName());

struct BadCase {
    const char* name;
    QByteArray text;
    int line;
    const char* what;
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, NamesLineAndFault)
{
    const BadCase& c = GetParam();
    // The message text goes in last, so a percent sign in it would not be replaced again.
    const QString expected
        = QStringLiteral("error: Error reading form test.dfm: line %1: %2").arg(c.line).arg(QString::fromUtf8(c.what));
    const QString actual = ReadOrError(c.text);
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
    EXPECT_FALSE(actual.endsWith(QLatin1Char('.'))) << "the error box adds the full stop";
}

#define FORM(body) "object Form1: TForm\n" body "end\n"

INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    testing::Values(
        BadCase{"Empty", "", 1, "the form description is empty"},
        BadCase{"BlankLinesOnly", "\n  \r\n\t\n", 1, "the form description is empty"},
        BadCase{"UnterminatedString", FORM("  Left = 1\n  Caption = 'abc\n"), 3, "unterminated string"},
        BadCase{"UnterminatedStringAtEnd", "object F: T\n  A = 'abc", 2, "unterminated string"},
        BadCase{"OddHexDigits", FORM("  Data = {\n    0754\n    269\n    00}\n"), 4,
                "odd number of hex digits in binary data"},
        BadCase{"HexPairSplitByLineBreak", FORM("  Data = {\n    075\n    4}\n"), 3,
                "odd number of hex digits in binary data"},
        BadCase{"NonHexInBinary", FORM("  Data = {\n    07ZZ}\n"), 3, "unexpected 'Z' in binary data begun on line 2"},
        BadCase{"UnterminatedBinary", "object F: T\n  D = {\n  0102\n", 2, "unterminated binary data (missing '}')"},
        BadCase{"MissingEnd", "object Form1: TForm\n  Left = 1\n", 3,
                "missing 'end' of object 'Form1' begun on line 1"},
        BadCase{"MissingChildEnd", FORM("  object B: TButton\n    Left = 1\n"), 5,
                "missing 'end' of object 'Form1' begun on line 1"},
        BadCase{"GarbageAfterFinalEnd", FORM("") "\nx\n", 4, "unexpected text after the final 'end'"},
        BadCase{"SecondTopLevelObject", FORM("") FORM(""), 3, "unexpected text after the final 'end'"},
        BadCase{"GarbageAfterEndOnItsLine", "object F: T\nend.\n", 2,
                "expected a name after 'end.' but found the end of the line"},
        BadCase{"WordAfterEnd", "object F: T\nend now\n", 2, "unexpected 'n' after 'end'"},
        BadCase{"BadCp932Byte", FORM("  Caption = 'ok'\n  Hint = 'a\x80'\n"), 3,
                "the string is not valid code page 932 text"},
        BadCase{"LoneCp932LeadByte", FORM("  Caption = '\x81'\n"), 2, "the string is not valid code page 932 text"},
        BadCase{"UnassignedCp932Pair", FORM("  Caption = '\x85\x40'\n"), 2,
                "the string is not valid code page 932 text"},
        BadCase{"ItemCollection", FORM("  Items = <\n    item\n    end>\n"), 2,
                "item collections ('<' ... '>') are not supported"},
        BadCase{"ObjectWithoutName", "object TForm1\nend\n", 1, "expected 'Name: Class' after 'object'"},
        BadCase{"ObjectWithoutClass", "object Form1:\nend\n", 1,
                "expected a class name after 'Form1:' but found the end of the line"},
        BadCase{"TextAfterHeader", "object Form1: TForm [0]\nend\n", 1, "unexpected '[' after the class name 'TForm'"},
        BadCase{"NotAnObject", "Left = 1\n", 1, "expected 'object', 'inherited' or 'inline' but found 'Left'"},
        BadCase{"ByteOrderMark", "\xEF\xBB\xBFobject F: T\nend\n", 1,
                "expected 'object', 'inherited' or 'inline' but found byte 0xEF"},
        BadCase{"NulByte", BYTES(FORM("  Left = 1\n\0\n")), 3,
                "expected a property, an object or 'end' but found byte 0x00"},
        BadCase{"MissingEquals", FORM("  Left 5\n"), 2, "expected '=' after 'Left' but found '5'"},
        BadCase{"MissingValue", FORM("  Left =\n  Top = 1\n"), 2, "missing value for 'Left'"},
        BadCase{"TwoPropertiesOnALine", FORM("  Left = 1 Top = 2\n"), 2, "unexpected 'T' after the value of 'Left'"},
        BadCase{"DanglingDotInPath", FORM("  Font. = 1\n"), 2, "expected a name after 'Font.' but found a space"},
        BadCase{"NonAsciiName", FORM("  L\x8E\x9E = 1\n"), 2, "expected '=' after 'L' but found byte 0x8E"},
        BadCase{"LettersInNumber", FORM("  Left = 12px\n"), 2, "unexpected 'p' in a number"},
        BadCase{"IntegerOverflow", FORM("  Left = 9223372036854775808\n"), 2, "the integer is out of range"},
        BadCase{"FloatOverflow", FORM("  Scale = 1E999\n"), 2, "the number is out of range"},
        BadCase{"BareDollar", FORM("  Color = $\n"), 2,
                "expected hexadecimal digits after '$' but found the end of the line"},
        BadCase{"SeventeenHexDigits", FORM("  Color = $10000000000000000\n"), 2,
                "the hexadecimal number has more than 16 digits"},
        BadCase{"BareSign", FORM("  Left = -x\n"), 2, "expected a digit after the sign but found 'x'"},
        BadCase{"NoDigitAfterPoint", FORM("  Scale = 1.\n"), 2,
                "expected a digit after the decimal point but found the end of the line"},
        BadCase{"CharCodeTooLarge", FORM("  Caption = #1114112\n"), 2, "the character code is above #1114111"},
        BadCase{"CharCodeSurrogate", FORM("  Caption = 'a'#55296\n"), 2,
                "the character code #55296 is a surrogate, not a character"},
        BadCase{"CharCodeWithoutDigits", FORM("  Caption = #$41\n"), 2,
                "expected a decimal character code after '#' but found '$'"},
        BadCase{"PlusWithoutString", FORM("  Caption = 'a' +\n  Top = 1\n"), 3,
                "expected a string after '+' but found 'T'"},
        BadCase{"UnterminatedSet", FORM("  Style = [a, b\n  Top = 1\n"), 2, "unterminated set (missing ']')"},
        BadCase{"TrailingCommaInSet", FORM("  Style = [a,]\n"), 2, "expected a name in the set but found ']'"},
        BadCase{"MissingCommaInSet", FORM("  Style = [a b]\n"), 2, "expected ',' or ']' in the set but found 'b'"},
        BadCase{"UnterminatedStringList", "object F: T\n  L = (\n    'a'\n", 2,
                "unterminated string list (missing ')')"},
        BadCase{"NumberInStringList", FORM("  L = (\n    'a'\n    1)\n"), 4,
                "expected a string or ')' in the string list begun on line 2 but found '1'"},
        BadCase{"CrLfLinesCounted", "object F: T\r\n  A = 1\r\n  B = 'x\r\nend\r\n", 3, "unterminated string"},
        BadCase{"LoneCrLinesCounted", "object F: T\r  A = 1\r  B = 'x\rend\r", 3, "unterminated string"}),
    CaseName());

QByteArray Nested(int levels)
{
    QByteArray text;
    for (int i = 0; i < levels; ++i)
        text += "object O" + QByteArray::number(i) + ": T\n";
    for (int i = 0; i < levels; ++i)
        text += "end\n";
    return text;
}

TEST(FormText, NestingIsLimitedTo32Levels)
{
    // The limit itself must still read; the next check goes one level over it.
    EXPECT_FALSE(ReadOrError(Nested(32)).startsWith(QLatin1String("error:")));
    EXPECT_EQ(
        ReadOrError(Nested(33)),
        QStringLiteral("error: Error reading form test.dfm: line 33: objects are nested more than 32 levels deep"));
    // Far deeper input must fail the same way, not exhaust the stack.
    EXPECT_TRUE(
        ReadOrError(Nested(100000)).endsWith(QLatin1String("line 33: objects are nested more than 32 levels deep")));
}

TEST(FormText, InputOver16MiBIsRefused)
{
    QByteArray text = "object F: T\n  Data = {\n";
    const QByteArray tail = "}\nend\n";
    // Fills the text to exactly 16777216 bytes. The opening takes 23 and the tail 6, which leaves
    // 16777187 for digits.
    qsizetype digits = 16 * 1024 * 1024 - text.size() - tail.size();
    // That count is odd, and an odd number of hex digits is an error of its own. One space takes
    // the spare byte, so the total stays at the limit with 16777186 digits.
    if (digits % 2) {
        text += ' ';
        --digits;
    }
    text += QByteArray(digits, '0') + tail;
    EXPECT_FALSE(ReadOrError(text).startsWith(QLatin1String("error:")));
    // Two digits keep the count even, which leaves the size, now two bytes over, as the only
    // fault.
    text.insert(text.size() - tail.size(), "00");
    EXPECT_EQ(ReadOrError(text),
              QStringLiteral("error: Error reading form test.dfm: line 1: the form description is larger than 16 MiB"));
}

// Objects, properties and set and list items share one budget of 100000 entries.
TEST(FormText, EntriesAreLimitedTo100000)
{
    QByteArray text = "object F: T\n"; // the root and 99998 properties: one entry left
    for (int i = 0; i < 99998; ++i)
        text += "  A = 1\n";
    const QString limit = QStringLiteral(": the form description has more than 100000 objects, properties and items");
    // S is entry 100000 and its set is empty, so the total lands exactly on the limit and must
    // pass.
    EXPECT_FALSE(ReadOrError(text + "  S = []\nend\n").startsWith(QLatin1String("error:")));
    // The property takes the last entry and its item a goes one over, on the same line.
    EXPECT_TRUE(ReadOrError(text + "  S = [a]\nend\n").endsWith(QStringLiteral("line 100000") + limit));
    // Here the item that exceeds the limit stands one line below its property, and the error names
    // the item's line.
    EXPECT_TRUE(ReadOrError(text + "  L = (\n    'x')\nend\n").endsWith(QStringLiteral("line 100001") + limit));
    EXPECT_TRUE(
        ReadOrError(text + "  A = 1\n  object B: T\n  end\nend\n").endsWith(QStringLiteral("line 100001") + limit));
}

TEST(FormText, SourceNameIsQuotedLiterally)
{
    // A name containing place markers would come out garbled if the message were filled in step by
    // step with the name first. The Japanese part checks that the name is not narrowed to ASCII.
    EXPECT_EQ(ReadOrError("", QStringLiteral("%1%2 時報.dfm")),
              QStringLiteral("error: Error reading form %1%2 時報.dfm: line 1: the form description is empty"));
}

// Every cut-off form either reads or fails with EReadError: no other exception, no read past the end.
TEST(FormText, EveryPrefixReadsOrFailsCleanly)
{
    // Mixes the value kinds with CR LF breaks, continued strings and two-byte characters, so the
    // cuts also fall between CR and LF, inside a character and after a bare sign or dollar.
    const QByteArray text(
        "object Orvane: TOrvane\r\n  Left = -239\r\n  Scale = -2.25E3\r\n  Color = $00FF\r\n"
        "  Caption = 'a''b'#13#10'" KANA_ALARM "' +\r\n    '" KANJI_SHOW "'\r\n  Style = [a, b]\r\n"
        "  Data = {\r\n    0754}\r\n  L = (\r\n    'x'\r\n    'y')\r\n  object B: TButton\r\n  end\r\nend\r\n");
    // The whole text must read; otherwise every prefix could fail for one early mistake and the
    // loop would prove little.
    ASSERT_FALSE(ReadOrError(text).startsWith(QLatin1String("error:")));
    for (qsizetype size = 0; size < text.size(); ++size) {
        // An exactly sized buffer without a terminating NUL, so that a sanitizer build sees any overread.
        const std::vector<char> exact(text.begin(), text.begin() + size);
        try {
            // fromRawData does not copy, so the vector has to live until the call returns. The
            // tree is dropped: either outcome is fine, and only the type of an exception counts.
            formkit::ReadFormText(QByteArray::fromRawData(exact.data(), size), QStringLiteral("cut.dfm"));
        } catch (const EReadError&) {
        } catch (...) {
            // Records the failure and goes on, so one run lists every cut that misbehaves.
            ADD_FAILURE() << "unexpected exception for the first " << size << " bytes";
        }
    }
}

// --- the codec -------------------------------------------------------------------------------------------

struct CodecCase {
    const char* name;
    QByteArray bytes;
    QByteArray text;    // UTF-8
    QByteArray encoded; // what the text encodes to: `bytes`, or the preferred form of a duplicate code
};

void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << c.name;
}

class Cp932RoundTrip : public testing::TestWithParam<CodecCase> {};

TEST_P(Cp932RoundTrip, DecodesAndEncodes)
{
    const CodecCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // Comparing optionals keeps failure and empty text apart: empty input must give an empty
    // string, not nullopt.
    EXPECT_EQ(formkit::DecodeCp932(c.bytes), std::optional<QString>(text));
    EXPECT_EQ(formkit::EncodeCp932(text), std::optional<QByteArray>(c.encoded));
}

// Bytes below 0x80 map to the same ASCII character, so 0x5C is a backslash and not a yen sign. The
// user-defined pair F0 40 becomes U+E000, the first private-use character, written here as its
// three UTF-8 bytes. 81 60 gives the full-width tilde; the similar wave dash is among the refused
// characters further down.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp932RoundTrip,
    testing::Values(CodecCase{"Empty", "", "", ""},
                    CodecCase{"AsciiKeepsBackslashAndTilde", "a\\~\x7F", "a\\~\x7F", "a\\~\x7F"},
                    CodecCase{"EmbeddedNul", BYTES("a\0" KANA_ALARM), BYTES("a\0ｱﾗｰﾑ"), BYTES("a\0" KANA_ALARM)},
                    CodecCase{"HalfWidthKatakana", KANA_ALARM, "ｱﾗｰﾑ", KANA_ALARM},
                    CodecCase{"HalfWidthRangeEnds", "\xA1\xDF", "｡ﾟ", "\xA1\xDF"},
                    CodecCase{"Kanji", KANJI_CHIME, "時報", KANJI_CHIME},
                    CodecCase{"BackslashTrailByte", KANJI_SHOW "\\", "表示\\", KANJI_SHOW "\\"},
                    CodecCase{"WindowsExtensions", "\x87\x40\x87\x54\x81\x60", "①Ⅰ～", "\x87\x40\x87\x54\x81\x60"},
                    CodecCase{"UserDefinedArea", "\xF0\x40", "\xEE\x80\x80", "\xF0\x40"},
                    // 0xED40 and 0xFA5C are the same character; encoding prefers the second.
                    CodecCase{"DuplicateCodeEncodesToPreferredForm", "\xED\x40", "纊", "\xFA\x5C"}),
    CaseName());

TEST(Cp932, RejectsInvalidBytes)
{
    // The inputs cover single bytes that stand for nothing, a lead byte at the end, a lead byte
    // with an impossible trail byte and a well-formed pair without a character. One bad byte
    // refuses the whole input: ab followed by 0x81 gives nullopt, not ab.
    for (const QByteArray& bytes :
         {QByteArray("\x80"), QByteArray("\xA0"), QByteArray("\xFD"), QByteArray("\xFF"), QByteArray("ab\x81"),
          QByteArray("\x81\x27"), QByteArray("\x85\x40"), QByteArray(KANA_ALARM "\x81")})
        EXPECT_EQ(formkit::DecodeCp932(bytes), std::nullopt) << bytes.toHex().constData();
}

// Characters the converter would only approximate have no CP932 form: writing them would change the text.
TEST(Cp932, RefusesCharactersWithoutAnExactForm)
{
    // A near match would not survive the way back: a yen sign written as 0x5C would be read as a
    // backslash.
    for (const char* text : {"€", "한", "¥", "〜", "−", "—", "‖", "¢", "‾", "😀"})
        EXPECT_EQ(formkit::EncodeCp932(QString::fromUtf8(text)), std::nullopt) << text;
    // Built from a QChar because valid UTF-8 cannot express half of a surrogate pair. The letter a
    // behind it is not the missing second half.
    EXPECT_EQ(formkit::EncodeCp932(QString(QChar(0xD800)) + QStringLiteral("a")), std::nullopt) << "lone surrogate";
}

TEST(Cp932, LongTextConverts)
{
    // 120000 characters become 160000 bytes, since each repeat has four one-byte and two two-byte
    // characters. A buffer sized by the number of characters would be too short.
    const QString text = QString::fromUtf8("ｱﾗｰﾑ時報").repeated(20000);
    const std::optional<QByteArray> bytes = formkit::EncodeCp932(text);
    // Has to stop the test here, because the next lines dereference the optional.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, QByteArray(KANA_ALARM KANJI_CHIME).repeated(20000));
    EXPECT_EQ(formkit::DecodeCp932(*bytes), std::optional<QString>(text));
}

// Each call converts on its own; concurrent callers must not see each other's state.
TEST(Cp932, ConcurrentCallsStayIndependent)
{
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start and not resized afterwards, so the
    // threads write to separate elements and need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t, &failures] {
            // Odd threads decode valid text; even ones get input that ends in a lone lead byte. A
            // pending byte or error flag shared between calls would spoil the results of the odd
            // threads.
            const QByteArray bytes = t % 2 ? QByteArray(KANA_ALARM) : QByteArray(KANJI_CHIME "\x81");
            const std::optional<QString> expected
                = t % 2 ? std::optional<QString>(QString::fromUtf8("ｱﾗｰﾑ")) : std::nullopt;
            // Each wrong result adds 1, so the final value tells how many of the 2000 calls went
            // wrong.
            for (int i = 0; i < 2000; ++i)
                failures[t] += formkit::DecodeCp932(bytes) != expected;
        });
    }
    // All threads must end before the counts are read, and destroying a std::thread that was not
    // joined would terminate the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace

int main(int argc, char** argv)
{
    // Must run before the tests: it takes GoogleTest's own options, such as a filter, out of argv.
    testing::InitGoogleTest(&argc, argv);
    // Returns nonzero when a test failed, which becomes the exit code of the program.
    return RUN_ALL_TESTS();
}
