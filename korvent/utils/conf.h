#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvent {

/// @brief The package's INI configuration reader. Files are read as Latin-1 text (byte F1 is "ñ").
///
/// Rules: "[name]" opens a section (names match exactly); an entry is "name = value" or
/// "name: value", blanks around both dropped, names matched without regard to case and kept in lower
/// case; lines starting with "#" or ";" are comments ("#" or ";" later in a line belong to the
/// value); an indented line continues the previous value (joined with "\n"); entries of the section
/// DEFAULT belong to every section; "%(name)s" in a value is replaced by another entry of the same
/// section or of DEFAULT, and "%%" by "%" (an expanded value longer than 64 KiB is an error). An
/// entry before the first section, a line of no known form, a repeated section and a repeated entry
/// of one section are errors of read().
class SafeConfigParser
{
public:
    using Items = std::vector<std::pair<std::string, std::string>>;

    /// Reads one file, adding to what the reader holds.
    /// @throw OSError when the file cannot be opened; ValueError on a syntax error (with its line).
    void read(const std::string& filename);
    /// Parses INI text already decoded to UTF-8 (@p origen names it in error messages).
    void read_string(const std::string& texto, const std::string& origen = "<string>");

    [[nodiscard]] std::vector<std::string> sections() const;
    [[nodiscard]] bool has_section(const std::string& section) const;
    /// True when the section, or DEFAULT, holds the entry (false when the section does not exist).
    [[nodiscard]] bool has_option(const std::string& section, const std::string& option) const;
    /// The section's entries with DEFAULT's entries it does not override, references expanded.
    /// @throw KeyError for a missing section or reference; ValueError for a stray "%".
    [[nodiscard]] Items items(const std::string& section) const;
    /// One entry, references expanded. @throw KeyError when the section or entry is missing.
    [[nodiscard]] std::string get(const std::string& section, const std::string& option) const;

private:
    using Seccion = std::vector<std::pair<std::string, std::string>>; // in file order
    [[nodiscard]] const Seccion* seccion(const std::string& name) const;
    [[nodiscard]] std::string crudo(const std::string& section, const std::string& option) const;
    [[nodiscard]] std::string expandir(const std::string& section, const std::string& value, int depth) const;

    Seccion mDefaults;
    std::vector<std::pair<std::string, Seccion>> mSecciones;
};

/// @brief Opens the package's configuration file. When the process's first argument (sys_argv())
/// names an ".ini" file (extension compared in lower case), that argument is removed from the list
/// and used instead of @p config_file. A path that is no regular file gets the warning
/// "Archivo de configuracion %s invalido" on the standard error (once per text), and reading then
/// fails. With @p debug on, "CONFIG_FILE: <path>" is printed.
/// @throw OSError when the file cannot be opened; ValueError on a syntax error.
SafeConfigParser abrir_conf(const std::string& config_file, bool debug = false);

} // namespace korvent
