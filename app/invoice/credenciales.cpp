/*
 * Installs the user's certificate and private key for the login and tells where they are. Saving
 * either one takes the same path: leer() loads the chosen file within a size limit, OpenSSL parses
 * it as PEM, and escribirPrivado() replaces the stored file. Nothing is written until the parse
 * succeeds, and a failure at any of these steps throws with a Spanish reason.
 */
#include "invoice/credenciales.h"

#include "platform/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace credenciales {

namespace {

/// Files larger than this are no certificate or key of the login.
constexpr qint64 kTamanoMaximo = 1 << 20;

[[noreturn]] void fallar(const QString& motivo)
{
    throw std::runtime_error(motivo.toStdString());
}

QByteArray leer(const QString& origen)
{
    QFile archivo(origen);
    if (!QFileInfo(origen).isFile() || !archivo.open(QIODevice::ReadOnly))
        fallar(u"no se pudo leer "_s + QDir::toNativeSeparators(origen));
    if (archivo.size() > kTamanoMaximo)
        fallar(u"el archivo "_s + QDir::toNativeSeparators(origen) + u" es demasiado grande"_s);
    return archivo.readAll();
}

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

Bio bioDe(const QByteArray& datos)
{
    // The BIO reads datos in place, without a copy, so the array must outlive it. The narrowing to
    // int cannot overflow because leer() has capped the size at 1 MiB.
    return Bio(BIO_new_mem_buf(datos.constData(), static_cast<int>(datos.size())), &BIO_free);
}

bool esCertificado(const QByteArray& datos)
{
    const Bio bio = bioDe(datos);
    const std::unique_ptr<X509, decltype(&X509_free)> x509(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                           &X509_free);
    return x509 != nullptr;
}

/// A key that asks for a pass phrase is refused here: the login reads the key without one.
int sinFrase(char* /*buf*/, int /*size*/, int /*rwflag*/, void* /*u*/)
{
    return 0;
}

bool esClave(const QByteArray& datos)
{
    const Bio bio = bioDe(datos);
    // With a null callback OpenSSL would ask for the phrase on the terminal; sinFrase() answers
    // with length 0, so an encrypted key fails to load and clave stays null.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, &sinFrase, nullptr), &EVP_PKEY_free);
    return clave != nullptr;
}

/// Writes @p datos over @p destino whole, readable by the user alone from the start.
void escribirPrivado(const QString& destino, const QByteArray& datos)
{
    QSaveFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly))
        fallar(u"no se pudo escribir "_s + QDir::toNativeSeparators(destino) + u": "_s + salida.errorString());
    // Permissions go on the temporary file while it is still empty; set after write(), the key
    // would sit for a moment under the default ones.
    if (!salida.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fallar(u"no se pudieron fijar los permisos de "_s + QDir::toNativeSeparators(destino));
    // commit() renames the temporary file over destino. After a short write or a failed commit the
    // exception leaves the earlier file as it was.
    if (salida.write(datos) != datos.size() || !salida.commit())
        fallar(u"no se pudo escribir "_s + QDir::toNativeSeparators(destino) + u": "_s + salida.errorString());
}

} // namespace

QString ruta_certificado()
{
    return resource_path(u"facturacion/certificado/certificado.crt"_s);
}

QString ruta_clave()
{
    return resource_path(u"facturacion/certificado/privada_brantel"_s);
}

bool hay_certificado()
{
    return QFileInfo(ruta_certificado()).isFile();
}

bool hay_clave()
{
    return QFileInfo(ruta_clave()).isFile();
}

void guardar_certificado(const QString& origen)
{
    const QByteArray datos = leer(origen);
    if (!esCertificado(datos))
        fallar(u"el archivo no es un certificado en formato PEM"_s);
    escribirPrivado(ruta_certificado(), datos);
}

void guardar_clave(const QString& origen)
{
    const QByteArray datos = leer(origen);
    if (!esClave(datos))
        fallar(u"el archivo no es una clave privada en formato PEM sin contraseña"_s);
    escribirPrivado(ruta_clave(), datos);
}

} // namespace credenciales
