#include "views/results/CategoryAxisNames.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace marlox::CategoryAxisNames {

namespace {

constexpr qsizetype kMostLabels = 12;
// A shortened name keeps about this many letters, its start and its end.
constexpr double kReadableLetters = 12;

Layout shown(QCategoryAxis &axis)
{
    Layout layout{int(axis.labelsAngle()), {}};
    for (const QString &label : axis.categoriesLabels())
        layout.labels.append({label, axis.endValue(label)});
    return layout;
}

void show(QCategoryAxis &axis, const Layout &layout)
{
    for (const QString &label : axis.categoriesLabels())
        axis.remove(label);
    for (const Label &label : layout.labels)
        axis.append(label.text, label.at);
    axis.setLabelsAngle(layout.angle);
}

} // namespace

Layout fit(const QStringList &names, double plotWidth, const QFontMetricsF &metrics, qsizetype spread)
{
    Layout layout;
    const qsizetype count = names.size();
    if (count == 0 || plotWidth <= 0)
        return layout;
    const double slot = plotWidth / double(count);
    const double gap = metrics.averageCharWidth();
    double widest = 0;
    for (const QString &name : names)
        widest = std::max(widest, metrics.horizontalAdvance(name));

    const qsizetype firstStep = std::max<qsizetype>(1, (count + kMostLabels - 1) / kMostLabels);
    if (widest + gap <= slot && spread <= 1) {
        for (qsizetype at = 0; at < count; at += firstStep)
            layout.labels.append({names.at(at), double(at)});
        return layout;
    }
    // Too long for their slots, fewer names show, each given the room of the slots it
    // stands for and shortened in its middle to it. The chart measures a name's room from
    // the name before it, and the first one's from the axis's start half a slot before
    // the first slot: the names stand under the last slot of each group.
    const double readable = std::min(widest, metrics.horizontalAdvance(QStringLiteral("n")) * kReadableLetters);
    const qsizetype step = std::min(
        count, std::max(firstStep, qsizetype(std::ceil((readable + gap) / slot + 0.5))) * std::max<qsizetype>(1, spread));
    const double room = (double(step) - 0.5) * slot - gap;
    QSet<QString> taken; // the axis keeps one slot per text
    for (qsizetype at = step - 1; at < count; at += step) {
        const QString text = metrics.elidedText(names.at(at), Qt::ElideMiddle, room);
        if (!taken.contains(text)) {
            taken.insert(text);
            layout.labels.append({text, double(at)});
        }
    }
    return layout;
}

void follow(QChart &chart, QCategoryAxis &axis, const QStringList &names)
{
    struct State {
        qsizetype spread = 1;
        QSizeF sizedFor;
    };
    const auto state = std::make_shared<State>();
    QChart *on = &chart;
    QCategoryAxis *x = &axis;
    const auto apply = [on, x, names, state] {
        if (on->plotArea().width() <= 0)
            return;
        if (on->size() != state->sizedFor) {
            state->sizedFor = on->size();
            state->spread = 1;
        }
        const Layout wanted = fit(names, on->plotArea().width(), QFontMetricsF(x->labelsFont()), state->spread);
        if (wanted != shown(*x))
            show(*x, wanted);
    };
    // The chart tells what it cut only once it has laid the names out: still cut, they
    // are spread further apart.
    const auto spreadIfCut = [x, names, state, apply] {
        if (!x->labelsTruncated() || state->spread >= names.size())
            return;
        ++state->spread;
        apply();
    };
    QObject::connect(on, &QChart::plotAreaChanged, x, [x, apply, spreadIfCut] {
        apply();
        QMetaObject::invokeMethod(x, spreadIfCut, Qt::QueuedConnection);
    });
    QObject::connect(x, &QAbstractAxis::labelsTruncatedChanged, x, spreadIfCut, Qt::QueuedConnection);
}

} // namespace marlox::CategoryAxisNames
