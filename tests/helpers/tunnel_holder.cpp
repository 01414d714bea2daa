// A program that opens one SSH tunnel, prints "<ssh pid> <local port>" and then waits to
// be killed: the tests end it the hard way and look at what its tunnel left behind.
// Arguments: ssh-host ssh-port user key-file known-hosts askpass-folder target-host target-port
#include "platform/SSHTunnel.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 9) {
        std::fprintf(stderr, "usage: tunnel_holder ssh-host ssh-port user key-file known-hosts askpass-folder "
                             "target-host target-port\n");
        return 2;
    }
    using namespace marlox;
    const SSHConfig config{args[1], args[2].toLongLong(), args[3], SSHAuth::keyFile, args[4]};
    SSHPrograms tools = SSHPrograms::system();
    tools.askpassFolder = args[6];
    try {
        const auto tunnel = test::runTask(SSHTunnel::open(config, std::nullopt, args[7], args[8].toLongLong(), false,
                                                          args[5], SSHTunnel::kDefaultTimeout, tools));
        std::printf("%lld %u\n", static_cast<long long>(tunnel->process()->processId()), unsigned(tunnel->localPort()));
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
