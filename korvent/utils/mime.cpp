/*
 * Maps the extension of a file name to its MIME type. tipoPorNombre() takes the extension,
 * lower-cases it and looks it up in one process-wide table, which tabla() builds on the first
 * lookup from the system's file or, failing that, from the built-in list. Keys are stored in lower
 * case, so a lookup must lower-case its text too.
 */
#include "korvent/utils/mime.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace korvent::mime {

namespace {

using Tabla = std::map<std::string, std::string>;

constexpr const char* kTablaSistema = "/etc/mime.types";

std::string minusculas(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The usual types of the files a form client sends, for systems without a MIME table.
Tabla tablaPropia()
{
    return {{"pdf", "application/pdf"},   {"txt", "text/plain"},      {"csv", "text/csv"},
            {"htm", "text/html"},         {"html", "text/html"},      {"xml", "application/xml"},
            {"json", "application/json"}, {"zip", "application/zip"}, {"png", "image/png"},
            {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},     {"gif", "image/gif"}};
}

// Lines of "type ext ext ...", "#" comments; an extension listed twice keeps its first type.
Tabla leerTabla(std::istream& in)
{
    Tabla tabla;
    std::string linea;
    while (std::getline(in, linea)) {
        if (const auto marca = linea.find('#'); marca != std::string::npos)
            linea.erase(marca);
        std::istringstream campos(linea);
        std::string tipo;
        if (!(campos >> tipo))
            continue;
        std::string extension;
        while (campos >> extension)
            tabla.emplace(minusculas(extension), tipo);
    }
    return tabla;
}

const Tabla& tabla()
{
    // Built once, even when threads race to the first call; later edits to the system file go
    // unseen until the process restarts.
    static const Tabla cargada = [] {
        std::ifstream in(kTablaSistema);
        Tabla leida = in ? leerTabla(in) : Tabla{};
        return leida.empty() ? tablaPropia() : leida;
    }();
    return cargada;
}

} // namespace

std::optional<std::string> tipoPorNombre(const std::string& nombreArchivo)
{
    const std::string extension = std::filesystem::path(nombreArchivo).extension().string();
    // The extension includes its dot, so "informe." gives just "."; a name such as ".pdf" counts
    // as a stem and gives an empty extension.
    if (extension.size() < 2)
        return std::nullopt;
    const auto it = tabla().find(minusculas(extension.substr(1)));
    if (it == tabla().end())
        return std::nullopt;
    return it->second;
}

} // namespace korvent::mime
