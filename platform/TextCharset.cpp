#include "platform/TextCharset.h"

#include <cstring>

#include <langinfo.h>

const char* TextCharset()
{
    const char* codeset = nl_langinfo(CODESET);
    // glibc's name for ASCII, the character set of the C and POSIX locales.
    if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return "UTF-8";
    return codeset;
}
