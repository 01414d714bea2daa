#include "layoutcheck/Measures.h"
#include "layoutcheck/Rules.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/ErrorBanner.h"
#include "views/shared/PaintedText.h"
#include "views/shared/Spinner.h"
#include "views/shared/WidgetFacts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QTextDocument>

#include <algorithm>

namespace marlox::layoutcheck {

namespace {

// Text below this contrast against what it stands on is hard to read (WCAG AA).
constexpr double kMinimumTextContrast = 4.5;
// A mark standing for a value (WCAG's contrast for graphical objects).
constexpr double kMinimumMarkContrast = 3.0;
// The window's picture rounds every channel: a text read this little short of its
// contrast reads.
constexpr double kMeasuringSlack = 0.08;
// The smallest text that reads at 96 dpi.
constexpr qreal kMinimumTextPixels = 11;

// A label that takes a plain text (a name, a message) for markup: it shows tags as
// formatting, or drops what it cannot read.
QString markupProblem(const QLabel *label)
{
    if (label->textFormat() == Qt::AutoText && !label->text().isEmpty() && Qt::mightBeRichText(label->text()))
        return QStringLiteral("reads its text as markup (\"%1\")").arg(shortText(label->text()));
    return {};
}

// The colour a possibly translucent text colour shows over `background`.
QRgb over(const QColor &colour, QRgb background)
{
    const qreal alpha = colour.alphaF();
    const auto mix = [alpha](int fore, int back) { return qRound(fore * alpha + back * (1 - alpha)); };
    return qRgb(mix(colour.red(), qRed(background)), mix(colour.green(), qGreen(background)),
                mix(colour.blue(), qBlue(background)));
}

double textContrast(const QColor &text, QRgb background)
{
    return contrast(luminance(over(text, background)), luminance(background));
}

// Texts that read at less than 4.5:1 on what they are drawn on, as the window's picture
// shows them: labels, the labels of buttons and links, the items of lists, tables and
// trees in view (the picked ones in the selection's colours too) and the marked stretches
// of a text box. A disabled control's text need not read as well.
QStringList faintTextProblems(const QWidget *widget, const QImage &shot, const QWidget *window)
{
    QStringList problems;
    if (!widget->isEnabled() || shot.isNull())
        return problems;
    for (const PaintedText::Shown &shown : PaintedText::textsOf(widget, window)) {
        const double value = PaintedText::contrastIn(shot, shown);
        // A text of marks alone (a dash standing for no value) is seen as a symbol is.
        const bool words = std::any_of(shown.text.cbegin(), shown.text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (value < (words ? kMinimumTextContrast : kMinimumMarkContrast) - kMeasuringSlack)
            problems.append(QStringLiteral("text contrast %1:1 against its background (\"%2\")")
                                .arg(value, 0, 'f', 2).arg(shortText(shown.text)));
    }
    return problems;
}

// The size a font shows at 96 dpi, in pixels.
qreal pixelsAt96Dpi(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

QString smallTextProblem(const QWidget *widget, const QString &text)
{
    const qreal pixels = pixelsAt96Dpi(widget->font());
    if (text.isEmpty() || pixels >= kMinimumTextPixels - 0.05)
        return {};
    return QStringLiteral("text of %1 px, smaller than %2 px (\"%3\")")
        .arg(pixels, 0, 'f', 1).arg(kMinimumTextPixels).arg(shortText(text));
}

// Text a list or table sets smaller than readable in its rows, and row numbers that fade
// into the header they stand on.
QStringList itemViewTextProblems(const QAbstractItemView *view)
{
    QStringList problems;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return problems;
    const auto check = [&](const QVariant &foreground, const QVariant &font, const QString &text, QRgb background,
                           const QString &where) {
        if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush) {
            const double value = textContrast(foreground.value<QBrush>().color(), background);
            if (value < kMinimumTextContrast)
                problems.append(QStringLiteral("%1 text contrast %2:1 against its background (\"%3\")")
                                    .arg(where).arg(value, 0, 'f', 1).arg(shortText(text)));
        }
        if (font.canConvert<QFont>()) {
            const qreal pixels = pixelsAt96Dpi(font.value<QFont>());
            if (pixels < kMinimumTextPixels - 0.05)
                problems.append(QStringLiteral("%1 text of %2 px, smaller than %3 px (\"%4\")")
                                    .arg(where).arg(pixels, 0, 'f', 1).arg(kMinimumTextPixels).arg(shortText(text)));
        }
    };
    const int rows = std::min(model->rowCount(view->rootIndex()), 40);
    const int columns = std::min(model->columnCount(view->rootIndex()), 40);
    for (int row = 0; row < rows && problems.isEmpty(); ++row) {
        for (int column = 0; column < columns && problems.isEmpty(); ++column) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            check({}, index.data(Qt::FontRole), index.data(Qt::DisplayRole).toString(), 0, QStringLiteral("cell"));
        }
    }
    const auto *table = qobject_cast<const QTableView *>(view);
    if (const QHeaderView *header = table ? table->verticalHeader() : nullptr; header && header->isVisible()) {
        const QRgb button = header->palette().color(QPalette::Active, QPalette::Button).rgb();
        for (int row = 0; row < rows && problems.isEmpty(); ++row)
            check(model->headerData(row, Qt::Vertical, Qt::ForegroundRole), model->headerData(row, Qt::Vertical, Qt::FontRole),
                  model->headerData(row, Qt::Vertical).toString(), button, QStringLiteral("row header"));
    }
    return problems;
}

// A busy indicator shown in the same pane as an error: the work it stands for has ended.
QStringList busyBesideErrorProblems(QWidget *window)
{
    QStringList problems;
    const auto spinners = window->findChildren<Spinner *>();
    for (const Spinner *spinner : spinners) {
        if (!spinner->isVisibleTo(window))
            continue;
        const QWidget *pane = areaOf(spinner, window);
        const auto banners = pane->findChildren<ErrorBanner *>();
        const bool bannerShown = std::any_of(banners.begin(), banners.end(),
                                             [window](const ErrorBanner *banner) { return banner->isVisibleTo(window); });
        const auto labels = pane->findChildren<QLabel *>();
        const bool errorShown = std::any_of(labels.begin(), labels.end(), [window](const QLabel *label) {
            return WidgetFacts::showsError(*label) && label->isVisibleTo(window) && !label->text().isEmpty();
        });
        if (bannerShown || errorShown)
            problems.append(QStringLiteral("%1: shows a busy indicator beside an error").arg(widgetName(spinner)));
    }
    return problems;
}

// What a label tells, whole: a shortened one's full text, rich text as read.
QString toldBy(const QLabel *label)
{
    QString text = label->text();
    if (const auto *elided = qobject_cast<const ElidedLabel *>(label))
        text = elided->fullText();
    else if (showsRichText(label)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.simplified();
}

// A text that tells something (a count, a message, a sentence) rather than names a thing:
// three words or more.
bool isMessage(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3;
}

// One message shown in several places of one window at once: the status line, a banner
// and a footer each saying it. A log (Messages, History) is a list, not a label, and
// repeats by design.
QStringList repeatedMessageProblems(QWidget *window)
{
    QList<std::pair<QString, const QLabel *>> told;
    const auto labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->window() != window || !label->isVisibleTo(window))
            continue;
        QString text = toldBy(label);
        if (text.endsWith(QChar(0x2026)))
            text.chop(1);
        // The window's title names what it shows (the connection); its header names it
        // again on purpose.
        if (isMessage(text) && text != window->windowTitle())
            told.append({text, label});
    }
    QStringList problems;
    QSet<qsizetype> counted;
    for (qsizetype i = 0; i < told.size(); ++i) {
        if (counted.contains(i))
            continue;
        QStringList places{widgetName(told[i].second)};
        QString message = told[i].first;
        for (qsizetype j = i + 1; j < told.size(); ++j) {
            const QString &other = told[j].first;
            if (counted.contains(j) || !(other.contains(message) || message.contains(other)))
                continue;
            counted.insert(j);
            places.append(widgetName(told[j].second));
            if (other.size() < message.size())
                message = other;
        }
        if (places.size() > 1)
            problems.append(QStringLiteral("shows \"%1\" %2 times at once (%3)")
                                .arg(shortText(message))
                                .arg(places.size())
                                .arg(places.join(QStringLiteral(", "))));
    }
    return problems;
}

} // namespace

namespace reading {

void lookAt(QWidget *widget, const Look &look, Findings &found)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        found.about(label, markupProblem(label));
        found.about(label, smallTextProblem(label, label->text()));
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && showsItsText(button))
        found.about(button, smallTextProblem(button, button->text()));
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        for (const QString &problem : itemViewTextProblems(view))
            found.about(view, problem);
    }
    for (const QString &problem : faintTextProblems(widget, look.shot, look.window))
        found.about(widget, problem);
}

void lookAtWindow(QWidget *window, Findings &found)
{
    found.add(busyBesideErrorProblems(window));
    found.add(repeatedMessageProblems(window));
}

} // namespace reading

} // namespace marlox::layoutcheck
