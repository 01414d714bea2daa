/*
 * Stores and looks up keyring items directly through libsecret, bytes in and bytes out. Both
 * functions name an item by the same schema and the same two attributes, so what is stored for an
 * account is what a later lookup finds. A libsecret error becomes a non-fatal test failure, and
 * the call still returns.
 */
#include "support/RawKeyringItem.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace marlox::test {

namespace {

// The program's schema, spelled out again: the test must not borrow what it checks.
const SecretSchema *programSchema()
{
    // Static, because the returned pointer must outlive the call. The null name ends the attribute
    // list.
    static const SecretSchema schema = {"com.marlox",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &schema;
}

} // namespace

void storeRawSecret(const QString &account, const QByteArray &bytes)
{
    const QByteArray accountUtf8 = account.toUtf8();
    // The length goes along, so zero bytes inside a secret are kept.
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError *error = nullptr;
    const bool stored = secret_password_store_binary_sync(programSchema(), SECRET_COLLECTION_DEFAULT, "Marlox", value,
                                                          nullptr, &error, "service", "com.marlox", "account",
                                                          accountUtf8.constData(), nullptr);
    secret_value_unref(value);
    EXPECT_TRUE(stored) << (error ? error->message : "");
    if (error)
        g_error_free(error);
}

std::optional<QByteArray> rawSecret(const QString &account)
{
    const QByteArray accountUtf8 = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(programSchema(), nullptr, &error, "service", "com.marlox",
                                                            "account", accountUtf8.constData(), nullptr);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    // Null without an error means that no item matches the account.
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied before the unref.
    QByteArray copy(bytes, qsizetype(length));
    secret_value_unref(value);
    return copy;
}

} // namespace marlox::test
