#pragma once

#include <QString>

#include <stdexcept>

/// A failed step of the update check, download, signature check or unpacking. what() is the Spanish
/// description the user reads after the fixed prefix of the failed operation.
class UpdateError : public std::runtime_error
{
public:
    explicit UpdateError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
