#include "views/window/Placeholder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace marlox {

PlaceholderView::PlaceholderView(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    // Takes the muted colour from the palette by role, so it follows a palette change.
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
}

PlaceholderSheet::PlaceholderSheet(const QString &name, QWidget *parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new QLabel(name, this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so pressing it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setFixedWidth(380);
}

} // namespace marlox
