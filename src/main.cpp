// The process entry: the application object exists before the start-up routine runs and is
// destroyed, with every form, after it returns.
#include "Ulvenna.h"

int main()
{
    TApplication application(UlvennaProgram());
    return ProgramMain();
}
