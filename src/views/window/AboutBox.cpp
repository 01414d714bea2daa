/*
 * Builds a dialog from one centred column: icon, text lines and a Close button. The version and
 * license come from macros set when the program is built, and licenseName() turns the license
 * identifier into the words shown.
 */
#include "views/window/AboutBox.h"

#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

QString AboutBox::licenseName(const QString &identifier)
{
    static const QString customPrefix = QStringLiteral("LicenseRef-");
    if (!identifier.startsWith(customPrefix))
        return identifier;
    QString name = identifier.mid(customPrefix.size());
    // An identifier that is nothing but the prefix leaves an empty name, which has no first
    // character to change. Otherwise only that character is raised: "LicenseRef-acme-internal"
    // gives "Acme-internal".
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(tr("About Tovarin"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 360, 8);

    // Without an application icon the column simply starts with the name, not with an empty label.
    if (const QIcon program = QApplication::windowIcon(); !program.isNull()) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setPixmap(program.pixmap(64, 64));
        icon->setAlignment(Qt::AlignHCenter);
        stack->addWidget(icon);
    }
    // Adds one wrapped, centred line and returns its label, so the caller can restyle it after the
    // font is set, as the summary and license lines do.
    const auto line = [this, stack](const QString &text, const QFont &font, const QString &name) {
        auto *label = new QLabel(text, this);
        label->setObjectName(name);
        label->setFont(font);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        stack->addWidget(label);
        return label;
    };
    line(QStringLiteral("Tovarin"), Fonts::ui(17, QFont::DemiBold), QStringLiteral("name"));
    line(tr("Version %1").arg(QStringLiteral(TOVARIN_VERSION)), Fonts::ui(13), QStringLiteral("version"));
    SheetParts::makeSecondary(*line(tr("Desktop client for PostgreSQL, MySQL, MariaDB, SQLite and MongoDB"),
                                    Fonts::ui(13), QStringLiteral("summary")));
    SheetParts::makeSecondary(*line(tr("License: %1").arg(licenseName(QStringLiteral(TOVARIN_LICENSE))),
                                    Fonts::ui(13), QStringLiteral("license")));

    stack->addSpacing(8);
    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    stack->addLayout(buttons);
}

} // namespace marlox
