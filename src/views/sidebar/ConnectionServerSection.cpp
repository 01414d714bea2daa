/*
 * Lets the user edit where a database connection goes and how it signs in, for several kinds of
 * database in one form. build() creates the rows for all kinds once, and refresh() shows those
 * that fit the current kind and settings. Widgets pass the user's changes to the ConnectionEditor,
 * whose formChanged signal brings refresh() to show its values again. The section keeps no copy of
 * the values, and refresh() relies on build() having run.
 */
#include "views/sidebar/ConnectionServerSection.h"

#include "app/ConnectionEditor.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/PathField.h"

#include <QCheckBox>
#include <QComboBox>
#include "views/shared/FilePanel.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace marlox {

using namespace ConnectionFormFields;

ConnectionServerSection::ConnectionServerSection(ConnectionEditor &editor, QWidget *parent)
    : QWidget(parent), m_editor(editor)
{
    // The chooser's parameter is the current path, which this default does not use.
    m_chooseCertificate = [this](const QString &) {
        return chooseExistingFile(this, QStringLiteral("Choose Root Certificate"));
    };
    build();
    connect(&m_editor, &ConnectionEditor::formChanged, this, &ConnectionServerSection::refresh);
    // The signal only reports later changes, so the first fill has to be asked for here, once the
    // widgets exist.
    refresh();
}

void ConnectionServerSection::build()
{
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(0, 0, 0, 0);

    m_supabase = new QCheckBox(QStringLiteral("Supabase project"), this);
    m_supabase->setObjectName(QStringLiteral("supabaseToggle"));
    m_supabase->setToolTip(QStringLiteral("Fills host, port and user from the project ref and the connection mode. "
                                          "Pasting the dashboard's connection string does the same."));
    // The Supabase fields go through setters of their own and not through editConfig(), because
    // host, port and user are filled from them.
    connect(m_supabase, &QCheckBox::toggled, this, [this](bool on) { m_editor.setSupabaseEnabled(on); });
    m_form->addRow(m_supabase);

    m_projectRef = new QLineEdit(this);
    m_projectRef->setObjectName(QStringLiteral("projectRefField"));
    m_projectRef->setPlaceholderText(QStringLiteral("20 letters, from Project Settings"));
    connect(m_projectRef, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor.setSupabaseProjectRef(text); });
    m_form->addRow(QStringLiteral("Project ref"), m_projectRef);

    m_supabaseMode = new QComboBox(this);
    m_supabaseMode->setObjectName(QStringLiteral("supabaseModePicker"));
    // The enum value travels as item data, so the handler below does not depend on the order or
    // the wording of the entries.
    m_supabaseMode->addItem(QStringLiteral("Direct (IPv6 only, port 5432)"), int(SupabaseMode::direct));
    m_supabaseMode->addItem(QStringLiteral("Session pooler (IPv4, port 5432) — recommended"), int(SupabaseMode::session));
    m_supabaseMode->addItem(QStringLiteral("Transaction pooler (IPv4, port 6543)"), int(SupabaseMode::transaction));
    connect(m_supabaseMode, &QComboBox::activated, this, [this](int index) {
        m_editor.setSupabaseMode(SupabaseMode(m_supabaseMode->itemData(index).toInt()));
    });
    m_form->addRow(QStringLiteral("Connect via"), m_supabaseMode);

    m_region = new QLineEdit(this);
    m_region->setObjectName(QStringLiteral("regionField"));
    m_region->setPlaceholderText(QStringLiteral("ap-south-1, as in the dashboard's pooler string"));
    connect(m_region, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setSupabaseRegion(text); });
    m_form->addRow(QStringLiteral("Region"), m_region);

    m_supabaseNote = note(QStringLiteral("Direct needs IPv6. On an IPv4-only network it cannot connect: use the "
                                         "Session pooler. The transaction pooler (6543) is for apps, not for browsing."),
                          this);
    m_form->addRow(m_supabaseNote);

    // Host and port share one form row. The port has its own label inside it, so refresh() can
    // hide the port and leave the host in place.
    auto *hostRow = new QWidget(this);
    auto *hostLayout = new QHBoxLayout(hostRow);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_host = new QLineEdit(hostRow);
    m_host->setObjectName(QStringLiteral("hostField"));
    m_host->setAccessibleName(QStringLiteral("Host"));
    // editConfig() is given a function that sets one field, so an edit here leaves the rest of the
    // config alone.
    connect(m_host, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor.editConfig([&](ConnectionConfig &c) { c.host = text; }); });
    m_portLabel = new QLabel(QStringLiteral("Port"), hostRow);
    m_port = portField(hostRow);
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setAccessibleName(QStringLiteral("Port"));
    // The signal's text is ignored: portValue() reads the field itself and gives the number that
    // the config stores.
    connect(m_port, &QLineEdit::textEdited, this, [this] {
        m_editor.editConfig([&](ConnectionConfig &c) { c.port = portValue(m_port); });
    });
    hostLayout->addWidget(m_host, 1);
    hostLayout->addWidget(m_portLabel);
    hostLayout->addWidget(m_port);
    // MongoDB's is longer than the other labels' column: it wraps there, over two lines.
    m_hostLabel = new ElidedLabel(Qt::ElideRight, this);
    m_hostLabel->setMaximumLines(2);
    m_hostLabel->setFullText(QStringLiteral("Host"));
    m_hostLabel->setObjectName(QStringLiteral("hostLabel"));
    m_form->addRow(m_hostLabel, hostRow);

    m_srv = new QCheckBox(QStringLiteral("DNS seed list (mongodb+srv)"), this);
    m_srv->setObjectName(QStringLiteral("srvToggle"));
    // Seed list, auth source and TLS have setters on the editor and no plain config field here;
    // refresh() reads them back through the matching getters.
    connect(m_srv, &QCheckBox::toggled, this, [this](bool on) { m_editor.setMongoSRV(on); });
    m_form->addRow(m_srv);

    m_database = new QLineEdit(this);
    m_database->setObjectName(QStringLiteral("databaseField"));
    connect(m_database, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor.editConfig([&](ConnectionConfig &c) { c.database = text; }); });
    m_form->addRow(QStringLiteral("Database"), m_database);

    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("userField"));
    connect(m_user, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor.editConfig([&](ConnectionConfig &c) { c.user = text; }); });
    m_form->addRow(QStringLiteral("User"), m_user);

    m_password = secureField(QString(), this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    // The password is kept by the editor apart from the config, so it does not pass through
    // editConfig().
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setDbPassword(text); });
    m_form->addRow(QStringLiteral("Password"), m_password);

    m_authSource = new QLineEdit(this);
    m_authSource->setObjectName(QStringLiteral("authSourceField"));
    m_authSource->setPlaceholderText(QStringLiteral("admin"));
    connect(m_authSource, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor.setMongoAuthSource(text); });
    m_form->addRow(QStringLiteral("Auth source"), m_authSource);

    m_tls = new QCheckBox(QStringLiteral("TLS"), this);
    m_tls->setObjectName(QStringLiteral("tlsToggle"));
    connect(m_tls, &QCheckBox::toggled, this, [this](bool on) { m_editor.setMongoTLS(on); });
    m_form->addRow(m_tls);

    m_sslMode = new QComboBox(this);
    m_sslMode->setObjectName(QStringLiteral("sslPicker"));
    // The modes are listed from no encryption to full verification. Each carries its enum value,
    // which the handler below turns back into a mode.
    for (SSLMode mode : {SSLMode::disable, SSLMode::prefer, SSLMode::require, SSLMode::verifyFull})
        m_sslMode->addItem(toString(mode), int(mode));
    connect(m_sslMode, &QComboBox::activated, this, [this](int index) {
        const auto mode = SSLMode(m_sslMode->itemData(index).toInt());
        m_editor.editConfig([&](ConnectionConfig &c) { c.sslMode = mode; });
    });
    m_form->addRow(QStringLiteral("SSL"), m_sslMode);

    m_rootCertRow = new QWidget(this);
    m_rootCertRow->setObjectName(QStringLiteral("rootCertRow"));
    auto *certLayout = new QHBoxLayout(m_rootCertRow);
    certLayout->setContentsMargins(0, 0, 0, 0);
    m_rootCert = new PathField(m_rootCertRow);
    m_rootCert->setObjectName(QStringLiteral("rootCertField"));
    m_rootCert->setPlaceholderText(QStringLiteral("Optional path"));
    // The path can be typed here or picked with the button; both ways end in the same config
    // field, and refresh() shows the result.
    connect(m_rootCert, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editor.editConfig([&](ConnectionConfig &c) { c.sslRootCert = text; }); });
    // The button needs no member, since it is shown and hidden together with its row.
    auto *chooseCert = new QPushButton(QStringLiteral("Choose…"), m_rootCertRow);
    chooseCert->setObjectName(QStringLiteral("chooseCertButton"));
    connect(chooseCert, &QPushButton::clicked, this, &ConnectionServerSection::chooseCertificate);
    certLayout->addWidget(m_rootCert, 1);
    certLayout->addWidget(chooseCert);
    m_form->addRow(QStringLiteral("Root certificate"), m_rootCertRow);

    m_readOnly = new QCheckBox(QStringLiteral("Read-only connection"), this);
    m_readOnly->setObjectName(QStringLiteral("readOnlyToggle"));
    m_readOnly->setToolTip(QStringLiteral("Writes are refused for this connection"));
    connect(m_readOnly, &QCheckBox::toggled, this,
            [this](bool on) { m_editor.editConfig([&](ConnectionConfig &c) { c.readOnly = on; }); });
    m_form->addRow(m_readOnly);
}

void ConnectionServerSection::refresh()
{
    // Shows the editor's current state in full, hidden rows included, so a row that appears later
    // already holds the right value. A kind that is neither postgres nor mongo gets neither the
    // Supabase rows nor the MongoDB ones, but keeps the SSL choice.
    const ConnectionConfig &config = m_editor.config();
    const bool postgres = config.kind == DatabaseKind::postgres;
    const bool mongo = config.kind == DatabaseKind::mongo;
    const bool hosted = config.supabase.has_value();
    const SupabaseConfig settings =
        config.supabase.value_or(SupabaseConfig{QString(), QString(), SupabaseMode::session, QString()});

    m_form->setRowVisible(m_supabase, postgres);
    showChecked(m_supabase, hosted);
    m_form->setRowVisible(m_projectRef, postgres && hosted);
    showText(m_projectRef, settings.projectRef);
    m_form->setRowVisible(m_supabaseMode, postgres && hosted);
    showChoice(m_supabaseMode, int(settings.mode));
    // The region belongs to the poolers. A hosted postgres connection in session mode shows it,
    // and one in direct mode does not.
    m_form->setRowVisible(m_region, postgres && hosted && settings.mode != SupabaseMode::direct);
    showText(m_region, settings.region);
    m_form->setRowVisible(m_supabaseNote, postgres && hosted);

    m_hostLabel->setFullText(mongo ? QStringLiteral("Host (or host list / SRV name)") : QStringLiteral("Host"));
    showText(m_host, config.host);
    const bool srv = m_editor.mongoSRV();
    // With a DNS seed list the ports come from the SRV records, so the port and its label give way
    // while the host stays.
    m_portLabel->setVisible(!srv);
    m_port->setVisible(!srv);
    // The comparison is by number, so the field is rewritten only if it stands for another port
    // than the config's. Text being typed is not replaced by its normalised form.
    if (portValue(m_port) != config.port)
        showText(m_port, portText(config.port));
    // In a hosted connection the address follows from the project ref and the mode, so it can be
    // read here but not typed over. Database and user are locked in the same way below.
    m_host->setEnabled(!hosted);
    m_port->setEnabled(!hosted);

    m_form->setRowVisible(m_srv, mongo);
    showChecked(m_srv, srv);

    // addRow() with a string creates a QLabel, which is why the cast can be used unchecked. If the
    // row were given another type of label, the cast would yield null and this call would crash.
    qobject_cast<QLabel *>(m_form->labelForField(m_database))
        ->setText(postgres ? QStringLiteral("Database") : QStringLiteral("Database (optional)"));
    showText(m_database, config.database);
    m_database->setEnabled(!hosted);
    showText(m_user, config.user);
    m_user->setEnabled(!hosted);
    showText(m_password, m_editor.dbPassword());

    m_form->setRowVisible(m_authSource, mongo);
    showText(m_authSource, m_editor.mongoAuthSource());
    m_form->setRowVisible(m_tls, mongo);
    showChecked(m_tls, m_editor.mongoTLS());

    // MongoDB uses the TLS box above; the other kinds use this list of modes.
    m_form->setRowVisible(m_sslMode, !mongo);
    showChoice(m_sslMode, int(config.sslMode));
    // The certificate row shows for full verification, and also whenever a path is set, so that a
    // stored path does not go unseen. "require" with an empty path hides it, "require" with a path
    // shows it, and MongoDB hides it either way.
    m_form->setRowVisible(m_rootCertRow, !mongo && (config.sslMode == SSLMode::verifyFull || !config.sslRootCert.isEmpty()));
    showText(m_rootCert, config.sslRootCert);

    showChecked(m_readOnly, config.readOnly);
}

void ConnectionServerSection::chooseCertificate()
{
    // The config changes only if a file was chosen; an empty result keeps the earlier path. The
    // field is not set here, as refresh() shows the new path.
    if (const std::optional<QString> path = m_chooseCertificate(m_editor.config().sslRootCert))
        m_editor.editConfig([&](ConnectionConfig &c) { c.sslRootCert = *path; });
}

} // namespace marlox
