/*
 * Makes X.509 certificates and their keys with OpenSSL and writes them as PEM files for test
 * servers and clients. testCa() and untrustedServer() each build their set on the first call and
 * afterwards return the same object; had the building thrown, the next call would try again. Both
 * sets come from newKey() and newCert() and share the folder of processFolder(), so their file
 * names must differ. The folder goes at normal process exit.
 */
#include "testkit/testca.h"

#include "testkit/workdir.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace fs = std::filesystem;

namespace testkit {

namespace {

// With these deleters the OpenSSL objects are freed even when check() throws halfway through.
struct KeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("testkit CA: ") + what + " failed");
}

Key newKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The value is in the syntax of OpenSSL's configuration files. The context must name the subject
// certificate because "hash" is computed from its key. X509_add_ext() stores a copy, so the
// extension made here is freed.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: it names itself as issuer and is signed with
// its own key. Pass issuer and issuerKey together or neither, or the name and the signature would
// not belong to the same signer.
Cert newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa, long serial)
{
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, which tolerates small clock differences, until 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Brantel tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* const signer = issuer != nullptr ? issuer : cert.get();
    // The subject must be complete by now: in a self-signed certificate signer is the certificate
    // itself, and its subject is copied as the issuer name.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Has to come last, as the signature covers the fields and extensions set above. X509_sign()
    // returns the signature's size, 0 on failure.
    check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

std::string certPem(X509* cert)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
    char* data = nullptr;
    // The data pointer leads into the BIO's own buffer, so the text is copied into a string before
    // the BIO is freed.
    const long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

std::string keyPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key");
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
}

// The folder is made on the first call and its path kept for later ones. mkdtemp() replaces the
// X's inside the pattern itself, so the real path can be read only after it.
fs::path processFolder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "brantel-ca-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        // std::atexit() takes a plain function, which cannot capture, so the path must be static.
        // Being built before the handler is registered, it is also destroyed after the handler has
        // run.
        static const std::string keep = pattern;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(keep, ec);
        });
        return fs::path(pattern);
    }();
    return folder;
}

TestCa makeChain()
{
    const auto caKey = newKey();
    const auto caCert = newCert(caKey.get(), "Brantel Test CA", nullptr, nullptr, true, 1);
    const auto serverKey = newKey();
    const auto serverCert = newCert(serverKey.get(), "127.0.0.1", caCert.get(), caKey.get(), false, 2);
    TestCa ca;
    const auto dir = processFolder();
    ca.caCertPem = certPem(caCert.get());
    ca.caCertFile = dir / "ca.pem";
    ca.serverCertFile = dir / "server.pem";
    ca.serverKeyFile = dir / "server.key";
    writeFile(ca.caCertFile, ca.caCertPem);
    writeFile(ca.serverCertFile, certPem(serverCert.get()));
    writeFile(ca.serverKeyFile, keyPem(serverKey.get()));
    return ca;
}

// One certificate plays both parts, so caCertFile and serverCertFile name the same file. It is
// still made with CA:FALSE.
TestCa makeSelfSigned()
{
    const auto key = newKey();
    auto cert = newCert(key.get(), "127.0.0.1", nullptr, nullptr, false, 3);
    TestCa ca;
    const auto dir = processFolder();
    ca.caCertPem = certPem(cert.get());
    ca.caCertFile = dir / "selfsigned.pem";
    ca.serverCertFile = ca.caCertFile;
    ca.serverKeyFile = dir / "selfsigned.key";
    writeFile(ca.caCertFile, ca.caCertPem);
    writeFile(ca.serverKeyFile, keyPem(key.get()));
    return ca;
}

} // namespace

const TestCa& testCa()
{
    static const TestCa ca = makeChain();
    return ca;
}

const TestCa& untrustedServer()
{
    static const TestCa ca = makeSelfSigned();
    return ca;
}

} // namespace testkit
