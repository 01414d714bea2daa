/*
 * Lets the user edit how a connection tunnels through SSH, with the ConnectionEditor as the one
 * holder of the values. A user's change goes from a widget to a setter of the editor, and the
 * editor's signals bring refresh(), which writes the editor's values back into the widgets.
 * build() has to run before the first refresh(), because refresh() uses the widgets without
 * checking them. The rows of the three authentication methods lie on pages of one stack, and
 * refresh() picks the page.
 */
#include "views/sidebar/ConnectionSSHSection.h"

#include "app/ConnectionEditor.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/PathField.h"
#include "views/shared/SSHKeyPicker.h"
#include "views/shared/SystemColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>

namespace marlox {

using namespace ConnectionFormFields;

namespace {

// Changes one field of the SSH settings: it copies the whole struct, lets the callable alter the
// copy and hands it back through setSSH(). The other fields keep their current values, and the
// editor gets to see each change.
template <typename Change>
void editSSH(ConnectionEditor &editor, Change change)
{
    SSHConfig ssh = editor.ssh();
    change(ssh);
    editor.setSSH(ssh);
}

// A stack as tall as its tallest page at the width it is given, whichever page shows: the
// key's page wraps its note, and a stack that measured only the page shown grew or shrank
// the sheet when the method changed. Its own part, not a fitted scroll: nothing in it
// scrolls, and its height answers to the pages it does not show.
class TallestPageStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

    // Without this the form's layout would go by the stack's size hint and not ask for a height at
    // the actual width.
    bool hasHeightForWidth() const override { return true; }

    // Asks each page, shown or not, and keeps the largest answer: pages of 60, 140 and 30 pixels
    // give 140. A stack without pages gives 0.
    int heightForWidth(int width) const override
    {
        int tallest = 0;
        for (int index = 0; index < count(); ++index) {
            const QWidget *page = widget(index);
            // A page whose height does not depend on its width answers heightForWidth() with -1,
            // so its size hint is used in its place.
            tallest = std::max(tallest, page->hasHeightForWidth() ? page->heightForWidth(width) : page->sizeHint().height());
        }
        return tallest;
    }
};

} // namespace

ConnectionSSHSection::ConnectionSSHSection(ConnectionEditor &editor, QWidget *parent)
    : QWidget(parent), m_editor(editor)
{
    // The chooser is looked up when a button is clicked, so one set later through setKeyChooser()
    // takes the place of this default.
    m_chooseKey = [this](const QString &current) { return SSHKeyPicker::choose(current, this); };
    build();
    connect(&m_editor, &ConnectionEditor::formChanged, this, &ConnectionSSHSection::refresh);
    // refresh() also decides whether "Test SSH" is enabled, so it has to follow the test as well
    // as the form.
    connect(&m_editor, &ConnectionEditor::testChanged, this, &ConnectionSSHSection::refresh);
    refresh();
}

void ConnectionSSHSection::build()
{
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(0, 0, 0, 0);

    m_useSSH = new QCheckBox(QStringLiteral("Connect through an SSH tunnel"), this);
    m_useSSH->setObjectName(QStringLiteral("sshToggle"));
    // toggled also fires when code changes the box, while textEdited and activated, used for the
    // fields below, answer to the user alone.
    connect(m_useSSH, &QCheckBox::toggled, this, [this](bool on) { m_editor.setUseSSH(on); });
    m_form->addRow(m_useSSH);

    m_hostRow = new QWidget(this);
    auto *hostLayout = new QHBoxLayout(m_hostRow);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_host = new QLineEdit(m_hostRow);
    m_host->setObjectName(QStringLiteral("sshHostField"));
    m_host->setAccessibleName(QStringLiteral("SSH host"));
    // textEdited stays silent when refresh() sets the text, so showing a value does not write it
    // back to the editor.
    connect(m_host, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSSH(m_editor, [&](SSHConfig &s) { s.host = text; }); });
    m_port = portField(m_hostRow);
    m_port->setObjectName(QStringLiteral("sshPortField"));
    m_port->setAccessibleName(QStringLiteral("Port"));
    // The settings hold the port as a number, so the field is read through portValue() and the
    // signal's text is left aside.
    connect(m_port, &QLineEdit::textEdited, this,
            [this] { editSSH(m_editor, [&](SSHConfig &s) { s.port = portValue(m_port); }); });
    hostLayout->addWidget(m_host, 1);
    hostLayout->addWidget(new QLabel(QStringLiteral("Port"), m_hostRow));
    hostLayout->addWidget(m_port);
    m_form->addRow(QStringLiteral("SSH host"), m_hostRow);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("sshUserField"));
    connect(m_user, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSSH(m_editor, [&](SSHConfig &s) { s.user = text; }); });
    m_form->addRow(QStringLiteral("SSH user"), m_user);

    m_auth = new QComboBox(this);
    m_auth->setObjectName(QStringLiteral("sshAuthPicker"));
    // Each entry carries its enum value as item data. The handler and refresh() go by that value
    // and not by the position, so the entries can be reordered freely.
    m_auth->addItem(QStringLiteral("SSH agent"), int(SSHAuth::agent));
    m_auth->addItem(QStringLiteral("Private key"), int(SSHAuth::keyFile));
    m_auth->addItem(QStringLiteral("Password"), int(SSHAuth::password));
    connect(m_auth, &QComboBox::activated, this,
            [this](int index) { m_editor.setSSHAuth(SSHAuth(m_auth->itemData(index).toInt())); });
    m_form->addRow(QStringLiteral("Authentication"), m_auth);

    // The rows of each method stand in a stack as tall as the tallest method's: choosing
    // another method changes the rows, never the sheet's height under the pointer.
    m_methods = new TallestPageStack(this);
    m_methods->setObjectName(QStringLiteral("sshMethodRows"));
    // Makes an empty page with a form of its own and adds it to the stack. The pages' order has no
    // effect on the choice, since refresh() selects a page by its pointer.
    const auto page = [this] {
        auto *rows = new QWidget(m_methods);
        auto *form = new QFormLayout(rows);
        form->setContentsMargins(0, 0, 0, 0);
        m_methods->addWidget(rows);
        return std::pair{rows, form};
    };
    const auto [agentPage, agentRows] = page();
    const auto [keyPage, keyRows] = page();
    const auto [passwordPage, passwordRows] = page();
    m_agentPage = agentPage;
    m_keyPage = keyPage;
    m_passwordPage = passwordPage;

    m_agentNote = note(QStringLiteral("Uses your SSH agent and ~/.ssh/config. You can also choose a separate private "
                                      "key file."),
                       m_agentPage);
    agentRows->addRow(m_agentNote);
    // A key is chosen from the agent's mode, beside the note that offers it; under a
    // password the button would promise a key the method does not use.
    m_chooseKeyFile = new QPushButton(QStringLiteral("Choose Key File…"), m_agentPage);
    m_chooseKeyFile->setObjectName(QStringLiteral("chooseKeyFileButton"));
    // This button and the one on the key page share chooseKey(), so both open the same chooser
    // with the current path.
    connect(m_chooseKeyFile, &QPushButton::clicked, this, &ConnectionSSHSection::chooseKey);
    agentRows->addRow(m_chooseKeyFile);

    m_keyRow = new QWidget(m_keyPage);
    auto *keyLayout = new QHBoxLayout(m_keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    m_keyPath = new PathField(m_keyRow);
    m_keyPath->setObjectName(QStringLiteral("keyPathField"));
    m_keyPath->setPlaceholderText(QStringLiteral("Choose a file…"));
    connect(m_keyPath, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSSH(m_editor, [&](SSHConfig &s) { s.keyPath = text; }); });
    // The button gets no text here: refresh() words it according to whether a key path is set.
    m_changeKey = new QPushButton(m_keyRow);
    m_changeKey->setObjectName(QStringLiteral("changeKeyButton"));
    connect(m_changeKey, &QPushButton::clicked, this, &ConnectionSSHSection::chooseKey);
    m_removeKey = new QPushButton(QStringLiteral("Remove"), m_keyRow);
    m_removeKey->setObjectName(QStringLiteral("removeKeyButton"));
    connect(m_removeKey, &QPushButton::clicked, this, [this] { m_editor.removeKey(); });
    keyLayout->addWidget(m_keyPath, 1);
    keyLayout->addWidget(m_changeKey);
    keyLayout->addWidget(m_removeKey);
    keyRows->addRow(QStringLiteral("Private key"), m_keyRow);

    m_keyNote = note(QStringLiteral("Uses only this key. SSH config and agent settings apply in SSH agent mode."), m_keyPage);
    keyRows->addRow(m_keyNote);

    // Its room is kept while the key is fine, so that choosing a key moves nothing.
    m_keyIssueRow = new QWidget(m_keyPage);
    // sizePolicy() returns a copy, so the changed policy has to be set again to take effect.
    QSizePolicy keepsRoom = m_keyIssueRow->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_keyIssueRow->setSizePolicy(keepsRoom);
    auto *issueLayout = new QHBoxLayout(m_keyIssueRow);
    issueLayout->setContentsMargins(0, 0, 0, 0);
    auto *warning = new QLabel(m_keyIssueRow);
    warning->setObjectName(QStringLiteral("keyIssueSymbol"));
    const int iconSize = qRound(Fonts::scaled(12));
    warning->setPixmap(Icons::coloured(QStringLiteral("exclamationmark.triangle"), SystemColors::orange()).pixmap(iconSize, iconSize));
    m_keyIssue = new QLabel(m_keyIssueRow);
    // With QLabel's automatic format, a message that looks like markup would be rendered as rich
    // text; this shows it literally.
    m_keyIssue->setTextFormat(Qt::PlainText);
    m_keyIssue->setObjectName(QStringLiteral("keyIssueNote"));
    m_keyIssue->setWordWrap(true);
    m_keyIssue->setFont(Fonts::ui(10));
    // The palette is copied and only its text colour replaced, so the label's other colours stay
    // as they were.
    QPalette orange = m_keyIssue->palette();
    orange.setColor(QPalette::WindowText, QColor(0xE0, 0x7B, 0x00));
    m_keyIssue->setPalette(orange);
    issueLayout->addWidget(warning);
    issueLayout->addWidget(m_keyIssue, 1);
    keyRows->addRow(m_keyIssueRow);

    m_passphrase = secureField(QStringLiteral("Leave empty if the key has none"), m_keyPage);
    m_passphrase->setObjectName(QStringLiteral("passphraseField"));
    // The passphrase and the SSH password below are written to the same secret in the editor,
    // which holds one at a time, whichever method is chosen.
    connect(m_passphrase, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setSSHSecret(text); });
    keyRows->addRow(QStringLiteral("Key passphrase"), m_passphrase);

    m_password = secureField(QString(), m_passwordPage);
    m_password->setObjectName(QStringLiteral("sshPasswordField"));
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setSSHSecret(text); });
    passwordRows->addRow(QStringLiteral("SSH password"), m_password);
    m_form->addRow(m_methods);

    m_testRow = new QWidget(this);
    auto *testLayout = new QHBoxLayout(m_testRow);
    testLayout->setContentsMargins(0, 0, 0, 0);
    m_testSSH = new QPushButton(QStringLiteral("Test SSH"), m_testRow);
    m_testSSH->setObjectName(QStringLiteral("testSSHButton"));
    connect(m_testSSH, &QPushButton::clicked, this, [this] { m_editor.startTest(ConnectionEditor::TestKind::ssh); });
    testLayout->addWidget(m_testSSH);
    testLayout->addWidget(note(QStringLiteral("Checks SSH authentication without connecting to the database."), m_testRow), 1);
    m_form->addRow(m_testRow);
}

void ConnectionSSHSection::refresh()
{
    // Brings each widget in line with the editor. It can run at any time after build() and reads
    // everything anew, so it does not matter which change caused it.
    const SSHConfig &ssh = m_editor.ssh();
    const bool on = m_editor.useSSH();
    const bool key = ssh.auth == SSHAuth::keyFile;
    const bool password = ssh.auth == SSHAuth::password;

    showChecked(m_useSSH, on);
    // Hiding a form row through the layout takes its label along, which hiding the field alone
    // would not do.
    m_form->setRowVisible(m_hostRow, on);
    showText(m_host, ssh.host);
    // Ports are compared as numbers: text that already stands for the stored port is left as the
    // user typed it, and is rewritten only when the values differ.
    if (portValue(m_port) != ssh.port)
        showText(m_port, portText(ssh.port));
    m_form->setRowVisible(m_user, on);
    showText(m_user, ssh.user);
    m_form->setRowVisible(m_auth, on);
    showChoice(m_auth, int(ssh.auth));

    m_form->setRowVisible(m_methods, on);
    // The agent page is the fallback for any method other than key file and password.
    m_methods->setCurrentWidget(key ? m_keyPage : password ? m_passwordPage : m_agentPage);
    showText(m_keyPath, ssh.keyPath);
    m_changeKey->setText(ssh.keyPath.isEmpty() ? QStringLiteral("Choose Key File…") : QStringLiteral("Change…"));
    m_removeKey->setVisible(!ssh.keyPath.isEmpty());
    // The issue is worked out whichever method is active. Without one the row is hidden and its
    // text cleared, while the layout keeps the row's space.
    const std::optional<QString> issue = ssh.keyFileIssue();
    m_keyIssueRow->setVisible(issue.has_value());
    m_keyIssue->setText(issue.value_or(QString()));
    // The one secret is shown in the field of the current method: a key file puts it into the
    // passphrase, and the other methods into the password.
    showText(key ? m_passphrase : m_password, m_editor.sshSecret());
    m_form->setRowVisible(m_testRow, on);
    m_testSSH->setEnabled(m_editor.canTestSSH());
}

void ConnectionSSHSection::chooseKey()
{
    // An empty result means that no file was chosen, and the editor is left untouched. A path goes
    // to the editor's own chooseKey(), not through editSSH() as typed text does.
    if (const std::optional<QString> path = m_chooseKey(m_editor.ssh().keyPath))
        m_editor.chooseKey(*path);
}

} // namespace marlox
