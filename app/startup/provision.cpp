/*
 * Makes the missing key files and the encrypted settings file, each step relying on the one
 * before. The keys come first because the address is encrypted under the values key, and the line
 * holding it is then encrypted again under the second key. The returned list grows only when a
 * step reports a creation.
 */
#include "startup/provision.h"

#include "data/secure.h"
#include "platform/utils.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace provision {

QStringList provisionar()
{
    QStringList created;
    const QString valuesKey = resource_path(u"clave.key"_s);
    if (Encrypt::crear_clave_si_falta())
        created << valuesKey;

    const QString envKey = resource_path(u"clave_en.key"_s);
    const QString envFile = resource_path(u".env.encrypted"_s);
    if (QFile::exists(envFile)) {
        if (!QFile::exists(envKey))
            throw SecureError(SecureError::Kind::KeyFile,
                              envFile.toStdString() + " existe sin su clave " + envKey.toStdString()
                                  + ": ninguna clave nueva podría abrirlo. Quítelo para que se cree de nuevo.");
        return created;
    }
    if (crear_archivo_privado(envKey, fernet::generateKey()))
        created << envKey;
    const QByteArray apiUrl =
        fernet::encrypt(leer_archivo_privado(valuesKey), QString::fromUtf16(kApiUrlPorDefecto).toUtf8());
    const QByteArray plain = "API_URL=" + apiUrl + '\n';
    // The key is read back from disk, since an existing key file is kept and the one generated
    // above then goes unused.
    if (crear_archivo_privado(envFile, fernet::encrypt(leer_archivo_privado(envKey), plain)))
        created << envFile;
    return created;
}

} // namespace provision
