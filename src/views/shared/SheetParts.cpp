#include "views/shared/SheetParts.h"

#include "views/shared/ExactTextArea.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetPlacement.h"
#include "views/shared/SystemColors.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QImage>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox::SheetParts {

namespace {

constexpr int kSheetPadding = 16;

} // namespace

QVBoxLayout *setUp(QDialog &sheet, int width, int spacing)
{
    sheet.setWindowModality(Qt::WindowModal);
    // A size constraint on the window's own layout would replace any width set on the
    // window. The width is held by a body of fixed width instead, and the window takes
    // the body's height at that width, so wrapped texts get every line they need and
    // the window follows parts that appear and disappear.
    auto *frame = new QVBoxLayout(&sheet);
    frame->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    auto *body = new QWidget(&sheet);
    body->setObjectName(QStringLiteral("sheetBody"));
    body->setFixedWidth(width - 2 * kSheetPadding);
    frame->addWidget(body);
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

int designLength(int pixels)
{
    return std::max(pixels, qRound(Fonts::scaled(pixels)));
}

void makeProminent(QPushButton &button, std::optional<QColor> tint)
{
    button.setDefault(true);
    button.setAutoDefault(true);
    const QPalette own = button.palette();
    // Its label and symbol are white: a dark desktop's light accent is deepened until
    // they read on it.
    const QColor fill = SystemColors::readableOn(tint.value_or(own.color(QPalette::Highlight)), Qt::white);
    QPalette palette = own;
    palette.setColor(QPalette::Button, fill);
    palette.setColor(QPalette::ButtonText, Qt::white);
    button.setPalette(palette);
    // Disabled, it drops the accent and looks as any disabled button of the palette: a
    // faded accent under a light label still reads as enabled on a dark window. The
    // edge is there in both states so the button keeps its size.
    const QColor dimmed = own.color(QPalette::Disabled, QPalette::ButtonText);
    button.setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                                        " border-radius: 6px; padding: 3px 13px; }"
                                        "QPushButton:disabled { background: %2; color: %3; border-color: %3; }")
                             .arg(fill.name(), own.color(QPalette::Disabled, QPalette::Button).name(),
                                  dimmed.name()));
}

void makeDestructive(QPushButton &destroy, QPushButton &safe)
{
    makeProminent(destroy, SystemColors::red());
    destroy.setDefault(false);
    destroy.setAutoDefault(false);
    safe.setAutoDefault(true);
    safe.setDefault(true);
    safe.setFocus();
}

namespace {

// What a push button's label stands on, as its style paints the face at rest, shade by
// shade from top to bottom: a style may lighten or shade the palette's button colour
// (Fusion lightens a dark one by a fifth) and draw it as a gradient.
QList<QColor> faceShades(const QPushButton &button)
{
    if (button.isFlat())
        return {button.palette().color(QPalette::Window)};
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = QRect(QPoint(0, 0), button.sizeHint());
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken);
    QImage face(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    face.fill(button.palette().color(QPalette::Window));
    QPainter painter(&face);
    button.style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, &button);
    painter.end();
    // Inside the frame, where the label stands.
    QList<QColor> shades;
    const QRect inside = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QColor shade = face.pixelColor(inside.center().x(), y);
        if (!shades.contains(shade))
            shades.append(shade);
    }
    return shades.isEmpty() ? QList<QColor>{button.palette().color(QPalette::Button)} : shades;
}

} // namespace

void tintText(QWidget &widget, const QColor &colour)
{
    // Inside a table cell a label draws with the Text role of the cells around it.
    QPalette palette = widget.palette();
    const auto *button = qobject_cast<const QPushButton *>(&widget);
    QColor readable = colour;
    for (const QColor &ground : button ? faceShades(*button) : QList<QColor>{palette.color(widget.backgroundRole())})
        readable = SystemColors::readableOn(readable, ground);
    palette.setColor(QPalette::ButtonText, readable);
    palette.setColor(QPalette::WindowText, readable);
    palette.setColor(QPalette::Text, SystemColors::readableOn(colour, palette.color(QPalette::Base)));
    widget.setPalette(palette);
}

void fitToTitle(QMessageBox &box)
{
    QLabel *message = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!message)
        message = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!message || !box.layout())
        return;
    // Beside the message: the box's margins and its symbol with a margin's gap.
    const QMargins margins = box.layout()->contentsMargins();
    const QLabel *symbol = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_icon_label"));
    const int beside = margins.left() + margins.right() + (symbol ? symbol->sizeHint().width() + margins.left() : 0);
    // A short title (a small session number) must not squeeze the message into a thin
    // column: it keeps lines of about forty characters where it is longer than that.
    const QFontMetrics metrics = message->fontMetrics();
    const int readableLine = std::min(metrics.horizontalAdvance(message->text()), 40 * metrics.averageCharWidth());
    message->setMinimumWidth(std::max({message->minimumWidth(), titleBarWidth(box) - beside, readableLine}));
}

QWidget *symbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &colour,
                     QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setProperty("symbol", symbol);
    const int side = QFontMetrics(font).height();
    // The symbol carries the line's colour itself, as a glyph without a box.
    const QIcon glyph = colour.isValid()
        ? Icons::coloured(symbol, SystemColors::seenOn(colour, row->palette().color(QPalette::Window)))
        : Icons::symbol(symbol);
    icon->setPixmap(glyph.pixmap(side, side));
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("text"));
    label->setFont(font);
    if (colour.isValid())
        tintText(*label, colour);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return row;
}

ExactTextArea *sqlBox(const QString &sql, int minHeight, int maxHeight, QWidget *parent)
{
    auto *box = new ExactTextArea(parent);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFont(Fonts::fixed(12));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setMinimumHeight(minHeight);
    box->setMaximumHeight(maxHeight);
    box->document()->setDocumentMargin(8);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { border-radius: 6px; border: none; }"));
    box->setBackgroundRole(QPalette::Base);
    box->setValue(sql);
    return box;
}

int wholeTextHeight(const QPlainTextEdit &box)
{
    const QTextDocument &document = *box.document();
    qreal lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += document.documentLayout()->blockBoundingRect(block).height();
    const QMargins around = box.contentsMargins();
    return qCeil(lines + 2 * document.documentMargin()) + around.top() + around.bottom();
}

QPushButton *copySQLButton(std::function<QString()> sql, QWidget *parent)
{
    const QString symbol = QStringLiteral("doc.on.doc");
    auto *copy = new QPushButton(Icons::symbol(symbol), QObject::tr("Copy SQL"), parent);
    copy->setObjectName(QStringLiteral("copySQL"));
    copy->setProperty("symbol", symbol);
    copy->setAutoDefault(false);
    QObject::connect(copy, &QPushButton::clicked, copy, [sql = std::move(sql)] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(sql());
    });
    return copy;
}

QHBoxLayout *trailingButtonRow()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    return row;
}

void makeSecondary(QWidget &label)
{
    tintText(label, SystemColors::secondaryText(&label));
}

} // namespace marlox::SheetParts
