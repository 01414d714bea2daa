/*
 * Exercises the keychain wrapper against a real Secret Service and reads the results back by three
 * routes: the wrapper itself, the secret-tool program, and helpers that deal in raw bytes. The
 * fixture gives each test fresh random connection ids and removes their items afterwards, so the
 * tests can share one keyring. Without a test keyring the fixture's tests are skipped, or fail if
 * services are required. The last test needs the opposite setting: it runs its checks in a child
 * process that has no keyring.
 */
#include "platform/Keychain.h"
#include "platform/KeychainChanges.h"
#include "support/RawKeyringItem.h"
#include "support/TestServices.h"
#include "support/WithoutKeyring.h"

#include <QProcess>
#include <QRegularExpression>

#include <libsecret/secret.h>

#include <gtest/gtest.h>

using namespace marlox;
using namespace marlox::test;

namespace {

TEST(KeychainAccount, IsTheUpperCaseIdASlashAndTheSecretsSuffix)
{
    // The id is written in lower case so that the expected strings show the conversion. QUuid's
    // own text form is lower case and wrapped in braces, and neither may survive into the account.
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(keychainAccount(id, ConnectionSecret::dbPassword),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F/db-password"));
    EXPECT_EQ(keychainAccount(id, ConnectionSecret::sshPassword),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F/ssh-password"));
    EXPECT_EQ(keychainAccount(id, ConnectionSecret::sshPassphrase),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F/ssh-passphrase"));
}

// What secret-tool, an independent client of the Secret Service, finds for an account.
struct StoredItem {
    QString label;
    QString secret;
};

QList<StoredItem> itemsSeenBySecretTool(const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--unlock"),
                                               QStringLiteral("service"), QStringLiteral("com.marlox"),
                                               QStringLiteral("account"), account});
    // The limit covers a tool that hangs, for instance on an unlock prompt. Running out of time
    // gives the same empty list as finding nothing, so callers that expect an item fail at their
    // size check.
    if (!tool.waitForFinished(10'000))
        return {};
    // secret-tool writes the item paths to standard error and the fields to standard output.
    QList<StoredItem> items;
    // Each field is taken from a single line, so this suits secrets and labels without line
    // breaks, as the ones in these tests are.
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // A label line opens a new item and the secret line after it fills that item in; a secret
        // before any label is ignored. The offsets are the prefix lengths: "label = " has 8
        // characters and "secret = " has 9, so "label = Marlox" gives "Marlox".
        if (line.startsWith(QStringLiteral("label = ")))
            items.append(StoredItem{line.mid(8), {}});
        else if (line.startsWith(QStringLiteral("secret = ")) && !items.isEmpty())
            items.last().secret = line.mid(9);
    }
    return items;
}

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FAIL and GTEST_SKIP both return from SetUp and keep the test body from running. TearDown
        // still runs after either.
        if (!secretServiceAvailable()) {
            if (servicesRequired())
                FAIL() << "MARLOX_TEST_SECRETS is not set but MARLOX_REQUIRE_SERVICES=1";
            GTEST_SKIP() << "MARLOX_TEST_SECRETS is not set; run inside scripts/with-secrets.sh";
        }
    }
    void TearDown() override
    {
        // Reached even when SetUp skipped or failed, so the keyring has to be checked for again
        // before it is touched. Both ids are cleared whether or not the test stored anything under
        // them, which relies on deleteAll accepting absent items.
        if (secretServiceAvailable()) {
            Keychain::deleteAll(connection);
            Keychain::deleteAll(neighbour);
        }
    }

    // googletest builds a new fixture object for each test, so the ids are new each time and items
    // left by a killed run cannot match. Members are initialised in order of declaration, so
    // account must stay below connection.
    const QUuid connection = QUuid::createUuid();
    const QUuid neighbour = QUuid::createUuid();
    const QString account = keychainAccount(connection, ConnectionSecret::dbPassword);
};

TEST_F(KeychainTest, ASecretWithTextBeyondAsciiRoundTrips)
{
    EXPECT_EQ(Keychain::get(account), std::nullopt);
    // The emoji takes two UTF-16 units in a QString and four bytes in UTF-8, and the quotes and
    // the backslash would show up any escaping on the way.
    const QString secret = QStringLiteral("pässwörd ✓ 密码 🔑 'quote\" \\ end");
    Keychain::set(secret, account);
    EXPECT_EQ(Keychain::get(account), secret);

    // A mistake made alike in set and get would cancel out in the round trip; an independent
    // client shows what the keyring really holds.
    const auto items = itemsSeenBySecretTool(account);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].label, QStringLiteral("Marlox"));
    EXPECT_EQ(items[0].secret, secret);
}

TEST_F(KeychainTest, ASecondSetReplacesTheValueAndKeepsOneItem)
{
    Keychain::set(QStringLiteral("first"), account);
    Keychain::set(QStringLiteral("second"), account);
    EXPECT_EQ(Keychain::get(account), QStringLiteral("second"));

    // get returns one value even if the keyring holds two items with the same attributes, so only
    // the search can show a duplicate.
    const auto items = itemsSeenBySecretTool(account);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].secret, QStringLiteral("second"));
    EXPECT_EQ(items[0].label, QStringLiteral("Marlox"));
}

TEST_F(KeychainTest, ReplacingAValueKeepsALabelTheUserChanged)
{
    Keychain::set(QStringLiteral("first"), account);
    {
        // Relabel the item as a keyring manager would.
        GError *error = nullptr;
        SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        ASSERT_NE(service, nullptr);
        // The table is created without free functions and only borrows its keys and values, so
        // accountUtf8 has to live until the search is over.
        GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
        const QByteArray accountUtf8 = account.toUtf8();
        g_hash_table_insert(attributes, gpointer("account"), gpointer(accountUtf8.constData()));
        // With no schema the attributes alone decide the match. SECRET_SEARCH_ALL is not given, so
        // at most one item comes back and items->data is that item.
        GList *items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_UNLOCK, nullptr, &error);
        ASSERT_NE(items, nullptr);
        EXPECT_TRUE(secret_item_set_label_sync(static_cast<SecretItem *>(items->data), "Work database", nullptr, &error));
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
        g_object_unref(service);
    }

    Keychain::set(QStringLiteral("second"), account);
    const auto items = itemsSeenBySecretTool(account);
    ASSERT_EQ(items.size(), 1);
    // A second set that wrote the default label again would bring back "Marlox" here.
    EXPECT_EQ(items[0].label, QStringLiteral("Work database"));
    EXPECT_EQ(items[0].secret, QStringLiteral("second"));
}

TEST_F(KeychainTest, AnEmptySecretIsStoredAsEmptyText)
{
    Keychain::set(QString(), account);
    // A missing item would read as nullopt, which equals no string, so this passes only if an item
    // with empty text exists.
    EXPECT_EQ(Keychain::get(account), QString());
}

TEST_F(KeychainTest, DeleteAllRemovesTheThreeSecretsOfOneConnectionOnly)
{
    for (const auto secret : {ConnectionSecret::dbPassword, ConnectionSecret::sshPassword, ConnectionSecret::sshPassphrase})
        Keychain::set(QStringLiteral("s"), keychainAccount(connection, secret));
    const QString neighbourAccount = keychainAccount(neighbour, ConnectionSecret::dbPassword);
    // The neighbour's item shares everything but the id, so a deletion that matched too widely
    // would take it as well.
    Keychain::set(QStringLiteral("other"), neighbourAccount);

    Keychain::deleteAll(connection);

    for (const auto secret : {ConnectionSecret::dbPassword, ConnectionSecret::sshPassword, ConnectionSecret::sshPassphrase}) {
        EXPECT_EQ(Keychain::get(keychainAccount(connection, secret)), std::nullopt);
        EXPECT_TRUE(itemsSeenBySecretTool(keychainAccount(connection, secret)).isEmpty());
    }
    EXPECT_EQ(Keychain::get(neighbourAccount), QStringLiteral("other"));
}

TEST_F(KeychainTest, RemovingWhatIsNotThereIsQuiet)
{
    Keychain::set(QStringLiteral("only the database password"), account);
    // Nothing was stored under this account. There is no explicit expectation because an exception
    // that escapes the body fails the test.
    Keychain::remove(keychainAccount(connection, ConnectionSecret::sshPassword));
    EXPECT_EQ(Keychain::get(account), QStringLiteral("only the database password"));
    // Here deleteAll meets one item that exists and two that do not.
    Keychain::deleteAll(connection);
    EXPECT_EQ(Keychain::get(account), std::nullopt);
}

TEST_F(KeychainTest, BytesThatAreNotTextAreAFailedReadThatLeavesTheItem)
{
    // In Latin-1 the byte 0xE4 is "ä", but in UTF-8 it opens a three-byte sequence that the
    // following "s" breaks, and 0xFF never occurs in UTF-8 at all.
    const QByteArray latin1 = QByteArrayLiteral("p\xe4ss\xff");
    storeRawSecret(account, latin1);
    try {
        const std::optional<QString> read = Keychain::get(account);
        FAIL() << "read as " << (read ? read->toStdString() : "nothing stored");
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.startsWith(QStringLiteral("Keychain error"))) << error.message.toStdString();
        // This is the text a Latin-1 decoding would produce, so it would reveal a message that
        // quoted the undecodable bytes.
        EXPECT_FALSE(error.message.contains(QStringLiteral("p\u00e4ss"))) << "the secret stays out of the message";
    }
    EXPECT_EQ(rawSecret(account), latin1);
}

// The changes are all or none, which needs every earlier value to put back: one that
// cannot be read refuses the change, and the ones made before it are undone.
TEST_F(KeychainTest, ChangesOverASecretThatCannotBeReadAreRefusedWhole)
{
    const QString unreadableAccount = keychainAccount(connection, ConnectionSecret::sshPassword);
    const QByteArray unreadable = QByteArrayLiteral("\xff\xfe");
    Keychain::set(QStringLiteral("old"), account);
    storeRawSecret(unreadableAccount, unreadable);

    // The readable account comes first in the list, so an implementation that works in order may
    // already have written "new" when it meets the unreadable one; "old" has to be back either
    // way.
    EXPECT_THROW(applyKeychainChanges({{account, QStringLiteral("new")}, {unreadableAccount, std::nullopt}}),
                 DatabaseError);
    EXPECT_EQ(Keychain::get(account), QStringLiteral("old"));
    EXPECT_EQ(rawSecret(unreadableAccount), unreadable);
}

// The one check whether a keyring error reads "Keychain error <code>: <message>".
void expectKeychainError(const DatabaseError &error)
{
    // The code may be negative, and the \S requires a message that is not blank.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Keychain error -?\\d+: \\S.*$")).match(error.message).hasMatch())
        << error.message.toStdString();
    // The error type also has fields for SQL failures. A keyring failure must leave them unset and
    // must not pass for a cancelled request or a lost connection.
    EXPECT_FALSE(error.detail || error.hint || error.sqlState || error.position);
    EXPECT_FALSE(error.cancelled || error.connectionLost);
}

// A plain TEST, because the fixture would skip or fail it where no keyring is set up. The first
// process goes straight to the rerun at the end; the child does the checks and returns before that
// line, or it would start a child of its own.
TEST(KeychainWithoutSecretService, SetAndGetFailWithTheKeychainError)
{
    if (inChildWithoutKeyring()) {
        const QString account = keychainAccount(QUuid::createUuid(), ConnectionSecret::dbPassword);
        try {
            Keychain::set(QStringLiteral("secret"), account);
            ADD_FAILURE() << "set succeeded without a Secret Service";
        } catch (const DatabaseError &error) {
            expectKeychainError(error);
        }
        try {
            const std::optional<QString> read = Keychain::get(account);
            ADD_FAILURE() << "a keyring that cannot be reached read as " << (read ? "a secret" : "nothing stored");
        } catch (const DatabaseError &error) {
            expectKeychainError(error);
        }
        // Unlike get, read reports the trouble in its result instead of throwing. The ASSERT
        // guards the dereference of failure below it.
        const KeychainRead read = Keychain::read(account);
        EXPECT_EQ(read.secret, std::nullopt);
        ASSERT_TRUE(read.failure);
        EXPECT_TRUE(read.failure->startsWith(QStringLiteral("Keychain error "))) << read.failure->toStdString();
        // Removals must not throw even with no Secret Service to talk to; an escaping exception
        // would fail the test.
        Keychain::remove(account);
        Keychain::deleteAll(QUuid::createUuid());
        return;
    }

    rerunWithoutKeyring();
}

} // namespace
