// Graphics.h — colours (0x00BBGGRR, system colours with the high bit), fonts, pens, brushes, pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <optional>

using TColor = qint32;

constexpr TColor SystemColor(int index)
{
    return static_cast<TColor>(0x80000000u | unsigned(index));
}

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
                 clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                 clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF;
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1), clActiveCaption = SystemColor(2),
                 clInactiveCaption = SystemColor(3), clMenu = SystemColor(4), clWindow = SystemColor(5),
                 clWindowFrame = SystemColor(6), clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10), clInactiveBorder = SystemColor(11),
                 clAppWorkSpace = SystemColor(12), clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16), clGrayText = SystemColor(17),
                 clBtnText = SystemColor(18), clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22), clInfoText = SystemColor(23),
                 clInfoBk = SystemColor(24);

// A colour of the desktop's palette: its index with the high bit set.
constexpr bool IsSystemColor(TColor color)
{
    return static_cast<quint32>(color) & 0x80000000u;
}
// The red-green-blue colour, with system colours taken from the desktop's palette.
QColor ColorToQColor(TColor color);
// A key of the palette that system colours are taken from. It changes when the palette does.
qint64 SystemColorsKey();
// The same as a pixel value. A plain colour is only its bytes reordered, with no colour object made:
// made so, a TextOut of the clock's tick cost 110 instructions more (instructions_bench.py).
inline QRgb ColorToRgb(TColor color)
{
    const auto value = static_cast<quint32>(color);
    if (IsSystemColor(color))
        return ColorToQColor(color).rgb();
    return qRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

namespace formkit {
// The integer a constant name in a form description stands for (colours, character sets).
std::optional<int> IdentToInt(const QString& name);
} // namespace formkit

constexpr int ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128;

class TGraphicsObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void Changed();

protected:
    // Emits Changed once something listens. A pen's or a brush's has no listener, and an emit with
    // none cost 75 instructions: 9,600 in 30 s of the idle clock (instructions_bench.py).
    void NotifyChanged()
    {
        if (heard_)
            emit Changed();
    }
    // Any connection counts: a connection comes once, an emit on every change.
    void connectNotify(const QMetaMethod&) override { heard_ = true; }

private:
    bool heard_ = false;
};

class TFont : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)

public:
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)
    enum TFontPitch { fpDefault, fpVariable, fpFixed };
    Q_ENUM(TFontPitch)

    explicit TFont(QObject* parent = nullptr);
    void Assign(const TFont& other);

    int Charset() const { return charset_; }
    void SetCharset(int value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    // Positive: the height of the character cell; negative: the height of the characters alone.
    int Height() const { return height_; }
    void SetHeight(int value);
    QString Name() const { return name_; }
    void SetName(const QString& value);
    // Points at 96 pixels per inch.
    int Size() const;
    void SetSize(int value);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch value);

    // The Qt font for controls: the characters' height in whole pixels.
    QFont ToQFont() const;

private:
    int charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = -11;
    QString name_ = QStringLiteral("MS Sans Serif");
    TFontStyles style_;
    TFontPitch pitch_ = fpDefault;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

class TPen : public TGraphicsObject {
    Q_OBJECT
public:
    enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
    Q_ENUM(TPenStyle)
    using TGraphicsObject::TGraphicsObject;
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Width() const { return width_; }
    void SetWidth(int value);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle value);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
};

class TBrush : public TGraphicsObject {
    Q_OBJECT
public:
    enum TBrushStyle { bsSolid, bsClear };
    Q_ENUM(TBrushStyle)
    using TGraphicsObject::TGraphicsObject;
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle value);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

// A bitmap as stored in a form description: a 32-bit little-endian length, then a BMP file.
class TBitmap : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)
public:
    using TGraphicsObject::TGraphicsObject;
    QByteArray Data() const { return data_; }
    void SetData(const QByteArray& value); // throws EReadError on bytes that are no bitmap
    void LoadFromBmp(const QByteArray& bmpFile);
    const QImage& Image() const { return image_; }
    bool Empty() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

private:
    QByteArray data_;
    QImage image_;
};

// A picture as stored in a form description: the graphic's class name, then its own data.
class TPicture : public TGraphicsObject {
    Q_OBJECT
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)
public:
    explicit TPicture(QObject* parent = nullptr);
    QByteArray Data() const;
    void SetData(const QByteArray& value); // throws EReadError on an unknown graphic or bad data
    TBitmap* Bitmap() const { return bitmap_; }
    int Width() const { return bitmap_->Width(); }
    int Height() const { return bitmap_->Height(); }

private:
    TBitmap* bitmap_;
};
