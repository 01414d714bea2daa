// The password-protected export: version 3 of a published format for data enciphered
// under a password (two PBKDF2-SHA1 keys, AES-256-CBC, HMAC-SHA256 over everything
// before the tag).
#include "model/TablePlusImport.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <memory>

namespace marlox {

namespace {

// The layout these offsets describe: two leading bytes, the encryption salt at 2 to 9, the
// authentication salt at 10 to 17, the IV at 18 to 33, ciphertext from 34, and the tag in the last
// 32 bytes.
constexpr qsizetype kSaltSize = 8;
constexpr qsizetype kEncryptionSaltOffset = 2;
constexpr qsizetype kAuthenticationSaltOffset = 10;
constexpr qsizetype kIVOffset = 18;
constexpr qsizetype kIVSize = 16;
constexpr qsizetype kHeaderSize = 34;
constexpr qsizetype kTagSize = 32;
constexpr qsizetype kBlockSize = 16;
constexpr int kRounds = 10'000;

using Key = std::array<unsigned char, 32>;

// Wipes what it guards when it goes out of scope, on every way out.
class Cleansed {
public:
    // Holds a bare pointer, so the guarded buffer must be declared first and must not be
    // reallocated while the guard lives.
    Cleansed(void *bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    Cleansed(const Cleansed &) = delete;
    Cleansed &operator=(const Cleansed &) = delete;
    ~Cleansed() { OPENSSL_cleanse(m_bytes, m_size); }

private:
    void *m_bytes;
    size_t m_size;
};

// Does no bounds check; callers rely on the size test at the top of decrypt.
const unsigned char *bytesAt(QByteArrayView data, qsizetype offset)
{
    return reinterpret_cast<const unsigned char *>(data.data() + offset);
}

// The same password gives two unrelated keys because each call reads a different salt from the
// header.
void derive(const QByteArray &password, QByteArrayView data, qsizetype saltOffset, Key &key)
{
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytesAt(data, saltOffset), int(kSaltSize),
                          kRounds, EVP_sha1(), int(key.size()), key.data())
        != 1)
        throw TablePlusImport::Failure(TablePlusImport::ImportError::invalidFile);
}

struct CipherContextRelease {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

QByteArray TablePlusImport::decrypt(QByteArrayView data, const QString &password)
{
    const qsizetype size = data.size();
    // The smallest file is 34 + 16 + 32 = 82 bytes. Header and tag take 66, which is 2 modulo 16,
    // so a remainder of 2 means whole cipher blocks: 98 bytes carry 32 of ciphertext, while 90 are
    // refused.
    if (size < kHeaderSize + kBlockSize + kTagSize || size % kBlockSize != 2)
        throw Failure(ImportError::invalidFile);

    QByteArray passwordBytes = password.toUtf8();
    const Cleansed passwordWiped(passwordBytes.data(), size_t(passwordBytes.size()));

    Key authenticationKey{};
    const Cleansed authenticationKeyWiped(authenticationKey.data(), authenticationKey.size());
    derive(passwordBytes, data, kAuthenticationSaltOffset, authenticationKey);

    std::array<unsigned char, kTagSize> tag{};
    unsigned int tagSize = 0;
    // The tag covers header and ciphertext, and is checked before anything is deciphered, so a
    // wrong password or altered byte normally stops here.
    if (!HMAC(EVP_sha256(), authenticationKey.data(), int(authenticationKey.size()), bytesAt(data, 0),
              size_t(size - kTagSize), tag.data(), &tagSize)
        || tagSize != kTagSize)
        throw Failure(ImportError::authenticationFailed);
    // Constant time, so that how far a forged tag matches never shows in the timing.
    if (CRYPTO_memcmp(tag.data(), bytesAt(data, size - kTagSize), kTagSize) != 0)
        throw Failure(ImportError::authenticationFailed);

    Key encryptionKey{};
    const Cleansed encryptionKeyWiped(encryptionKey.data(), encryptionKey.size());
    derive(passwordBytes, data, kEncryptionSaltOffset, encryptionKey);

    const qsizetype cipherSize = size - kHeaderSize - kTagSize;
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextRelease> context(EVP_CIPHER_CTX_new());
    // One spare block, since OpenSSL may ask for room beyond the input length while deciphering.
    QByteArray plain(cipherSize + kBlockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    int written = 0;
    int finalWritten = 0;
    const bool deciphered = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, encryptionKey.data(), bytesAt(data, kIVOffset))
            == 1
        && EVP_DecryptUpdate(context.get(), out, &written, bytesAt(data, kHeaderSize), int(cipherSize)) == 1
        && EVP_DecryptFinal_ex(context.get(), out + written, &finalWritten) == 1;
    // EVP_DecryptInit_ex takes no IV length and reads one full block for CBC.
    static_assert(kIVSize == kBlockSize);
    // No guard covers this buffer, so partial plaintext is wiped by hand before throwing.
    if (!deciphered) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        throw Failure(ImportError::authenticationFailed);
    }
    // Past the reported length lie only wiped or never-written bytes of padding.
    OPENSSL_cleanse(out + written + finalWritten, size_t(plain.size() - written - finalWritten));
    // With 32 ciphertext bytes, 5 of them padding, 27 remain. Shortening comes after the wipe,
    // which needs the full size.
    plain.truncate(written + finalWritten);
    return plain;
}

} // namespace marlox
