/*
 * Checks that the free port helper returns a port that can really be bound, and that the probe
 * finds it accepting connections only once a socket listens there.
 */
#include "platform/LocalPorts.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace marlox;
using marlox::test::runTask;

namespace {

// A listening socket on 127.0.0.1 at `port`, closed with the object.
struct Listener {
    int fd = -1;
    explicit Listener(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            // A constructor has no return value, so -1 tells the test that listening failed; it
            // also stops the destructor from closing the descriptor twice.
            fd = -1;
        }
    }
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TEST(LocalPorts, AFreePortCanBeListenedOnAndIsProbedAsSuchOnlyThen)
{
    const quint16 port = freeLocalPort();
    EXPECT_GT(port, 0);
    EXPECT_FALSE(runTask(localPortAcceptsConnections(port))) << "nobody listens yet";
    const Listener listener(port);
    ASSERT_GE(listener.fd, 0) << "the port was free";
    // No accept call is needed, since the kernel completes connections to a listening socket by
    // itself.
    EXPECT_TRUE(runTask(localPortAcceptsConnections(port)));
}
