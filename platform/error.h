#pragma once

#include <QString>

#include <exception>

namespace vellox::platform {

// A failed platform operation, carrying the platform's own description of
// the error as the user's locale gives it.
class PlatformError : public std::exception {
public:
    explicit PlatformError(QString description) : description_(std::move(description)) {}
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return "platform error"; }

private:
    QString description_;
};

// The platform's description of an errno value, in the language of the
// user's messages locale (LC_ALL / LC_MESSAGES / LANG), whatever the process
// locale is and whatever code set the user's LC_CTYPE has.
QString describeErrno(int err);

} // namespace vellox::platform
