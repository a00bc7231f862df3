// The protected-value decoder: the input as a token under a fixed key, and as a key for a fixed
// token. A token made from the input must open again to the same bytes.
#include "data/secure.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kKey = QByteArrayLiteral("hrQDc-bdbyBeRpyYFK81r2ABQETHyX1qpgUIPAdp8U4=");
const QByteArray kIv(16, '\x07');

void attempt(const QByteArray& key, const QByteArray& token)
{
    try {
        (void)fernet::decrypt(key, token);
    } catch (const SecureError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    attempt(kKey, input);
    attempt(input, fernet::encrypt(kKey, QByteArrayLiteral("API_URL=https://x/"), 0, kIv));
    if (fernet::decrypt(kKey, fernet::encrypt(kKey, input, 1700000000, kIv)) != input)
        std::abort();
    return 0;
}
