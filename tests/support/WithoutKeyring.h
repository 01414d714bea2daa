#pragma once

#include <QHash>
#include <QString>

namespace marlox::test {

// A test that must see no Secret Service reruns itself in a child process whose session
// bus leads nowhere, so the keyring library cannot reach any service at all:
//
//     if (inChildWithoutKeyring()) { ...the test's body...; return; }
//     rerunWithoutKeyring();
//
// True inside that child.
bool inChildWithoutKeyring();

// Runs the current test again in such a child, with `environment` added to its own;
// fails the test unless the child passes it.
void rerunWithoutKeyring(const QHash<QString, QString> &environment = {});

} // namespace marlox::test
