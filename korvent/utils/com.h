#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvent {

/// The type library an automation class declares (only where its module asks for one).
struct BibliotecaTipos
{
    std::string_view archivo; ///< file name under the installation's "typelib" folder
    std::string_view guid;
    int version_mayor = 0;
    int version_menor = 0;
    std::vector<std::string_view> interfaces;
};

/// @brief What a class of the package would be registered with as a COM automation server.
///
/// There is no COM on Linux, so no automation server is built: these values are kept so the
/// drivers' registration mode can report what would be registered, and so the public surface of
/// each class stays written down in one place.
struct IdentidadCom
{
    std::string_view progid;
    std::string_view clsid;
    std::string_view class_spec; ///< "" when the class declares none
    std::vector<std::string_view> public_methods;
    std::vector<std::string_view> public_attrs;
    std::vector<std::string_view> readonly_attrs;
    std::optional<BibliotecaTipos> typelib;
};

} // namespace korvent
