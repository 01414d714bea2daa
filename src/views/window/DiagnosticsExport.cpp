/*
 * Takes a diagnostics report at once as bytes, then lets the user pick a file and writes those
 * bytes there. The panel works asynchronously, so the report travels inside its callback until a
 * file is chosen; a failed write ends in a message box.
 */
#include "views/window/DiagnosticsExport.h"

#include "app/AppModel.h"
#include "views/shared/FilePanel.h"
#include "views/shared/PlainText.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

namespace marlox {

namespace {

void writeReport(const QString &path, const QByteArray &bytes, QWidget *alertParent)
{
    // Written whole or not at all: a failed write leaves no partial file behind.
    QSaveFile file(path);
    // The chain stops at the first step that fails, and a short write counts as failure. Until the
    // commit succeeds, a file already at the path keeps its old content.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return;
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Export Diagnostics"), QString(), QMessageBox::Ok,
                                alertParent);
    box->setObjectName(QStringLiteral("diagnosticsExportFailed"));
    setPlainTexts(*box, file.errorString());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

} // namespace

void exportDiagnostics(AppModel &app)
{
    // The file holds the state at the moment of the command, not of saving.
    QWidget *keyWindow = QApplication::activeWindow();
    const QByteArray bytes = app.diagnostics().report(app, keyWindow);

    QFileDialog *panel = createFilePanel(
        keyWindow, QStringLiteral("Export Diagnostics"),
        QStringLiteral("Includes app, operating system, window and tab-interaction details. Excludes passwords, SSH "
                       "keys, connection names, SQL and table data. Save the file and send it to support."));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("JSON (*.json)"));
    panel->setDefaultSuffix(QStringLiteral("json"));
    panel->selectFile(QStringLiteral("Tovarin-diagnostics.json"));
    // The function has returned by the time a file is picked, so the bytes are captured by value.
    // The window may have closed meanwhile; the guarded pointer then gives the message box no
    // parent.
    QObject::connect(panel, &QFileDialog::fileSelected, panel,
                     [bytes, keyWindow = QPointer<QWidget>(keyWindow)](const QString &path) {
                         writeReport(path, bytes, keyWindow);
                     });
    if (keyWindow) {
        panel->open();
    } else {
        // Without a window to attach to, the panel blocks the whole application instead.
        panel->setWindowModality(Qt::ApplicationModal);
        panel->show();
    }
}

} // namespace marlox
