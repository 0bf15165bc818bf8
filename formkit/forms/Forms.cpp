// Forms.cpp — a form: made, built from its description, scaled to the screen's text size, painted.
#include "Forms.h"

#include "FormBuilder.h"

#include <QGuiApplication>
#include <QScreen>

// Makes a form hidden, builds it on request and fits it to the screen's text size. Build fills the
// form and then runs OnCreate, while Loaded scales the layout. Client sizes are not stored: they
// are the bounds less the frame margins.
TForm::TForm(TComponent* AOwner, QString description)
    : TCustomForm(AOwner, new formkit::FormWindow(this)), descriptionPath_(std::move(description))
{
    SetVisible(false);
    UpdateWindowFlags();
    WatchScreens();
}

TForm::~TForm() = default;

formkit::FormWindow* TForm::Window() const
{
    return static_cast<formkit::FormWindow*>(Widget());
}

void TForm::Build()
{
    formkit::BuildForm(this);
    // Looked at after building, because the description can set OnCreate; if BuildForm throws,
    // this is not reached.
    if (onCreate_)
        onCreate_(this);
}

TCanvas* TForm::WindowCanvas() const
{
    canvas_ = Window()->Canvas();
    return canvas_;
}

void TForm::Loaded()
{
    TCustomForm::Loaded();
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenPpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    if (scaled_ && pixelsPerInch_ > 0 && screenPpi != pixelsPerInch_) {
        // Made at another text size: the whole layout grows or shrinks with it.
        const int M = screenPpi, D = pixelsPerInch_;
        const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
        Font()->SetHeight(formkit::MulDiv(Font()->Height(), M, D));
        for (TControl* control : Controls())
            control->ChangeScale(M, D);
        // The client area scales and the frame is added unscaled: a client 400 wide made at 96
        // becomes 500 at 120.
        SetClientWidth(formkit::MulDiv(clientWidth, M, D));
        SetClientHeight(formkit::MulDiv(clientHeight, M, D));
        // A second Loaded at the same text size then finds both values equal and scales nothing
        // twice.
        pixelsPerInch_ = M;
    }
    Canvas()->Font()->Assign(*Font());
}

void TForm::FontChanged()
{
    TCustomForm::FontChanged();
    Canvas()->Font()->Assign(*Font());
}

void TForm::Paint()
{
    if (onPaint_)
        onPaint_(this);
}

void TForm::SetCaption(const QString& value)
{
    TControl::SetCaption(value);
    Widget()->setWindowTitle(value);
}

int TForm::ClientWidth() const
{
    return Width() - FrameMargins().width();
}

int TForm::ClientHeight() const
{
    return Height() - FrameMargins().height();
}

void TForm::SetClientWidth(int value)
{
    // With margins 10 wide, a client width of 300 asks for a Width of 310.
    SetBounds(Left(), Top(), value + FrameMargins().width(), Height());
}

void TForm::SetClientHeight(int value)
{
    SetBounds(Left(), Top(), Width(), value + FrameMargins().height());
}
