/*
 * Checks where the key picker starts, how its file panel is set up, and what a full modal run
 * returns. The first two tests call the picker directly and never show the panel. The last one
 * runs choose(), which blocks until the panel closes, so each run needs its answer queued with
 * answerPanel() beforehand.
 */
#include "views/shared/SSHKeyPicker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace marlox;

namespace {

TEST(SSHKeyPicker, StartsInTheCurrentKeysFolderOrInDotSsh)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(SSHKeyPicker::startFolder(QStringLiteral("~/keys/id_ed25519")), home + QStringLiteral("/keys"));
    EXPECT_EQ(SSHKeyPicker::startFolder(QString()), home + QStringLiteral("/.ssh"));
    EXPECT_EQ(SSHKeyPicker::startFolder(QStringLiteral("/etc/ssh/key")), QStringLiteral("/etc/ssh"));
    // Only a leading tilde stands for the home folder.
    EXPECT_EQ(SSHKeyPicker::startFolder(QStringLiteral("/srv/~/key")), QStringLiteral("/srv/~"));
}

TEST(SSHKeyPicker, ThePanelAsksForOneExistingFileOfAnyNameWithHiddenFilesShown)
{
    // The caller owns the panel that createPanel() returns, so the test holds it in a unique_ptr.
    const std::unique_ptr<QFileDialog> panel(SSHKeyPicker::createPanel(QStringLiteral("~/keys/id_rsa")));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choose SSH Private Key"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Use Key"));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_TRUE(panel->filter() & QDir::Hidden);
    EXPECT_EQ(panel->nameFilters(), QStringList{QStringLiteral("All Files (*)")});
    const auto *message = panel->findChild<QLabel *>(QStringLiteral("panelMessage"));
    ASSERT_NE(message, nullptr);
    // indexOf() gives -1 for a widget the layout does not hold, so this fails for a label that is
    // a child of the panel but was never laid out.
    EXPECT_GE(panel->layout()->indexOf(message), 0);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Choose the private key, not the .pub file.")));
}

// Answers the modal panel that choose() is about to run.
void answerPanel(std::function<void(QFileDialog &)> answer)
{
    // A zero timer fires only when an event loop runs, here the one of the modal panel. The lambda
    // copies `answer` because answerPanel() has returned by then.
    QTimer::singleShot(0, [answer] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        answer(*panel);
    });
}

TEST(SSHKeyPicker, ChoosingAHiddenKeyFileReturnsItsPathAndCancellingReturnsNothing)
{
    QTemporaryDir folder;
    const QString key = folder.filePath(QStringLiteral(".hidden_key"));
    QFile file(key);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    answerPanel([&](QFileDialog &panel) {
        // Canonical paths on both sides keep the comparison true where the temporary folder is
        // reached through a symbolic link.
        EXPECT_EQ(QDir(panel.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        panel.selectFile(key);
        // accept() is protected in QFileDialog, so it is invoked by name as a slot.
        QMetaObject::invokeMethod(&panel, "accept");
    });
    // No file old_key exists: only its folder matters for where the panel opens.
    EXPECT_EQ(SSHKeyPicker::choose(folder.filePath(QStringLiteral("old_key"))), key);

    answerPanel([](QFileDialog &panel) { panel.reject(); });
    EXPECT_EQ(SSHKeyPicker::choose(key), std::nullopt);
}

} // namespace
