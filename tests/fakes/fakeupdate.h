#pragma once

#include "testkit/fakeserver.h"

#include <memory>
#include <string>
#include <vector>

/// The maker's update service on loopback: the version answer at "<api>/custom/v1/version", an
/// update archive at "/files/Brantel_Update.zip" and its detached Ed25519 signature beside it
/// ("/files/Brantel_Update.zip.sig", the 64 raw bytes), signed with a key pair made when the
/// service starts. Tests give the program the service's CA file and public key file.
namespace fakes {

/// One member of a test archive.
struct ZipMember
{
    enum class Kind { File, Folder, Link };
    std::string name;
    std::string data; ///< a file's content, or a link's target
    Kind kind = Kind::File;
    unsigned mode = 0644; ///< Unix permission bits, stored as a Unix packer does
    bool stored = false;  ///< written without compression (so tests can damage the data)
};

/// A ZIP archive of @p members (names taken as they are, "../x" included), padded with an archive
/// comment to exactly @p size bytes when @p size is above its natural size.
std::string makeZip(const std::vector<ZipMember>& members, std::size_t size = 0);

/// A fresh Ed25519 key pair.
class SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    /// The 64-byte signature of @p data.
    [[nodiscard]] std::string sign(const std::string& data) const;
    /// The public key as PEM ("-----BEGIN PUBLIC KEY-----").
    [[nodiscard]] std::string publicKeyPem() const;

private:
    struct Key;
    std::unique_ptr<Key> mKey;
};

class FakeUpdateService
{
public:
    explicit FakeUpdateService(testkit::FakeServer::Scheme scheme = testkit::FakeServer::Scheme::Https);

    testkit::FakeServer& server() noexcept { return mServer; }
    const SigningKey& key() const noexcept { return mKey; }

    /// The base address the program is configured with (ends with "/").
    [[nodiscard]] std::string apiUrl() const;
    /// The archive's address.
    [[nodiscard]] std::string archiveUrl() const;

    /// Answers the version query with {"version": @p version, "url": archiveUrl()}.
    void offer(const std::string& version);
    /// Answers the version query with @p reply.
    void answerVersion(testkit::Reply reply);
    /// Serves @p archive with its content-length, and its signature by the service's key.
    void publish(const std::string& archive);
    /// Serves the archive and its signature with the given replies.
    void publishRaw(testkit::Reply archive, testkit::Reply signature);

    static constexpr const char* kVersionPath = "/api/custom/v1/version";
    static constexpr const char* kArchivePath = "/files/Brantel_Update.zip";
    static constexpr const char* kSignaturePath = "/files/Brantel_Update.zip.sig";

private:
    testkit::FakeServer mServer;
    SigningKey mKey;
};

} // namespace fakes
