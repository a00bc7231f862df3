#pragma once

#include "korvent/utils/basews.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/paquete.h"

#include <algorithm>
#include <concepts>
#include <exception>
#include <iostream>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

/// The two error-capturing wrappers of the invoicing package. An operation is written as a
/// callable (usually a lambda inside the member function) and run through one of them:
///
///     std::optional<std::string> WSFEv1::CAESolicitar(Registro opciones) {
///         return inicializar_y_capturar_excepciones(*this, std::move(opciones), [&](const Registro& kw) {
///             ...
///         });
///     }
///
/// An operation that takes named options receives them as a `const Registro&` (the caller's
/// options with params_in merged over them); one that takes none is a callable without arguments,
/// and fails with a TypeError when params_in holds entries, since it accepts no named option.
namespace korvent {

namespace detail {

template <class Op>
constexpr bool conOpciones = std::is_invocable_v<Op&, const Registro&>;

template <class Op>
auto tipoResultado()
{
    if constexpr (conOpciones<Op>)
        return std::type_identity<std::invoke_result_t<Op&, const Registro&>>{};
    else
        return std::type_identity<std::invoke_result_t<Op&>>{};
}

template <class Op>
using ResultadoDe = typename decltype(tipoResultado<Op>())::type;

/// What a wrapped operation gives back: its result, and `true` for an operation without one.
template <class R>
using Devuelto = std::conditional_t<std::is_void_v<R>, bool, R>;

template <class Op>
Devuelto<ResultadoDe<Op>> ejecutar(Op& op, const Registro& opciones)
{
    using R = ResultadoDe<Op>;
    if constexpr (conOpciones<Op>) {
        if constexpr (std::is_void_v<R>) {
            op(opciones);
            return true;
        } else {
            return op(opciones);
        }
    } else {
        if (!opciones.empty())
            throw TypeError("got an unexpected keyword argument '" + opciones.begin()->first + "'");
        if constexpr (std::is_void_v<R>) {
            op();
            return true;
        } else {
            return op();
        }
    }
}

/// Clears the result attributes the wrapper owns (Errores, Observaciones, Eventos, Traceback,
/// Excepcion, ErrCode, ErrMsg, Obs); inicializar() clears the rest.
void limpiarResultados(BaseWS& ws);
/// Clears the result attributes, runs inicializar and merges params_in over @p opciones.
void prepararOperacion(BaseWS& ws, Registro& opciones);
/// Records a SOAP fault (ErrCode, ErrMsg, Excepcion "code: text").
void registrarFalla(BaseWS& ws, const SoapFault& fault);
/// Records the error being handled (Traceback, Excepcion) and, unless it is passed on, ErrMsg
/// (when the service's own errors did not fill it already: those are the reasons to report).
void registrarError(BaseWS& ws);
/// One debug-log line (and, with DEBUG on, a console line) for an attempt whose connection was lost.
void registrarReintento(BaseWS& ws, const std::exception& error);

} // namespace detail

/// @brief Runs @p op as a web-service operation of @p ws.
///
/// Clears the result attributes and runs ws.inicializar(); merges params_in over @p opciones and
/// empties params_in and params_out; runs the operation up to reintentos + 1 times while it loses
/// its connection (conexionPerdida()), logging each lost attempt. A SOAP fault fills ErrCode,
/// ErrMsg and Excepcion; any other error (a connection lost on every attempt included) fills
/// Traceback and Excepcion. The failure is then passed on unchanged while LanzarExcepciones is on;
/// otherwise ErrMsg takes Excepcion (other errors) and no value is returned. In every case the SOAP
/// client's last request and answer are copied into XmlRequest and XmlResponse before returning.
/// Exceptions that are not std::exception pass through unrecorded.
template <class Op>
std::optional<detail::Devuelto<detail::ResultadoDe<Op>>>
inicializar_y_capturar_excepciones(BaseWS& ws, Registro opciones, Op&& op,
                                   std::source_location where = std::source_location::current())
{
    try {
        detail::prepararOperacion(ws, opciones);
        std::exception_ptr perdida;
        for (int intentos = std::max(ws.reintentos, 0) + 1; intentos > 0; --intentos) {
            try {
                auto resultado = detail::ejecutar(op, opciones);
                ws.copiarXmlDelCliente();
                return resultado;
            } catch (const std::exception& e) {
                if (!conexionPerdida(e))
                    throw;
                detail::registrarReintento(ws, e);
                perdida = std::current_exception();
            }
        }
        // Every attempt lost its connection: that is a failure like any other, never an empty success.
        std::rethrow_exception(perdida);
    } catch (const SoapFault& fault) {
        detail::registrarFalla(ws, fault);
        ws.copiarXmlDelCliente();
        if (ws.LanzarExcepciones)
            throw;
    } catch (Error& e) {
        e.addOuterFrame(marcoDe(where));
        detail::registrarError(ws);
        ws.copiarXmlDelCliente();
        if (ws.LanzarExcepciones)
            throw;
    } catch (const std::exception&) {
        detail::registrarError(ws);
        ws.copiarXmlDelCliente();
        if (ws.LanzarExcepciones)
            throw;
    }
    return std::nullopt;
}

/// @brief Runs @p op without named options (see above).
template <class Op>
auto inicializar_y_capturar_excepciones(BaseWS& ws, Op&& op,
                                        std::source_location where = std::source_location::current())
{
    return inicializar_y_capturar_excepciones(ws, Registro{}, std::forward<Op>(op), where);
}

/// What the simple wrapper needs of its object (the PDF renderer, the registry client).
template <class T>
concept ConCaptura = requires(T& t)
{
    t.inicializar();
    t.Excepcion = std::string();
    t.Traceback = std::string();
    {
        t.LanzarExcepciones
        } -> std::convertible_to<bool>;
};

/// @brief Runs @p op as an operation of an object without a SOAP connection.
///
/// Runs obj.inicializar() first, outside the capture. On any failure Excepcion takes the kind's
/// name and Traceback the one-line description; the failure is passed on while LanzarExcepciones
/// is on, otherwise the result is false (a bool result) or no value.
template <ConCaptura Obj, class Op>
auto inicializar_y_capturar_excepciones_simple(Obj& obj, Op&& op,
                                               std::source_location where = std::source_location::current())
{
    using R = detail::Devuelto<std::invoke_result_t<Op&>>;
    using Salida = std::conditional_t<std::is_same_v<R, bool>, bool, std::optional<R>>;
    obj.inicializar();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Op&>>) {
            op();
            return Salida(true);
        } else {
            return Salida(op());
        }
    } catch (...) {
        try {
            throw;
        } catch (Error& e) {
            e.addOuterFrame(marcoDe(where));
        } catch (...) { // NOLINT: other kinds carry no trace to extend
        }
        const auto info = exception_info();
        obj.Excepcion = info.name;
        obj.Traceback = info.msg;
        if (obj.LanzarExcepciones)
            throw;
    }
    if constexpr (std::is_same_v<R, bool>)
        return false;
    else
        return Salida(std::nullopt);
}

} // namespace korvent
