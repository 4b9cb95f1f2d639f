#pragma once

#include <clocale>
#include <string>

// Sets the C library's locale for the scope, whatever the environment names: the character set of the program's
// texts follows it. Qt's own locale, read once when the application object was made, stays as it was.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : previous_(std::setlocale(LC_ALL, nullptr))
    {
        valid_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, previous_.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    // False when the system has no such locale; the one before is kept.
    [[nodiscard]] bool Valid() const { return valid_; }

private:
    std::string previous_;
    bool valid_ = false;
};
