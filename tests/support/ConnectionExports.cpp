/*
 * Builds password-protected export files and property lists as test input. encryptExport() derives
 * a key from the password, encrypts the plain bytes with AES-256-CBC behind a header of salts and
 * IV, and hands the result to sealExport(), which finds its own salt in that header and appends an
 * HMAC-SHA256 tag. plistExport() converts a JSON value recursively into libplist nodes and
 * serialises them.
 */
#include "support/ConnectionExports.h"

#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace marlox::test {

namespace {

// The password counts as UTF-8 bytes. Called with two different salts, it yields separate 32-byte
// keys for encryption and authentication.
QByteArray stretched(const QString &password, const QByteArray &salt)
{
    const QByteArray bytes = password.toUtf8();
    QByteArray key(32, '\0');
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), 10'000, EVP_sha1(), int(key.size()),
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count);
    return bytes;
}

plist_t plistNode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return plist_new_bool(value.toBool() ? 1 : 0);
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON numbers arrive as doubles, so whole ones are written as integers: 3.0 becomes 3,
        // while 2.5 stays real. Below 1e15 a double holds whole numbers exactly.
        if (number == std::floor(number) && std::abs(number) < 1e15)
            return plist_new_uint(uint64_t(qint64(number)));
        return plist_new_real(number);
    }
    case QJsonValue::String: return plist_new_string(value.toString().toUtf8().constData());
    case QJsonValue::Array: {
        plist_t array = plist_new_array();
        for (const QJsonValue &item : value.toArray())
            plist_array_append_item(array, plistNode(item));
        return array;
    }
    case QJsonValue::Object: {
        plist_t dict = plist_new_dict();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), plistNode(it.value()));
        return dict;
    }
    // Property lists have no null, so null and undefined become empty data.
    default: return plist_new_data("", 0);
    }
}

} // namespace

ExportSalts randomSalts()
{
    return {randomBytes(8), randomBytes(8), randomBytes(16)};
}

QByteArray encryptExport(QByteArrayView plain, const QString &password, const ExportSalts &salts)
{
    const QByteArray encryptionKey = stretched(password, salts.encryption);

    QByteArray out;
    // Two fixed bytes and the first salt put the authentication salt at offset 10, the IV at 18
    // and the ciphertext at 34.
    out.append('\x03').append('\x01').append(salts.encryption).append(salts.authentication).append(salts.iv);

    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so 16 plain bytes become 32.
    QByteArray cipher(plain.size() + 16, '\0');
    int written = 0;
    int finalWritten = 0;
    auto *cipherOut = reinterpret_cast<unsigned char *>(cipher.data());
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(encryptionKey.constData()),
                       reinterpret_cast<const unsigned char *>(salts.iv.constData()));
    EVP_EncryptUpdate(context, cipherOut, &written, reinterpret_cast<const unsigned char *>(plain.data()),
                      int(plain.size()));
    EVP_EncryptFinal_ex(context, cipherOut + written, &finalWritten);
    EVP_CIPHER_CTX_free(context);
    cipher.truncate(written + finalWritten);
    out.append(cipher);
    return sealExport(out, password);
}

QByteArray sealExport(QByteArrayView body, const QString &password)
{
    // The body must hold at least 18 bytes, with the salt at offsets 10 to 17. The tag covers the
    // header too.
    const QByteArray authenticationKey = stretched(password, body.sliced(10, 8).toByteArray());
    unsigned char tag[32];
    unsigned int tagSize = 0;
    HMAC(EVP_sha256(), authenticationKey.constData(), int(authenticationKey.size()),
         reinterpret_cast<const unsigned char *>(body.data()), size_t(body.size()), tag, &tagSize);
    return body.toByteArray() + QByteArray(reinterpret_cast<const char *>(tag), int(tagSize));
}

QByteArray encryptExport(QByteArrayView plain, const QString &password)
{
    return encryptExport(plain, password, randomSalts());
}

QByteArray plistExport(const QJsonValue &root, PlistFormat format)
{
    plist_t node = plistNode(root);
    char *bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml)
        plist_to_xml(node, &bytes, &length);
    else
        plist_to_bin(node, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    std::free(bytes);
    // Containers own their children, so freeing the root releases the whole tree.
    plist_free(node);
    return result;
}

} // namespace marlox::test
