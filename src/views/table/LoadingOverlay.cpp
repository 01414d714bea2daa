/*
 * Provides the two loading indicators, both built around the same spinner and caption. The overlay
 * is a child of the widget it covers, follows that widget's size through an event filter and
 * paints its own background, while the section loader just centres the indicator in its layout.
 * The overlay starts hidden, and choosing its look does not show it.
 */
#include "views/table/LoadingOverlay.h"

#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace marlox {

namespace {

// Hands the caption back through `label`, which must not be null; the box owns it. Captions are
// plain text, so markup in them appears literally.
QWidget *spinnerWithText(QWidget *parent, const QString &text, QLabel **label)
{
    auto *box = new QWidget(parent);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(10);
    stack->addWidget(new Spinner(Spinner::Size::small, box), 0, Qt::AlignHCenter);
    *label = new QLabel(text, box);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setFont(Fonts::callout());
    SheetParts::makeSecondary(**label);
    stack->addWidget(*label, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

LoadingOverlay::LoadingOverlay(QWidget *covered) : QWidget(covered)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    QLabel *label = nullptr;
    auto *box = spinnerWithText(this, tr("Loading rows…"), &label);
    // paintEvent finds the box by this name, so the two strings must stay the same; otherwise no
    // plate is drawn behind the spinner.
    box->setObjectName(QStringLiteral("loadingBox"));
    auto *centre = new QVBoxLayout(this);
    centre->addWidget(box, 0, Qt::AlignCenter);
    covered->installEventFilter(this);
    // The filter reports only later resizes, so the current size has to be taken here.
    setGeometry(covered->rect());
    hide();
}

void LoadingOverlay::setOverLoadedPage(bool overPage)
{
    m_overPage = overPage;
    update();
}

bool LoadingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Over a loaded page the rows stay as they are, readable until the next page replaces
    // them: the box says they are loading. A veil over them left text too faint to read.
    if (!m_overPage)
        painter.fillRect(rect(), palette().color(QPalette::Base));
    // The box in the middle: a semi-opaque fill in the window colour, rounded.
    const QWidget *box = findChild<QWidget *>(QStringLiteral("loadingBox"));
    if (!box)
        return;
    // The box does not paint this plate itself. A parent paints before its children, so the
    // spinner and caption land on top, and the box's margins of 20 keep them clear of the rounded
    // corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(box->geometry()), 10, 10);
    painter.fillPath(shape, SystemColors::withAlpha(palette().color(QPalette::Window), 0.92));
}

SectionLoader::SectionLoader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("table-section-loader"));
    auto *centre = new QVBoxLayout(this);
    // The caption starts empty, and this call sets m_label, which setText and text rely on.
    centre->addWidget(spinnerWithText(this, QString(), &m_label), 0, Qt::AlignCenter);
}

void SectionLoader::setText(const QString &text) { m_label->setText(text); }

QString SectionLoader::text() const { return m_label->text(); }

} // namespace marlox
