// Writes the store and keyring that one entry of the screenshot tour starts from, in the
// XDG folders of the environment it runs in. The servers come from the test services'
// MARLOX_TEST_* variables; each screen's scenarios live in a file of their own here.
//
//   screenshot_fixture SCENARIO [ARGS…]   prepares that scenario's store
//   screenshot_fixture hold-port          listens on a loopback port that never answers
//                                         and prints it; runs until killed
//   screenshot_fixture model-server SCRIPT PORTFILE
//                                         a scripted model server playing SCRIPT; writes
//                                         its port to PORTFILE and runs until killed
#include "Fixture.h"

#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTimer>

#include <chrono>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace marlox;
using namespace marlox::screenshots;

namespace {

int holdPort()
{
    // Listening without ever accepting: the kernel completes the handshake, the server
    // never says a word, so a client waits.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int serveModel(const QString &script, const QString &portFile)
{
    const ModelAnswers *answers = findModelScript(script);
    if (!answers)
        return 2;
    test::ScriptedModelServer server;
    if (server.port() == 0)
        return 1;
    for (const test::ScriptedModelServer::Answer &answer : *answers)
        server.enqueue(answer);
    QSaveFile file(portFile);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QByteArray::number(server.port()));
    if (!file.commit())
        return 1;
    // The tour stops it when its entry ends; one whose tour died goes by itself.
    QTimer::singleShot(std::chrono::minutes(3), QCoreApplication::instance(), &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marlox"));
    QCoreApplication::setApplicationName(QStringLiteral("Tovarin"));
    const QStringList args = application.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: screenshot_fixture SCENARIO [ARGS…] | hold-port | model-server SCRIPT PORTFILE\n");
        return 2;
    }
    if (args.first() == QStringLiteral("hold-port"))
        return holdPort();
    if (args.first() == QStringLiteral("model-server") && args.size() == 3)
        return serveModel(args.at(1), args.at(2));
    const Prepare *prepare = findScenario(args.first());
    if (!prepare) {
        std::fprintf(stderr, "unknown scenario %s\n", qPrintable(args.first()));
        return 2;
    }

    AppPaths::ensureDataFolder();
    LocalStore store(AppPaths::storeFile());
    AppModel app(store);
    const QString notes = AppPaths::dataFolder() + QStringLiteral("/notes.sqlite");
    {
        // A small file with a table to browse.
        LocalStore scratch(notes); // creates the file; the store's own tables do no harm
    }
    Fixture fixture{store, app, notes, args.mid(1)};
    if (const int status = (*prepare)(fixture); status != 0)
        return status;
    app.persistAll();
    return 0;
}
