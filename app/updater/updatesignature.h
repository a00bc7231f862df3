#pragma once

#include "updater/updateerror.h"

#include <QByteArray>
#include <QString>

/// The update archive's signature. The maker signs each archive with an Ed25519 private key that
/// never leaves the maker; the update service publishes the detached signature beside the archive,
/// at the archive's address with ".sig" appended to its path, as the 64 raw signature bytes
/// (`openssl pkeyutl -sign -rawin -inkey maker.key -in archive.zip -out archive.zip.sig`).
/// The program verifies it with the maker's public key before anything of the archive is used.
namespace updatesignature {

/// The maker's public key (PEM, "-----BEGIN PUBLIC KEY-----") as the program is configured: the
/// environment value BRANTEL_UPDATE_PUBKEY holds either the PEM text itself or the path of a PEM
/// file; unset or empty, the key built into the program.
/// @throw UpdateError when the configured file cannot be read.
QByteArray publicKeyPem();

/// The key built into the program (the maker's release key).
QByteArray builtInPublicKeyPem();

/// Checks that @p signature is the maker's Ed25519 signature over the whole file @p archivePath,
/// made with the private key of @p publicKeyPem.
/// @throw UpdateError when the key is unreadable or not Ed25519, the file is missing, empty or
/// unreadable, or the signature does not match.
void verify(const QString& archivePath, const QByteArray& signature, const QByteArray& publicKeyPem);

} // namespace updatesignature
