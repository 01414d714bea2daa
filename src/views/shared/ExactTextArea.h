#pragma once

#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

class QTextBlock;

namespace marlox {

// A multi-line text area that holds any value exactly and shows a value of any length
// while the window keeps answering (TextAreaBlocks tells how a text document is made to
// hold it). A value is built into a document of its own, a long one beside the window,
// and shown once it is whole; until then the area is read only and shows what it showed
// before. An edit, an undo, a paste or a drop leaves every character it did not touch
// as it was; a line break typed is a line feed; a copy or a drag gives the exact text
// of the selection. Where a long line was cut into blocks, the caret and the delete keys
// step over the cut as over nothing, and a small hooked arrow after the cut line says
// that the line goes on: without it a cut would read as a line break.
class ExactTextArea : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ExactTextArea(QWidget *parent = nullptr);
    ~ExactTextArea() override;

    // Shows `value`. When the area already holds that value, it keeps its caret, scroll
    // and undo steps and only counts as unedited again.
    void setValue(const QString &value);
    bool isLoading() const { return m_build != nullptr; }
    // How much of the value being loaded is built, from 0 to 1.
    double loadedShare() const;
    // The value the area stands for: the value given with every edit made since; while
    // loading, the value given. Reads the whole document when it changed since the last
    // reading.
    QString value() const;
    // The exact text between two positions of the document.
    QString textBetween(int from, int to) const;
    // Reads value() in slices between events and hands it to `done`, on this thread. An
    // edit, a new value or another reading meanwhile stops it: `done` is then never called.
    void readValueInSlices(std::function<void(const QString &)> done);

Q_SIGNALS:
    // More of a long value was built (every few tens of milliseconds).
    void loadProgressed();
    // The value last given to setValue() is shown whole.
    void loaded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How far the building of a long value has come, shared with the thread that builds
    // it; a build whose value is no longer wanted is abandoned.
    struct BuildState {
        explicit BuildState(qsizetype size) : size(size) {}
        const qsizetype size;
        std::atomic<qsizetype> position = 0;
        std::atomic<bool> abandoned = false;
    };
    struct Reading {
        QString text;
        int next = 0;
        std::function<void(const QString &)> done;
    };

    // Builds `value` into a document of its own, unseen by any layout, on the calling
    // thread, whose document it is. `build` follows it and may stop it.
    static QTextDocument *buildDocument(const QString &value, const QString &usual, BuildState *build);
    QCoro::Task<void> buildBeside(QString value, QString usual);
    void readPart();
    // Shows `built`, a document of this thread holding the value given last.
    void adoptBuild(QTextDocument *built, const QString &usual);
    void typeLineBreak();
    // Backspace or Delete next to a cut: deletes the character beyond it.
    bool deleteAcrossCut(bool forward);
    // After a caret step that only crossed a cut, one more step the same way.
    void stepOverCut(int before, bool forward, bool select);
    static bool isCut(const QTextBlock &block);

    QString m_loaded;
    QString m_usualLineEnd = QStringLiteral("\n");
    // The build of a long value under way, if any.
    std::shared_ptr<BuildState> m_build;
    // What the area let the user do before a load made it read only.
    Qt::TextInteractionFlags m_interactionBeforeLoad;
    QTimer m_progress;
    std::optional<Reading> m_reading;
    QTimer m_readingSlices;
    // Changes of the text so far; how many there were when the document showed the value
    // given, unedited; and the value last read with how many changes it has: a second
    // reading of an unchanged document costs nothing.
    quint64 m_edits = 0;
    quint64 m_editsShowingLoaded = 0;
    mutable std::optional<std::pair<quint64, QString>> m_lastRead;
};

} // namespace marlox
