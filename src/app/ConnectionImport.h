#pragma once

#include "model/TablePlusImport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace marlox {

class AppModel;

// The working state of the connection import sheet: the export file chosen, the export
// password while the file waits for it, the candidates read from it (ticked and given
// key files in the table), the last problem and the count of the last import. Files
// are read and deciphered off the GUI thread; the sheet is a thin view over this.
class ConnectionImport : public QObject {
    Q_OBJECT

public:
    explicit ConnectionImport(AppModel &app, QObject *parent = nullptr);
    // Overwrites the typed password and the candidates' secrets before letting go.
    ~ConnectionImport() override;

    static constexpr const char *notFoundText = "That export file could not be found. Choose the file again.";
    static constexpr const char *emptyText = "No connections found in that file.";

    const QList<TablePlusImport::Candidate> &candidates() const { return m_candidates; }
    const QString &source() const { return m_source; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<int> &imported() const { return m_imported; }
    const std::optional<QString> &encryptedPath() const { return m_encryptedPath; }
    const QString &exportPassword() const { return m_exportPassword; }
    // A file is being read or deciphered, or connections are being saved.
    bool busy() const { return m_busy; }
    int includedCount() const;

    void setExportPassword(const QString &password);
    void setInclude(qsizetype row, bool include);
    // A key chosen for the row: key-file authentication with that path (rows with SSH only).
    void setKeyPath(qsizetype row, const QString &path);

    // A file the user picked: forgets the last import and the password, then loads it.
    QCoro::Task<void> choose(QString path);
    // Reads the file (regular files only, and no more than the reader accepts) and
    // deciphers it with the password; a later load supersedes an earlier one.
    QCoro::Task<void> load(QString path, std::optional<QString> password);
    // Loads the waiting protected file with the typed password; nothing while it is empty.
    QCoro::Task<void> unlock();
    QCoro::Task<void> importSelected();
    // What closing the sheet does: no secret of the export stays.
    void clearSecrets();

Q_SIGNALS:
    void changed();
    // The file needs its password: the field should take the focus.
    void passwordWanted();

private:
    AppModel &m_app;
    QList<TablePlusImport::Candidate> m_candidates;
    QString m_source;
    std::optional<QString> m_error;
    std::optional<int> m_imported;
    std::optional<QString> m_encryptedPath;
    QString m_exportPassword;
    bool m_busy = false;
    quint64 m_loadGeneration = 0;
};

} // namespace marlox
