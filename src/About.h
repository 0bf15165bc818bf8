// About.h — the version box: a picture and four lines of text in a bevelled panel, and an OK
// button; shown modally from the clock's menu.
#pragma once

#include "Button.h"
#include "Forms.h"
#include "Image.h"
#include "Label.h"
#include "Panel.h"

class TAboutBox : public TForm {
    Q_OBJECT
    Q_PROPERTY(TPanel* Panel1 MEMBER Panel1)
    Q_PROPERTY(TImage* ProgramIcon MEMBER ProgramIcon)
    Q_PROPERTY(TLabel* ProductName MEMBER ProductName)
    Q_PROPERTY(TLabel* Version MEMBER Version)
    Q_PROPERTY(TLabel* Copyright MEMBER Copyright)
    Q_PROPERTY(TLabel* Comments MEMBER Comments)
    Q_PROPERTY(TButton* OKButton MEMBER OKButton)

public:
    TPanel* Panel1 = nullptr;
    TImage* ProgramIcon = nullptr;
    TLabel* ProductName = nullptr;
    TLabel* Version = nullptr;
    TLabel* Copyright = nullptr;
    TLabel* Comments = nullptr;
    TButton* OKButton = nullptr;

    explicit TAboutBox(TComponent* Owner);
    ~TAboutBox() override;
};

extern TAboutBox* AboutBox;
