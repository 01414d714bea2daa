/*
 * Checks that withSentence joins a message and a following sentence with exactly one closing mark
 * and one space between them.
 */
#include "model/Sentences.h"

#include <gtest/gtest.h>

using namespace marlox;

TEST(Sentences, AFullStopEndsTheMessageOnceBeforeTheNextSentence)
{
    const QString next = QStringLiteral("Reconnect to continue.");
    // Trailing spaces and line ends go before the last character is judged. A question or
    // exclamation mark also closes a sentence, the dot inside "1.2" does not, and an empty message
    // leaves the next sentence without a leading space.
    const struct {
        const char *message;
        const char *joined;
    } cases[] = {
        {"server closed the connection unexpectedly", "server closed the connection unexpectedly. Reconnect to continue."},
        {"Connection to 127.0.0.1 closed by remote host.", "Connection to 127.0.0.1 closed by remote host. Reconnect to continue."},
        {"closed by remote host.\r\n", "closed by remote host. Reconnect to continue."},
        {"Is the server running?", "Is the server running? Reconnect to continue."},
        {"Stop!  ", "Stop! Reconnect to continue."},
        {"version 1.2", "version 1.2. Reconnect to continue."},
        {"", "Reconnect to continue."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withSentence(QString::fromUtf8(c.message), next), QString::fromUtf8(c.joined)) << c.message;
}
