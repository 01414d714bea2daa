#include "views/sidebar/ConnectionTestStatus.h"

#include "app/ConnectionEditor.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"
#include "views/shared/SheetParts.h"
#include "views/shared/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

struct OutcomeLook {
    const char *symbol;
    QColor colour;
};

OutcomeLook lookOf(ConnectionTestState::Kind kind)
{
    switch (kind) {
    case ConnectionTestState::Kind::ok: return {"checkmark.circle.fill", QColor(0x28, 0xA7, 0x45)};
    case ConnectionTestState::Kind::hostKeyChanged: return {"exclamationmark.triangle.fill", QColor(0xE0, 0x7B, 0x00)};
    default: return {"xmark.octagon.fill", QColor(0xD7, 0x3A, 0x49)};
    }
}

} // namespace

ConnectionTestStatus::ConnectionTestStatus(ConnectionEditor &editor, QWidget *parent)
    : QWidget(parent), m_editor(editor)
{
    // One page at a time, and the line only as high as the page it shows, so that a short
    // outcome is not centred in the room of the host-key page; an idle line keeps the
    // room of one outcome line, so that a test starting or ending moves no button.
    auto *pages = new QVBoxLayout(this);
    pages->setContentsMargins(0, 0, 0, 0);

    auto *busyPage = new QWidget(this);
    auto *busyLayout = new QHBoxLayout(busyPage);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    m_busy = new QProgressBar(busyPage);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(qRound(Fonts::scaled(60)), qRound(Fonts::scaled(8)));
    m_busy->setAccessibleName(QStringLiteral("Testing"));
    busyLayout->addWidget(m_busy);
    busyLayout->addStretch();
    pages->addWidget(busyPage);

    m_outcome = outcomeLine(m_outcomeIcon, m_outcomeText);
    m_outcomeText->setObjectName(QStringLiteral("statusText"));
    pages->addWidget(m_outcome);

    m_hostKey = new QWidget(this);
    auto *hostKeyLayout = new QVBoxLayout(m_hostKey);
    hostKeyLayout->setContentsMargins(0, 0, 0, 0);
    hostKeyLayout->setSpacing(2);
    // A key never seen before asks the user to decide: it reads as a warning, in the
    // colour and with the symbol of a changed key.
    const OutcomeLook warning = lookOf(ConnectionTestState::Kind::hostKeyChanged);
    auto *heading = SheetParts::symbolLabel(QString::fromLatin1(warning.symbol), QStringLiteral("Unknown SSH host key:"),
                                            Fonts::ui(10), warning.colour, m_hostKey);
    heading->setObjectName(QStringLiteral("hostKeyHeading"));
    m_fingerprint = new QLabel(m_hostKey);
    m_fingerprint->setObjectName(QStringLiteral("fingerprintLabel"));
    m_fingerprint->setFont(Fonts::fixed(9));
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fingerprint->setTextFormat(Qt::PlainText);
    m_trust = new QPushButton(QStringLiteral("Trust and Test Again"), m_hostKey);
    m_trust->setObjectName(QStringLiteral("trustButton"));
    m_trust->setFont(Fonts::ui(11));
    connect(m_trust, &QPushButton::clicked, this, [this] { m_editor.trustShownHostKeyAndTestAgain(); });
    // The button beside the heading rather than under the key: the sheet keeps its form
    // whole with the notice under it.
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(heading, 1);
    headingRow->addWidget(m_trust);
    hostKeyLayout->addLayout(headingRow);
    hostKeyLayout->addWidget(m_fingerprint);
    pages->addWidget(m_hostKey);

    setMinimumHeight(std::max(m_outcomeText->fontMetrics().height(), qRound(Fonts::scaled(14))));

    connect(&m_editor, &ConnectionEditor::testChanged, this, &ConnectionTestStatus::refresh);
    refresh();
}

QWidget *ConnectionTestStatus::outcomeLine(QLabel *&icon, QLabel *&text)
{
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    icon = new QLabel(line);
    icon->setObjectName(QStringLiteral("statusSymbol"));
    text = new QLabel(line);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The symbol stands beside the first line, however many lines the text wraps to.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return line;
}

void ConnectionTestStatus::showPage(QWidget *page)
{
    for (QWidget *each : {m_busy->parentWidget(), m_outcome, m_hostKey})
        each->setVisible(each == page);
}

void ConnectionTestStatus::refresh()
{
    using Kind = ConnectionTestState::Kind;
    const ConnectionTestState &test = m_editor.test();
    switch (test.kind) {
    case Kind::idle:
        showPage(nullptr);
        return;
    case Kind::testing:
        showPage(m_busy->parentWidget());
        return;
    case Kind::unknownHost: {
        // At most two lines of fingerprint; the rest is in the tooltip.
        const QStringList lines = test.text.split(u'\n');
        m_fingerprint->setText(lines.mid(0, 2).join(u'\n'));
        m_fingerprint->setToolTip(plainToolTip(test.text));
        m_trust->setEnabled(m_editor.canTrustShownHostKey());
        showPage(m_hostKey);
        return;
    }
    case Kind::ok:
    case Kind::failed:
    case Kind::hostKeyChanged: {
        const OutcomeLook look = lookOf(test.kind);
        const int size = qRound(Fonts::scaled(14));
        const QColor mark = SystemColors::seenOn(look.colour, palette().color(QPalette::Window));
        m_outcomeIcon->setPixmap(Icons::coloured(QString::fromLatin1(look.symbol), mark).pixmap(size, size));
        SheetParts::tintText(*m_outcomeText, look.colour);
        m_outcomeText->setText(withoutLineIndents(test.text));
        m_outcomeText->setToolTip(plainToolTip(test.text));
        showPage(m_outcome);
        return;
    }
    }
}

} // namespace marlox
