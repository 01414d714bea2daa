#pragma once

#include <QWidget>

namespace marlox {

class SQLEditor;

// The numbers of the editor's lines in its left margin: each logical line (a block of
// the document) numbered beside its first visual line, the empty last line included.
class LineNumberRuler : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 42;

    explicit LineNumberRuler(SQLEditor *editor);

    QSize sizeHint() const override { return {kThickness, 0}; }
    // The label font for an editor font of `editorPoints` design points.
    static QFont labelFont(qreal editorPoints);

    // The numbers drawn at the last paint, top to bottom, for tests.
    const QList<int> &drawnNumbers() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SQLEditor *m_editor;
    QList<int> m_drawn;
};

} // namespace marlox
