#pragma once

#include <QString>

namespace marlox {

// The OpenSSH programs a tunnel runs and the folder that holds the askpass script.
// Everything the program itself does uses system(); tests put stand-ins in their place.
struct SSHPrograms {
    QString ssh;
    QString keyscan;
    QString keygen;
    QString agentList; // ssh-add, asked which keys the agent holds
    QString askpassFolder;

    static SSHPrograms system();
};

} // namespace marlox
