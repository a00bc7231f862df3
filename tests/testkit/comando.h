#pragma once

#include <filesystem>
#include <string>

namespace testkit {

/// Runs @p comando through the shell in the test's working folder and returns its standard output.
/// @throw std::runtime_error when it cannot be started or does not end with status 0.
std::string salidaDe(const std::string& comando);

/// The standard-library Python reader of dBase III tables kept with the tests: it prints the
/// version and language-driver bytes, the fields, every record (memo text from the .dbt) and the
/// end-of-file byte. Run it as "<python3> <path> table.dbf".
std::filesystem::path lectorDbf();

} // namespace testkit
