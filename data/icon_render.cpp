// Draws an SVG icon as square PNGs: icon_render SVG OUT_DIR FILE_NAME SIZE...
// writes OUT_DIR/<size>/FILE_NAME for every size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

// The exit code tells the caller what went wrong: 2 for bad arguments, 1 for an unreadable SVG or
// a failed write, 0 when every size was written.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    // The program's own name is the first argument, so one size makes five: icon_render a.svg out
    // b.png 16.
    if (args.size() < 5) {
        err << "usage: icon_render SVG OUT_DIR FILE_NAME SIZE...\n";
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        err << "not a readable SVG: " << args[1] << '\n';
        return 1;
    }
    for (const QString &sizeText : args.mid(4)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        // Sizes are handled in order, so a bad one ends the run with the PNGs before it already
        // written.
        if (!ok || size <= 0) {
            err << "not a size: " << sizeText << '\n';
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show through wherever the icon
        // draws nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // The painter must let go of the image before it is saved.
        painter.end();
        // The folder takes the size as typed, so "016" draws 16 pixels but goes to a folder named
        // 016.
        const QString folder = args[2] + QLatin1Char('/') + sizeText;
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + args[3], "PNG")) {
            err << "cannot write " << folder << '/' << args[3] << '\n';
            return 1;
        }
    }
    return 0;
}
