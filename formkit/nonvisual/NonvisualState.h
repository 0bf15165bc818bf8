// NonvisualState.h — what the components without a window keep while the toolkit runs. The
// application's toolkit object owns it, so it is made with the application and goes with it.
#pragma once

#include "OpenDialog.h"

namespace formkit {

class NonvisualState {
public:
    NonvisualState();
    ~NonvisualState();
    NonvisualState(const NonvisualState&) = delete;
    NonvisualState& operator=(const NonvisualState&) = delete;

    // The state of the running toolkit; null while there is no application object.
    static NonvisualState* Current();

    // What a test put in place of the user of the file-open dialog; empty: the user.
    TOpenDialog::Answerer openDialogAnswerer;
};

} // namespace formkit
