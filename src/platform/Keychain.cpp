/*
 * Stores, reads and removes secrets in the system keyring through libsecret's blocking calls. Each
 * operation connects to the service, builds the attributes that identify the item from its account
 * name, and then searches, stores or clears by them. Smart pointers release what the library hands
 * out, and an ErrorSlot turns its error into an exception. Writing and reading report failures,
 * while removing stays silent.
 */
#include "platform/Keychain.h"

#include "model/SecretRedaction.h"
#include "model/UuidText.h"

#include <QStringDecoder>

#include <libsecret/secret.h>

#include <memory>

namespace marlox {

namespace {

// Serves as both the schema name and the "service" attribute. Items are found by these, so a
// changed value would no longer find the items stored before.
constexpr const char *kService = "com.marlox";
constexpr const char *kLabel = "Marlox";

const SecretSchema *keychainSchema()
{
    // Static because callers get a pointer to it. The entry with a null name ends the attribute
    // list.
    static const SecretSchema schema = {kService,
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &schema;
}

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct HashTableRelease {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct SecretValueRelease {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
// Frees the list and drops its reference on each item, so an item pointer taken from the list is
// valid only as long as the list.
struct ItemListRelease {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};

using ServicePtr = std::unique_ptr<SecretService, GObjectRelease>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableRelease>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueRelease>;
using ItemListPtr = std::unique_ptr<GList, ItemListRelease>;

// Collects the GError of one library call.
class ErrorSlot {
public:
    ErrorSlot() = default;
    // A copy would free the same GError twice.
    ErrorSlot(const ErrorSlot &) = delete;
    ErrorSlot &operator=(const ErrorSlot &) = delete;

    // GLib expects the slot to be empty when a call starts. One slot can serve several calls in a
    // row only because a failure throws before the next call.
    GError **out() { return &m_error; }
    bool isSet() const { return m_error != nullptr; }
    ~ErrorSlot()
    {
        if (m_error)
            g_error_free(m_error);
    }

    // `serviceMissing`: the error came from reaching the Secret Service, not from it.
    KeychainError keychainError(bool serviceMissing = false) const
    {
        // Without a GError the code is 0 and the message is empty.
        const int code = m_error ? m_error->code : 0;
        const QString message = m_error ? QString::fromUtf8(m_error->message) : QString();
        return KeychainError(QStringLiteral("Keychain error %1: %2").arg(code).arg(message), serviceMissing);
    }

private:
    GError *m_error = nullptr;
};

AttributesPtr attributesFor(const QString &account)
{
    const QByteArray accountUtf8 = account.toUtf8();
    // The final nullptr ends the variable argument list; without it the call would read past its
    // arguments.
    return AttributesPtr(secret_attributes_build(keychainSchema(), "service", kService, "account",
                                                 accountUtf8.constData(), nullptr));
}

ServicePtr connectService(ErrorSlot &error)
{
    // Opening the session here makes a failure to agree on one show up while connecting, before
    // any item is touched.
    return ServicePtr(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
}

// These texts are part of the stored account names, so changing one would orphan the secrets saved
// under it.
const char *suffix(ConnectionSecret secret)
{
    switch (secret) {
    case ConnectionSecret::dbPassword: return "db-password";
    case ConnectionSecret::sshPassword: return "ssh-password";
    case ConnectionSecret::sshPassphrase: return "ssh-passphrase";
    }
    return "";
}

} // namespace

QString keychainAccount(const QUuid &connectionID, ConnectionSecret secret)
{
    return uuidText(connectionID) + QLatin1Char('/') + QLatin1String(suffix(secret));
}

SerialQueue &Keychain::queue()
{
    // Created on the first call and shared by later ones, which is what keeps the calls in a
    // single order.
    static SerialQueue keyring(QStringLiteral("marlox.keychain"));
    return keyring;
}

void Keychain::set(const QString &secret, const QString &account)
{
    ErrorSlot error;
    const ServicePtr service = connectService(error);
    if (!service)
        throw error.keychainError(true);

    const AttributesPtr attributes = attributesFor(account);
    const QByteArray bytes = secret.toUtf8();
    // The length is passed explicitly, so the value does not depend on a terminating zero byte.
    const ValuePtr value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));

    // SECRET_SEARCH_UNLOCK may show the unlock prompt. Without SECRET_SEARCH_ALL the search
    // returns at most one item.
    const ItemListPtr existing(secret_service_search_sync(service.get(), keychainSchema(), attributes.get(),
                                                          SECRET_SEARCH_UNLOCK, nullptr, error.out()));
    // An empty list is a null pointer too, so only the error tells a failed search from an item
    // that does not exist yet.
    if (!existing && error.isSet())
        throw error.keychainError();

    // Replacing the value in place leaves the item's label as the user may have set it.
    const bool stored = existing
        ? secret_item_set_secret_sync(static_cast<SecretItem *>(existing->data), value.get(), nullptr, error.out())
        : secret_service_store_sync(service.get(), keychainSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                    kLabel, value.get(), nullptr, error.out());
    if (!stored)
        throw error.keychainError();
}

std::optional<QString> Keychain::get(const QString &account)
{
    ErrorSlot error;
    const ServicePtr service = connectService(error);
    if (!service)
        throw error.keychainError(true);
    // A search, not a lookup: a lookup answers an unlock prompt that was dismissed
    // exactly as it answers a missing item.
    const AttributesPtr attributes = attributesFor(account);
    const ItemListPtr items(secret_service_search_sync(service.get(), keychainSchema(), attributes.get(),
                                                       SECRET_SEARCH_UNLOCK, nullptr, error.out()));
    // Checked before the empty list, or a failed search would pass for a missing secret.
    if (error.isSet())
        throw error.keychainError();
    if (!items)
        return std::nullopt;

    auto *item = static_cast<SecretItem *>(items->data);
    // The search did not ask for the secrets, so the item's secret has to be fetched before it can
    // be taken out.
    if (!secret_item_load_secret_sync(item, nullptr, error.out()))
        throw error.keychainError();
    const ValuePtr value(secret_item_get_secret(item));
    // A locked item can still be found by its attributes, so finding it does not mean its secret
    // can be had.
    if (!value)
        throw DatabaseError(QStringLiteral("Keychain error: the keyring stayed locked"));

    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    // Stateless makes a sequence cut off at the end an error instead of a wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes, qsizetype(length)));
    if (utf8.hasError()) {
        // The partly decoded text may still hold most of the secret, so it is overwritten before
        // the throw.
        wipe(text);
        throw DatabaseError(QStringLiteral("Keychain error: the stored secret is not UTF-8 text"));
    }
    return text;
}

KeychainRead Keychain::read(const QString &account)
{
    try {
        return {get(account), std::nullopt};
    } catch (const DatabaseError &error) {
        return {std::nullopt, error.message};
    }
}

void Keychain::remove(const QString &account)
{
    ErrorSlot error;
    const ServicePtr service = connectService(error);
    // With no service to ask, removal ends quietly, unlike set and get, which throw here.
    if (!service)
        return;
    const AttributesPtr attributes = attributesFor(account);
    // The result is ignored, and the slot's destructor frees an error if there is one.
    secret_service_clear_sync(service.get(), keychainSchema(), attributes.get(), nullptr, error.out());
}

void Keychain::deleteAll(const QUuid &connectionID)
{
    // remove does not throw on a keyring failure, so one failed removal does not keep the others
    // from being tried.
    for (const auto secret : {ConnectionSecret::dbPassword, ConnectionSecret::sshPassword, ConnectionSecret::sshPassphrase})
        remove(keychainAccount(connectionID, secret));
}

} // namespace marlox
