/*
 * Builds ZIP archives in memory with libzip, signs them with a fresh Ed25519 key and serves
 * archive, signature and version answer at fixed paths. The usual route is makeZip(), then
 * publish(), which signs the exact bytes it serves, then offer(), which points the program at the
 * archive. publishRaw() and answerVersion() take any reply instead, so a test can serve a
 * signature that does not match. Failures in libzip or OpenSSL that need() checks end in an
 * exception.
 */
#include "fakes/fakeupdate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

#include <stdexcept>

namespace fakes {

namespace {

// File type bits of a Unix mode; addMember() joins them with the permission bits.
constexpr unsigned kUnixFile = 0100000;
constexpr unsigned kUnixFolder = 0040000;
constexpr unsigned kUnixLink = 0120000;

void need(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("fake update service: ") + what);
}

struct SourceDeleter
{
    void operator()(zip_source_t* s) const noexcept { zip_source_free(s); }
};

// Adds one member to @p zip; the data must stay alive until the archive is closed.
void addMember(zip_t* zip, const ZipMember& member)
{
    zip_int64_t index = -1;
    unsigned type = kUnixFile;
    if (member.kind == ZipMember::Kind::Folder) {
        index = zip_dir_add(zip, member.name.c_str(), ZIP_FL_ENC_UTF_8);
        type = kUnixFolder;
    } else {
        // The final 0 tells libzip not to free the data, which stays with the member.
        zip_source_t* source = zip_source_buffer(zip, member.data.data(), member.data.size(), 0);
        need(source != nullptr, "zip_source_buffer");
        index = zip_file_add(zip, member.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // libzip owns the source once zip_file_add succeeds; after a failure it is still ours to
        // free.
        if (index < 0)
            zip_source_free(source);
        type = member.kind == ZipMember::Kind::Link ? kUnixLink : kUnixFile;
    }
    need(index >= 0, zip_strerror(zip));
    const auto at = static_cast<zip_uint64_t>(index);
    // ZIP keeps the Unix mode in the upper 16 bits of the external attributes. A plain file with
    // mode 0644 gives 0100644, or 0x81A4, stored as 0x81A40000. The type bits are what tell an
    // unpacker that a member is a link.
    need(zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, (type | member.mode) << 16) == 0,
         "external attributes");
    if (member.stored)
        need(zip_set_file_compression(zip, at, ZIP_CM_STORE, 0) == 0, "compression");
}

std::string buildZip(const std::vector<ZipMember>& members, const std::string& comment)
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceDeleter> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    need(buffer != nullptr, "zip_source_buffer_create");
    zip_source_keep(buffer.get()); // the archive releases it once; the buffer is read afterwards
    zip_t* zip = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    need(zip != nullptr, "zip_open_from_source");
    for (const auto& member : members)
        addMember(zip, member);
    // The cast to 16 bits loses nothing because makeZip() refuses a padding above 0xFFFF.
    if (!comment.empty())
        need(zip_set_archive_comment(zip, comment.data(), static_cast<zip_uint16_t>(comment.size())) == 0, "comment");
    // libzip reads the members' data and writes the archive here, so the buffer can be read back
    // only after this call.
    need(zip_close(zip) == 0, "zip_close");

    need(zip_source_open(buffer.get()) == 0, "zip_source_open");
    zip_source_seek(buffer.get(), 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer.get());
    zip_source_seek(buffer.get(), 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    need(read == size, "zip_source_read");
    return bytes;
}

} // namespace

// Builds once to learn the natural size, then again with a comment of the missing length, which
// adds exactly that many bytes. With a natural size of 300 and a wanted size of 1000, the comment
// is 700 bytes. A size at or below the natural one changes nothing.
std::string makeZip(const std::vector<ZipMember>& members, std::size_t size)
{
    std::string bytes = buildZip(members, {});
    if (size > bytes.size()) {
        const std::size_t padding = size - bytes.size();
        need(padding <= 0xFFFF, "padding too large for a comment");
        bytes = buildZip(members, std::string(padding, 'x'));
    }
    return bytes;
}

// Defined here so that the header needs no OpenSSL types. The destructor must stay in this file
// too, since unique_ptr needs the complete type to delete it.
struct SigningKey::Key
{
    EVP_PKEY* pkey = nullptr;
};

SigningKey::SigningKey() : mKey(std::make_unique<Key>())
{
    mKey->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    need(mKey->pkey != nullptr, "Ed25519 key generation");
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(mKey->pkey);
}

std::string SigningKey::sign(const std::string& data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 takes no separate digest, hence the null arguments, and OpenSSL signs with it in a
    // single call, not in updates.
    const bool ok = ctx != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, mKey->pkey) == 1
                    && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                      reinterpret_cast<const unsigned char*>(data.data()), data.size())
                           == 1;
    // Freed before need() can throw, so a failed signature does not leak the context; a null
    // context is accepted.
    EVP_MD_CTX_free(ctx);
    need(ok && length == 64, "Ed25519 signature");
    return signature;
}

std::string SigningKey::publicKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    need(bio != nullptr && PEM_write_bio_PUBKEY(bio, mKey->pkey) == 1, "public key PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed.
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

FakeUpdateService::FakeUpdateService(testkit::FakeServer::Scheme scheme) : mServer(scheme) {}

// The client appends "custom/v1/version" to this, which must give kVersionPath.
std::string FakeUpdateService::apiUrl() const
{
    return mServer.baseUrl() + "/api/";
}

std::string FakeUpdateService::archiveUrl() const
{
    return mServer.baseUrl() + kArchivePath;
}

void FakeUpdateService::offer(const std::string& version)
{
    // The version is pasted into the JSON as it is, so it must hold no quotes or backslashes.
    answerVersion({.body = R"({"version": ")" + version + R"(", "url": ")" + archiveUrl() + R"(", "notas": "x"})",
                   .contentType = "application/json"});
}

void FakeUpdateService::answerVersion(testkit::Reply reply)
{
    mServer.reply("GET", kVersionPath, std::move(reply));
}

void FakeUpdateService::publish(const std::string& archive)
{
    publishRaw({.body = archive, .contentType = "application/zip"},
               {.body = mKey.sign(archive), .contentType = "application/octet-stream"});
}

void FakeUpdateService::publishRaw(testkit::Reply archive, testkit::Reply signature)
{
    mServer.reply("GET", kArchivePath, std::move(archive));
    mServer.reply("GET", kSignaturePath, std::move(signature));
}

} // namespace fakes
