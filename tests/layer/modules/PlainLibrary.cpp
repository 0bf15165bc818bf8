// A shared library that is no sound module: it exports no entry point. The needy module needs it,
// and the sound module tests never put it where that module would find it.
extern "C" int plain_library_answer()
{
    return 42;
}
