// The version box has no behaviour of its own: its description lays it out, and the OK button's
// modal result and the form's close box end its showing.
#include "About.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(TComponent* Owner) : TForm(Owner, QStringLiteral(":/forms/About.dfm")) {}

TAboutBox::~TAboutBox() = default;
