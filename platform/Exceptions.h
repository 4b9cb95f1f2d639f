/*
 * Defines failures that differ only by type, so a handler for a base also catches what derives
 * from it, and the text travels in std::runtime_error.
 */
#pragma once

#include <stdexcept>
#include <string>

// The failures that commands let escape; the error box shows Message().
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    [[nodiscard]] std::string Message() const { return what(); }
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class ETreeViewError : public Exception {
public:
    using Exception::Exception;
};

// Not a std::bad_alloc: handlers for that type miss it, and CurrentExceptionMessage gives its own
// text.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

class EOutOfResources : public EOutOfMemory {
public:
    using EOutOfMemory::EOutOfMemory;
};
