#pragma once

#include <filesystem>
#include <string>

namespace testkit {

/// A certificate authority made with OpenSSL when a test process first asks for it, and a server
/// certificate it signed for "127.0.0.1" and "localhost". The PEM files live in a folder of the
/// process, outside the per-test folders, and are removed at exit.
struct TestCa
{
    std::filesystem::path caCertFile;     ///< CA certificate: give it to clients as their CA file
    std::filesystem::path serverCertFile; ///< server certificate (leaf)
    std::filesystem::path serverKeyFile;  ///< server private key, unencrypted
    std::string caCertPem;
};

const TestCa& testCa();

/// A self-signed server certificate and key, trusted by no CA: for tests that must be refused.
const TestCa& untrustedServer();

} // namespace testkit
