// The start-up routine: the application's title, its three forms in order, the event loop.
#include "Ulvenna.h"

#include "About.h"
#include "Ararm.h"
#include "ClockWin.h"

TProgramInfo UlvennaProgram()
{
    return {QStringLiteral("ulvenna"), QStringLiteral(":/forms/MAINICON.ico")};
}

int ProgramMain()
{
    try {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Ulvenna"));
        Application->CreateForm(Orvane);
        Application->CreateForm(AboutBox);
        Application->CreateForm(Ararm1);
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(E);
    }
    return 0;
}
