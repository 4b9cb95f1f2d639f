#pragma once

// The character set of the program's 8-bit texts: the locale's, nl_langinfo(CODESET), except where that is ASCII
// (the C and POSIX locales), whose texts are taken as UTF-8, as Qt and glibc's C.UTF-8 take them. Read at each
// call, so that it follows setlocale.
[[nodiscard]] const char* TextCharset();
