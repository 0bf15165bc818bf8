// The entry of a test program that drives real forms: the application object exists for the
// whole run, as it does in the program. A test program with its own main() does not use this.
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application;
    return RUN_ALL_TESTS();
}
