#include "session/ConnectFailureText.h"

#include <gtest/gtest.h>

using namespace marlox;

// What a session that lost its connection says, whatever words the cause came in.
TEST(ConnectFailureText, ALostConnectionSaysWhyOnceAndHowToGoOn)
{
    const struct {
        const char *reason;
        bool transactionWasOpen;
        const char *told;
    } cases[] = {
        // ssh's own line ends with a full stop.
        {"The SSH tunnel closed: Connection to 127.0.0.1 closed by remote host.", false,
         "Connection lost: The SSH tunnel closed: Connection to 127.0.0.1 closed by remote host. Reconnect to continue."},
        {"The SSH tunnel closed: ssh exited unexpectedly", false,
         "Connection lost: The SSH tunnel closed: ssh exited unexpectedly. Reconnect to continue."},
        // A driver that already says so gets no second prefix.
        {"Connection lost: server closed the connection unexpectedly.", true,
         "Connection lost: server closed the connection unexpectedly. Reconnect to continue. The previous transaction "
         "was interrupted; check its outcome before retrying writes."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(connectionLostText(QString::fromUtf8(c.reason), c.transactionWasOpen), QString::fromUtf8(c.told))
            << c.reason;
}
