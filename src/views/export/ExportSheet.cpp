/*
 * Shows one export from choice to outcome, as a thin dialog around an ExportRun that does the
 * work. The constructor builds the widgets up front, apart from the finished message, and update()
 * shows, hides or enables them from what the run reports. An export goes from start() through the
 * file panel to exportTo(); from then on the run's signals bring the sheet back to update(). The
 * sheet keeps no progress of its own: running, done, error and row count are read from the run
 * each time.
 */
#include "views/export/ExportSheet.h"

#include "model/CountedNoun.h"
#include "session/ExportRun.h"
#include "views/shared/FilePanel.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace marlox {

ExportSheet::ExportSheet(TabModel *tab, Exporters::Format format, std::optional<QueryResult> result, QWidget *parent)
    : QDialog(parent), m_run(new ExportRun(tab, format, std::move(result), this))
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(m_run->title());
    QVBoxLayout *stack = SheetParts::setUp(*this, 460, 12);

    auto *title = new QLabel(m_run->title(), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Fonts::headline());
    stack->addWidget(title);

    if (!m_run->exportsResult()) {
        auto *note = new QLabel(tr("Exports every row matching the current filters and sort order, 5,000 rows at a time."), this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        note->setFont(Fonts::callout());
        SheetParts::makeSecondary(*note);
        stack->addWidget(note);
    }

    // Other formats get no check box, so update() has to test m_header before using it. The box
    // takes the run's value before it is connected, so setting it up does not write back to the
    // run.
    if (format == Exporters::Format::csv || format == Exporters::Format::tsv) {
        m_header = new QCheckBox(tr("Include header row"), this);
        m_header->setObjectName(QStringLiteral("header"));
        m_header->setChecked(m_run->header());
        connect(m_header, &QCheckBox::toggled, m_run, &ExportRun::setHeader);
        stack->addWidget(m_header);
    }

    m_progress = new QWidget(this);
    auto *progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(new Spinner(Spinner::Size::small, m_progress));
    m_progressText = new QLabel(m_progress);
    m_progressText->setObjectName(QStringLiteral("progress"));
    progressRow->addWidget(m_progressText, 1);
    stack->addWidget(m_progress);

    m_doneRow = new QWidget(this);
    m_doneRow->setObjectName(QStringLiteral("doneRow"));
    auto *doneLayout = new QHBoxLayout(m_doneRow);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    auto *showInFolder = new QPushButton(tr("Show in Folder"), m_doneRow);
    showInFolder->setObjectName(QStringLiteral("showInFolder"));
    showInFolder->setAutoDefault(false);
    doneLayout->addStretch(1);
    doneLayout->addWidget(showInFolder);
    connect(showInFolder, &QPushButton::clicked, this, [this] {
        // done() holds the exported file's path; its folder is what opens, so /tmp/rows.csv opens
        // /tmp.
        if (m_run->done())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(*m_run->done()).absolutePath()));
    });
    stack->addWidget(m_doneRow);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, SystemColors::readableOn(SystemColors::red(), palette.color(QPalette::Window)));
    m_error->setPalette(palette);
    stack->addWidget(m_error);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_export = new QPushButton(tr("Export…"), this);
    m_export->setObjectName(QStringLiteral("export"));
    SheetParts::makeProminent(*m_export);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    stack->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ExportSheet::reject);
    connect(m_export, &QPushButton::clicked, this, &ExportSheet::start);
    // The signals share one type, so they fit in one list and one slot; update() re-reads the
    // whole state, so it does not matter which one fired or in what order.
    for (auto signal : {&ExportRun::runningChanged, &ExportRun::exportedRowsChanged, &ExportRun::doneChanged,
                        &ExportRun::errorChanged})
        connect(m_run, signal, this, &ExportSheet::update);
    update();
}

// Hides QWidget::update(), so a bare update() in this class refreshes the state instead of asking
// for a repaint.
void ExportSheet::update()
{
    const QString count = counted(m_run->exportedRows(), QStringLiteral("row"), QStringLiteral("rows"));
    m_progress->setVisible(m_run->running());
    m_progressText->setText(count + u'…');

    const bool done = m_run->done().has_value();
    // Built once, when the result first appears: later calls would otherwise insert another label.
    // Index 0 puts it before the stretch, which keeps the folder button at the right.
    if (done && !m_done) {
        m_done = SheetParts::symbolLabel(QStringLiteral("checkmark.circle.fill"),
                                         tr("Exported ") + count + tr(" to ") + QFileInfo(*m_run->done()).fileName(),
                                         Fonts::ui(), SystemColors::green(), m_doneRow);
        m_done->setObjectName(QStringLiteral("done"));
        static_cast<QHBoxLayout *>(m_doneRow->layout())->insertWidget(0, m_done);
    }
    m_doneRow->setVisible(done);

    m_error->setVisible(m_run->error().has_value());
    m_error->setText(m_run->error().value_or(QString()));

    m_cancel->setText(done ? tr("Close") : tr("Cancel"));
    // Export goes away once the run is done, but after a run that stopped without a result it is
    // there and enabled again, for another try.
    m_export->setVisible(!done);
    m_export->setEnabled(!m_run->running());
    // The run reads the choice with every page it writes.
    if (m_header)
        m_header->setEnabled(!m_run->running());
}

// open() returns at once, so the path arrives later through fileSelected. Each click makes a new
// panel, which deletes itself on closing.
void ExportSheet::start()
{
    QFileDialog *panel = createFilePanel(this, m_run->title(), QString());
    panel->setObjectName(QStringLiteral("exportPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(m_run->defaultFileName());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            exportTo(path);
    });
    // The window manager may hand the keyboard to the main window when the panel goes;
    // the sheet it came from takes it back.
    connect(panel, &QDialog::finished, this, [this] {
        // A sheet that is already hidden is left alone.
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
    panel->open();
}

void ExportSheet::exportTo(const QString &path)
{
    // The returned value is not read here; progress and outcome come back through the run's
    // signals.
    [[maybe_unused]] auto exporting = m_run->exportTo(path);
}

// Escape and closing the window reach this as well as the button, since QDialog turns both into
// reject(). The run is cancelled first, so that it does not carry on behind a hidden sheet.
void ExportSheet::reject()
{
    m_run->cancel();
    QDialog::reject();
}

} // namespace marlox
