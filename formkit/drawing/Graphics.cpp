/*
 * Turns colour values into Qt colours, keeps the state of fonts, pens and brushes, and converts
 * bitmaps and pictures to and from their stored bytes. A setter compares first, stores, then calls
 * NotifyChanged, which emits only once something has connected. Picture data passes through two
 * layers: TPicture strips the class name, TBitmap checks the length and decodes the BMP. A decoded
 * bitmap's signal is passed on by the picture that owns it. Malformed stored data raises
 * EReadError before any member changes.
 */
#include "Graphics.h"

#include "Exception.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPalette>
#include <QtEndian>

#include <algorithm>

// Calls ColorToRgb for plain colours, while ColorToRgb calls back here for system ones. The two
// don't recurse forever because both branch on the same high bit, so keep those tests in step.
QColor ColorToQColor(TColor color)
{
    const auto value = static_cast<quint32>(color);
    if (value & 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        // Only the low byte picks the palette role: clWindow is 0x80000005, so index 5 gives Base.
        // An index without a case, such as 15 (clBtnFace), gets the Button colour.
        switch (value & 0xFFu) {
        case 5:
            return palette.color(QPalette::Active, QPalette::Base);
        case 7:
        case 18:
            return palette.color(QPalette::Active, QPalette::ButtonText);
        case 8:
            return palette.color(QPalette::Active, QPalette::WindowText);
        case 13:
            return palette.color(QPalette::Active, QPalette::Highlight);
        case 14:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        case 16:
            return palette.color(QPalette::Active, QPalette::Dark);
        case 17:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 20:
            return palette.color(QPalette::Active, QPalette::Light);
        case 21:
            return palette.color(QPalette::Active, QPalette::Shadow);
        case 22:
            return palette.color(QPalette::Active, QPalette::Midlight);
        case 23:
            return palette.color(QPalette::Active, QPalette::ToolTipText);
        case 24:
            return palette.color(QPalette::Active, QPalette::ToolTipBase);
        default:
            return palette.color(QPalette::Active, QPalette::Button);
        }
    }
    return QColor(ColorToRgb(color));
}

// A colour resolved from the palette holds only while this key stays equal, so whoever keeps such
// a colour must keep the key beside it.
qint64 SystemColorsKey()
{
    return QGuiApplication::palette().cacheKey();
}

namespace formkit {

std::optional<int> IdentToInt(const QString& name)
{
    // Built once, on the first call. Names match by exact case, and system colours come out
    // negative because their high bit is the sign bit of an int.
    static const QHash<QString, int> constants = {
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clOlive", clOlive},
        {"clNavy", clNavy},
        {"clPurple", clPurple},
        {"clTeal", clTeal},
        {"clGray", clGray},
        {"clSilver", clSilver},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clYellow", clYellow},
        {"clBlue", clBlue},
        {"clFuchsia", clFuchsia},
        {"clAqua", clAqua},
        {"clWhite", clWhite},
        {"clScrollBar", clScrollBar},
        {"clBackground", clBackground},
        {"clActiveCaption", clActiveCaption},
        {"clInactiveCaption", clInactiveCaption},
        {"clMenu", clMenu},
        {"clWindow", clWindow},
        {"clWindowFrame", clWindowFrame},
        {"clMenuText", clMenuText},
        {"clWindowText", clWindowText},
        {"clCaptionText", clCaptionText},
        {"clActiveBorder", clActiveBorder},
        {"clInactiveBorder", clInactiveBorder},
        {"clAppWorkSpace", clAppWorkSpace},
        {"clHighlight", clHighlight},
        {"clHighlightText", clHighlightText},
        {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow},
        {"clGrayText", clGrayText},
        {"clBtnText", clBtnText},
        {"clInactiveCaptionText", clInactiveCaptionText},
        {"clBtnHighlight", clBtnHighlight},
        {"cl3DDkShadow", cl3DDkShadow},
        {"cl3DLight", cl3DLight},
        {"clInfoText", clInfoText},
        {"clInfoBk", clInfoBk},
        {"ANSI_CHARSET", ANSI_CHARSET},
        {"DEFAULT_CHARSET", DEFAULT_CHARSET},
        {"SYMBOL_CHARSET", SYMBOL_CHARSET},
        {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
    };
    auto it = constants.constFind(name);
    // An unknown name can't be reported as 0, since clBlack and ANSI_CHARSET are both 0.
    if (it == constants.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace formkit

// Each setter leaves an equal value alone, so that a handler that sets the same font or colour
// on every tick costs nothing beyond the comparison.
#define FORMKIT_SET(member, value)                                                                                     \
    do {                                                                                                               \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        NotifyChanged();                                                                                               \
    } while (false)

TFont::TFont(QObject* parent) : TGraphicsObject(parent) {}

// Copies the fields directly instead of through the setters, so listeners get one Changed for the
// whole font and never see it half assigned. The height needs no clamping here: the other font's
// was clamped when it was set.
void TFont::Assign(const TFont& other)
{
    if (charset_ == other.charset_ && color_ == other.color_ && height_ == other.height_ && name_ == other.name_
        && style_ == other.style_ && pitch_ == other.pitch_)
        return;
    charset_ = other.charset_;
    color_ = other.color_;
    height_ = other.height_;
    name_ = other.name_;
    style_ = other.style_;
    pitch_ = other.pitch_;
    NotifyChanged();
}

namespace {
// Far past any text a screen shows; beyond it the metrics computed from a height would overflow.
constexpr int kMaxFontPixels = 0x7FFF;
} // namespace

void TFont::SetCharset(int value)
{
    FORMKIT_SET(charset_, value);
}
void TFont::SetColor(TColor value)
{
    FORMKIT_SET(color_, value);
}
void TFont::SetHeight(int value)
{
    // Clamped before the comparison, so setting 40000 twice stores 32767 and notifies only once.
    // The symmetric range also lets ToQFont negate any stored height without overflow.
    FORMKIT_SET(height_, std::clamp(value, -kMaxFontPixels, kMaxFontPixels));
}
void TFont::SetName(const QString& value)
{
    // A literal set on every tick is known by the place of its characters, which the name takes at
    // the first set. Comparing them one by one cost 60 instructions a call, 4,800 in 30 s of the idle
    // clock (instructions_bench.py).
    if (value.constData() == name_.constData() && value.size() == name_.size())
        return;
    // Must be worked out before the assignment below, after which the two names would always be
    // equal.
    const bool same = name_ == value;
    name_ = value; // an equal name too, with nothing to tell
    if (!same)
        NotifyChanged();
}
void TFont::SetStyle(TFontStyles value)
{
    FORMKIT_SET(style_, value);
}
void TFont::SetPitch(TFontPitch value)
{
    FORMKIT_SET(pitch_, value);
}

int TFont::Size() const
{
    // The sign flips because a negative height measures the characters: -11 gives 8.25, so size 8.
    // A positive cell height therefore reads as a negative size.
    return -qRound(height_ * 72.0 / 96.0);
}

void TFont::SetSize(int value)
{
    // Size 8 gives 10.67, stored as height -11, which Size reads back as 8. The clamp works on the
    // double, before qRound, because a huge size times 96/72 wouldn't fit an int.
    SetHeight(-qRound(std::clamp(value * 96.0 / 72.0, -double(kMaxFontPixels), double(kMaxFontPixels))));
}

QFont TFont::ToQFont() const
{
    QFont font(name_);
    // A positive height counts the internal leading too; about 7/8 of it is the characters.
    font.setPixelSize(qMax(1, height_ < 0 ? -height_ : qRound(height_ * 0.875)));
    font.setBold(style_.testFlag(fsBold));
    font.setItalic(style_.testFlag(fsItalic));
    font.setUnderline(style_.testFlag(fsUnderline));
    font.setStrikeOut(style_.testFlag(fsStrikeOut));
    if (pitch_ == fpFixed)
        font.setFixedPitch(true);
    font.setKerning(false);
    return font;
}

void TPen::SetColor(TColor value)
{
    FORMKIT_SET(color_, value);
}
void TPen::SetWidth(int value)
{
    FORMKIT_SET(width_, value);
}
void TPen::SetStyle(TPenStyle value)
{
    FORMKIT_SET(style_, value);
}
void TBrush::SetColor(TColor value)
{
    FORMKIT_SET(color_, value);
}
void TBrush::SetStyle(TBrushStyle value)
{
    FORMKIT_SET(style_, value);
}

void TBitmap::SetData(const QByteArray& value)
{
    if (value.size() < 4)
        throw EReadError(QStringLiteral("bitmap data too short"));
    const quint32 size = qFromLittleEndian<quint32>(value.constData());
    // The length must match exactly, so trailing bytes are refused as well as missing ones.
    if (size != quint32(value.size() - 4))
        throw EReadError(
            QStringLiteral("bitmap data of %1 bytes where %2 are declared").arg(value.size() - 4).arg(size));
    LoadFromBmp(value.mid(4));
    // LoadFromBmp has already stored equal bytes and told the listeners; this shares the caller's
    // buffer in place of that copy.
    data_ = value;
}

void TBitmap::LoadFromBmp(const QByteArray& bmpFile)
{
    QBuffer buffer;
    buffer.setData(bmpFile);
    QImageReader reader(&buffer, "bmp");
    // The toolkit's own BMP reader, without loading every image plugin to look at the bytes first.
    reader.setAutoDetectImageFormat(false);
    // Decoded into a local first, so a failed read leaves the previous image and data as they
    // were.
    const QImage image = reader.read();
    if (image.isNull())
        throw EReadError(QStringLiteral("bitmap data is not a readable BMP image"));
    // Whatever the file's colour depth, the image kept has 32-bit pixels without alpha.
    image_ = image.convertToFormat(QImage::Format_RGB32);
    // Rebuilds the stored form, length first: a 70-byte file gives 46 00 00 00 in hex and 74 bytes
    // in all.
    QByteArray data(4, '\0');
    qToLittleEndian<quint32>(quint32(bmpFile.size()), data.data());
    data_ = data + bmpFile;
    NotifyChanged();
}

TPicture::TPicture(QObject* parent) : TGraphicsObject(parent), bitmap_(new TBitmap(this))
{
    // The bitmap is a child of the picture and is deleted with it. Connecting also marks the
    // bitmap as heard, without which its NotifyChanged would stay silent.
    connect(bitmap_, &TBitmap::Changed, this, &TPicture::Changed);
}

QByteArray TPicture::Data() const
{
    if (bitmap_->Empty())
        return {};
    // The leading byte 7 is the length of "TBitmap", which SetData reads back.
    return QByteArray("\x07TBitmap") + bitmap_->Data();
}

void TPicture::SetData(const QByteArray& value)
{
    // Read as unsigned, so a length byte above 127 doesn't turn negative. Empty data counts as
    // length 0 and then fails the check below, which wants at least the length byte.
    const int nameLength = value.isEmpty() ? 0 : quint8(value[0]);
    if (value.size() < 1 + nameLength)
        throw EReadError(QStringLiteral("picture data too short"));
    const QByteArray className = value.mid(1, nameLength);
    if (className != "TBitmap") {
        QString shown = QString::fromLatin1(className);
        // The name comes straight from the data, so unprintable characters are replaced before it
        // goes into the message.
        for (QChar& c : shown)
            c = c.isPrint() ? c : QLatin1Char('?');
        throw EReadError(QStringLiteral("picture of unknown graphic class %1").arg(shown));
    }
    // For "TBitmap" the bitmap's own data starts at byte 8. The picture emits nothing itself here;
    // its Changed comes through the connection made in the constructor.
    bitmap_->SetData(value.mid(1 + nameLength));
}
