// Connection exports from another client, as a user may pick any file at all. The first
// byte chooses the road: a plain list (property list or JSON), a list enciphered under
// fixed keys and sealed with a valid tag (so the deciphered bytes reach the list readers),
// or raw ciphertext sealed the same way (so the padding check meets any last block).
// The reader stretches the password twice for every protected input, which makes those
// roads hundreds of times slower than a plain one: they get one first-byte value in
// eight each, so the list readers still see most of the runs.
// Reading never crashes, and no candidate that would be imported breaks a promise.
#include "FuzzInput.h"
#include "model/TablePlusImport.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace {

using Key = std::array<unsigned char, 32>;

const QString kPassword = QStringLiteral("fuzz");
const QByteArray kEncryptionSalt("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
const QByteArray kAuthenticationSalt("\x11\x12\x13\x14\x15\x16\x17\x18", 8);
const QByteArray kIV(16, '\x42');

// Stretched once: the reader stretches the password again for every input, which is
// what it must do, but the target need not add two more rounds of it.
Key stretched(const QByteArray &salt)
{
    Key key{};
    const QByteArray password = kPassword.toUtf8();
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      int(salt.size()), 10'000, EVP_sha1(), int(key.size()), key.data());
    return key;
}

QByteArray enciphered(QByteArrayView plain, const Key &key)
{
    QByteArray cipher(plain.size() + 16, '\0');
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(cipher.data());
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), reinterpret_cast<const unsigned char *>(kIV.constData()));
    EVP_EncryptUpdate(context, out, &written, reinterpret_cast<const unsigned char *>(plain.data()), int(plain.size()));
    EVP_EncryptFinal_ex(context, out + written, &finalWritten);
    EVP_CIPHER_CTX_free(context);
    cipher.truncate(written + finalWritten);
    return cipher;
}

QByteArray sealed(const QByteArray &cipher, const Key &key)
{
    QByteArray body = QByteArray("\x03\x01", 2) + kEncryptionSalt + kAuthenticationSalt + kIV + cipher;
    std::array<unsigned char, 32> tag{};
    unsigned int tagSize = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(body.constData()),
         size_t(body.size()), tag.data(), &tagSize);
    return body + QByteArray(reinterpret_cast<const char *>(tag.data()), int(tagSize));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace marlox;
    if (size == 0)
        return 0;
    static const Key encryptionKey = stretched(kEncryptionSalt);
    static const Key authenticationKey = stretched(kAuthenticationSalt);

    const QByteArrayView rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QByteArray input;
    std::optional<QString> password;
    switch (data[0] % 8) {
    case 6:
        input = sealed(enciphered(rest, encryptionKey), authenticationKey);
        password = kPassword;
        break;
    case 7: {
        // Whole blocks only, at least one: anything else stops at the layout check.
        QByteArray cipher = rest.first(rest.size() - rest.size() % 16).toByteArray();
        if (cipher.isEmpty())
            cipher = QByteArray(16, '\0');
        input = sealed(cipher, authenticationKey);
        password = kPassword;
        break;
    }
    default: input = rest.toByteArray();
    }

    try {
        const QList<TablePlusImport::Candidate> candidates = TablePlusImport::parse(input, {}, password);
        for (const TablePlusImport::Candidate &candidate : candidates) {
            FUZZ_CHECK(!candidate.id.isEmpty() && !candidate.config.name.isEmpty() && !candidate.driver.isEmpty());
            FUZZ_CHECK(!(candidate.include && candidate.note));
            if (candidate.include && candidate.config.kind == DatabaseKind::mongo) {
                for (const QChar c : candidate.config.host)
                    FUZZ_CHECK(c != u'/' && c != u'?' && c != u'#' && c != u'@' && !c.isSpace());
            }
        }
    } catch (const TablePlusImport::Failure &failure) {
        // Past a valid tag, only a bad padding or an unreadable list may fail.
        if (password)
            FUZZ_CHECK(failure.error == TablePlusImport::ImportError::authenticationFailed
                       || failure.error == TablePlusImport::ImportError::invalidFile);
    }
    return 0;
}
