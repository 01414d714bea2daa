#pragma once

#include <QWidget>

namespace marlox {

class SQLEditor;

// The numbers of the editor's lines in its left margin: each logical line (a block of
// the document) numbered beside its first visual line, the empty last line included.
// A wrapped line whose start is scrolled above the view keeps its number at the top.
class LineNumberRuler : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 42;

    explicit LineNumberRuler(SQLEditor *editor);

    QSize sizeHint() const override { return {kThickness, 0}; }
    // The label font for an editor font of `editorPoints` design points.
    static QFont labelFont(qreal editorPoints);

    struct DrawnLabel {
        int number;
        QRect area; // in the ruler's coordinates
    };
    // The labels drawn at the last paint, top to bottom, for tests.
    const QList<DrawnLabel> &drawnLabels() const { return m_drawn; }
    QList<int> drawnNumbers() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SQLEditor *m_editor;
    QList<DrawnLabel> m_drawn;
};

} // namespace marlox
