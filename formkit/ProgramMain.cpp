// The process entry: the application object exists before the program's start-up routine runs
// and is destroyed, with every form, after it returns.
#include "Application.h"

int main()
{
    TApplication application;
    return ProgramMain();
}
