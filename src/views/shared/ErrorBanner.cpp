/*
 * Lays out an error as a row: a symbol, a column of text lines, and the buttons whose actions were
 * given. The constructor builds the widgets once and setError() refills them, so one banner can
 * show a succession of errors. The stored error decides the tint, and from it follow the painted
 * background, the symbol's colour and the grey lines, which are worked out again when the palette
 * changes.
 */
#include "views/shared/ErrorBanner.h"

#include "model/TextPreview.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

ErrorBanner::ErrorBanner(const DatabaseError &error, Action onDismiss, Action onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorBanner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 11); // the divider takes the last point
    row->setSpacing(10);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    m_lines = new QWidget(this);
    // This layout has to exist before the first addLine(), which appends to it; the order of those
    // calls is the order of the lines from top to bottom.
    auto *lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    QFont messageFont = Fonts::callout();
    messageFont.setWeight(QFont::DemiBold);
    m_message = addLine(messageFont, true);
    m_message->setObjectName(QStringLiteral("message"));
    m_advice = addLine(Fonts::callout(), true);
    m_advice->setObjectName(QStringLiteral("advice"));
    m_detail = addLine(Fonts::caption(), true);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_hint = addLine(Fonts::caption(), true);
    m_hint->setObjectName(QStringLiteral("hint"));

    auto *codes = new QHBoxLayout;
    codes->setSpacing(8);
    QFont codeFont = Fonts::fixed(10);
    m_sqlState = new QLabel(m_lines);
    m_sqlState->setTextFormat(Qt::PlainText);
    m_sqlState->setObjectName(QStringLiteral("sqlState"));
    m_position = new QLabel(m_lines);
    m_position->setTextFormat(Qt::PlainText);
    m_position->setObjectName(QStringLiteral("position"));
    for (QLabel *code : {m_sqlState, m_position}) {
        code->setFont(codeFont);
        codes->addWidget(code);
    }
    // Takes the spare width, so both codes stay together at the left.
    codes->addStretch(1);
    lines->addLayout(codes);
    row->addWidget(m_lines, 1);

    // An empty std::function tests false, and calling it would throw. Without an action there is
    // no button and its pointer stays null. The lambda keeps its own copy of the action, and
    // setError() leaves the buttons as they are.
    if (onRetry) {
        m_retry = new QPushButton(tr("Retry"), this);
        m_retry->setObjectName(QStringLiteral("retry"));
        m_retry->setFont(Fonts::ui(11));
        connect(m_retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
        row->addWidget(m_retry, 0, Qt::AlignTop);
    }
    if (onDismiss) {
        m_dismiss = new QToolButton(this);
        m_dismiss->setObjectName(QStringLiteral("dismiss"));
        m_dismiss->setIcon(Icons::symbol(QStringLiteral("xmark")));
        m_dismiss->setAutoRaise(true);
        m_dismiss->setToolTip(tr("Dismiss"));
        m_dismiss->setAccessibleName(tr("Dismiss"));
        connect(m_dismiss, &QToolButton::clicked, this, [onDismiss] { onDismiss(); });
        row->addWidget(m_dismiss, 0, Qt::AlignTop);
    }
    // Comes last, since it writes to the labels made above.
    setError(error);
}

QLabel *ErrorBanner::addLine(const QFont &font, bool selectable)
{
    auto *label = new QLabel(m_lines);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lines->layout()->addWidget(label);
    return label;
}

// A missing text hides its label and clears it, so nothing of the previous error remains when the
// banner is reused. A text that is present but empty still counts as a line and stays visible.
void ErrorBanner::showLine(QLabel *label, const std::optional<QString> &text)
{
    label->setVisible(text.has_value());
    // A server quotes the value it refused, and the row that failed a check, whatever
    // their length: the banner lays out their start.
    label->setText(text ? TextPreview::of(*text) : QString());
}

void ErrorBanner::setError(const DatabaseError &error)
{
    // Stored before showColours(), which reaches it through tint().
    m_error = error;
    // The symbol's name is kept on the label itself, where showColours() finds it again when only
    // the palette has changed.
    m_symbol->setProperty("symbol", error.cancelled ? QStringLiteral("stop.circle")
                                                    : QStringLiteral("exclamationmark.triangle.fill"));
    showColours();

    m_message->setText(TextPreview::of(error.message));
    showLine(m_advice, error.recoverySuggestion());
    showLine(m_detail, error.detail);
    // The hint is dereferenced only when there is one; otherwise nullopt makes showLine() hide the
    // line.
    showLine(m_hint, error.hint ? std::optional(tr("Hint: ") + *error.hint) : std::nullopt);
    showLine(m_sqlState, error.codeText());
    showLine(m_position, error.position ? std::optional(QStringLiteral("position %1").arg(*error.position))
                                    : std::nullopt);
    // The tint is painted by paintEvent(), not by a child, so a change of the error's kind needs a
    // repaint of the banner itself.
    update();
}

QColor ErrorBanner::tint() const
{
    return m_error.cancelled ? SystemColors::secondaryText(this) : SystemColors::red();
}

// The opaque colour that results from the tint lying on the window. Text and symbol are fitted to
// this, as the tint alone is mostly transparent. It uses the same opacity as paintEvent(), and the
// two must stay equal for the contrast to hold.
QColor ErrorBanner::ground() const
{
    return SystemColors::over(SystemColors::withAlpha(tint(), kTintOpacity), palette().color(QPalette::Window));
}

void ErrorBanner::showColours()
{
    // The symbol is a square as high as a line of the 13-point interface font.
    const int side = QFontMetrics(Fonts::ui(13)).height();
    const QColor ground = this->ground();
    m_symbol->setPixmap(Icons::coloured(m_symbol->property("symbol").toString(), SystemColors::seenOn(tint(), ground))
                            .pixmap(side, side));
    // The grey lines stand on the tint of the error's kind: a cancelled statement's grey
    // lightens a dark window more than an error's red does.
    const QColor secondary = SystemColors::readableOn(SystemColors::secondaryText(this), ground);
    for (QLabel *line : {m_hint, m_sqlState, m_position})
        SheetParts::tintText(*line, secondary);
}

void ErrorBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showColours(); // the grey of a cancelled statement follows the palette
}

// Fills the whole strip with the tint, then draws the divider over its lowest row: in a banner 60
// high that is row 59, inside the bottom margin and so clear of the content.
void ErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::withAlpha(tint(), kTintOpacity));
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}

} // namespace marlox
