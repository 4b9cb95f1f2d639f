#pragma once

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

// Sets the C library's locale for the scope, whatever the environment names: the character set of the program's
// texts follows it, and the system's messages (strerror) come in its language, LANGUAGE being unset for the
// scope since it would pick translations in any locale but C. Qt's own locale, read once when the application
// object was made, stays as it was.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : previous_(std::setlocale(LC_ALL, nullptr))
    {
        if (const char* language = std::getenv("LANGUAGE")) {
            language_ = language;
            unsetenv("LANGUAGE");
        }
        valid_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope()
    {
        std::setlocale(LC_ALL, previous_.c_str());
        if (language_)
            setenv("LANGUAGE", language_->c_str(), 1);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

    // False when the system has no such locale; the one before is kept.
    [[nodiscard]] bool Valid() const { return valid_; }

private:
    std::string previous_;
    std::optional<std::string> language_;
    bool valid_ = false;
};
