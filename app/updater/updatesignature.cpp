/*
 * Chooses the public key and checks a detached Ed25519 signature over a whole file with OpenSSL.
 * publicKeyPem only picks the text; whether it is a usable key is found out in verify, through
 * readKey. Failures throw UpdateError, and a normal return from verify means the signature
 * matched. The deleters let unique_ptr free the OpenSSL objects on those throws too.
 */
#include "updater/updatesignature.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace updatesignature {

namespace {

struct BioDeleter
{
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
struct KeyDeleter
{
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct MdCtxDeleter
{
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

// Raw bytes, not text: the same signature in hexadecimal would be 128 characters long and is
// refused by its size.
constexpr int kSignatureSize = 64;

// The maker's release key. Only the public half lives here; the private half signs releases
// on the maker's side and is never part of the program.
constexpr char kBuiltInKey[] = "-----BEGIN PUBLIC KEY-----\n"
                               "MCowBQYDK2VwAyEAYjZq+PaSJIBmc7O0Hxzj2Nbd3O5bNJAMCK2lwMy1cuY=\n"
                               "-----END PUBLIC KEY-----\n";

std::unique_ptr<EVP_PKEY, KeyDeleter> readKey(const QByteArray& pem)
{
    // The BIO reads straight from the array's memory without copying it, so pem has to outlive it;
    // the key parsed from it stands on its own.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)
                                                  : nullptr);
    if (!key)
        throw UpdateError(u"la clave pública de actualizaciones no se puede leer"_s);
    // The PEM reader accepts other key types as well, such as RSA, so the type is tested
    // separately.
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw UpdateError(u"la clave pública de actualizaciones no es una clave Ed25519"_s);
    return key;
}

} // namespace

QByteArray builtInPublicKeyPem()
{
    return QByteArray(kBuiltInKey);
}

QByteArray publicKeyPem()
{
    // Trimming makes a value of spaces count as unset and drops a line end that would spoil a
    // path.
    const QByteArray setting = qgetenv("BRANTEL_UPDATE_PUBKEY").trimmed();
    if (setting.isEmpty())
        return builtInPublicKeyPem();
    if (setting.startsWith("-----BEGIN"))
        return setting;
    QFile file(QFile::decodeName(setting));
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateError(
            u"no se pudo leer la clave pública de actualizaciones (%1): %2"_s.arg(file.fileName(), file.errorString()));
    return file.readAll();
}

void verify(const QString& archivePath, const QByteArray& signature, const QByteArray& publicKeyPem)
{
    const auto key = readKey(publicKeyPem);
    if (signature.size() != kSignatureSize)
        throw UpdateError(u"la firma del archivo de actualización no tiene el formato esperado"_s);

    // The mapping below lasts only as long as this object keeps it, so the file must stay alive
    // until the signature has been checked.
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdateError(u"no se pudo leer el archivo de actualización: "_s + file.errorString());
    if (file.size() == 0)
        throw UpdateError(u"el archivo de actualización está vacío"_s);
    // Ed25519 signs the whole message at once: the archive is mapped rather than read into memory.
    const uchar* data = file.map(0, file.size());
    if (data == nullptr)
        throw UpdateError(u"no se pudo leer el archivo de actualización: "_s + file.errorString());

    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing. The results are compared with 1,
    // since OpenSSL may report errors as negative numbers, which would count as true.
    const bool matches =
        ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()), data, static_cast<size_t>(file.size()))
               == 1;
    if (!matches)
        throw UpdateError(u"la firma del archivo de actualización no es válida: el archivo está dañado o no "
                          "proviene del fabricante"_s);
}

} // namespace updatesignature
