// Translations.h — the toolkit's own texts (its file chooser, its message boxes' buttons) in the
// user's language, from the translations the toolkit installs.
#pragma once

namespace formkit {

// Loads the toolkit's translations for the user's locale, if it has any; once, after the
// application object exists. The program's own texts are not translated.
void LoadToolkitTranslations();

} // namespace formkit
