// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/strip_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>

#include <cmath>
#include <stdexcept>

#include "app/music_box_player.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "song/atomic_file.h"
#include "strip/strip_cutter.h"
#include "strip/strip_layout.h"
#include "strip/strip_outputs.h"

namespace qz::gui {

namespace {

// One choice in the save dialog: its filter text, and the suffix given to a name typed without
// one.
struct StripType {
    const char* filter;
    const char* suffix;
};

// The PDF first: it is what a user prints.
constexpr StripType kTypes[] = {
    {"PDF, pages to print (*.pdf)", "pdf"},
    {"SVG, the whole strip (*.svg)", "svg"},
    {"MIDI file, what the strip plays (*.mid)", "mid"},
    {"CSV listing of the notes (*.csv)", "csv"},
    {"DXF for a laser cutter or a cutting plotter (*.dxf)", "dxf"},
    {"SVG for a laser cutter, cuts in red (*-cut.svg)", "svg"},
};
/// The filter of the cutter's SVG, whose files end in "-cut.svg".
constexpr std::size_t kCutSvg = 5;

/// US Letter where the user's locale measures in inches; A4 elsewhere.
Paper localPaper() {
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? Paper::Letter
                                                                              : Paper::A4;
}

/// Whether `path` names a file that is printed: any name but an SVG, MIDI or CSV one.
bool printsPages(const QString& path) {
    // A name with no suffix, or with any other suffix such as dxf, counts as printed and gets a
    // print layout.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix != QLatin1String("svg") && suffix != QLatin1String("mid") &&
           suffix != QLatin1String("csv");
}

// The kind of output is chosen by the name alone. Every name printsPages rejects (svg, mid, csv)
// returns before the PDF line, so the PDF line is reached only with a layout in print.
ByteSink stripBytes(const PaperStrip& strip, const QString& path, const PrintLayout* print) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // This is tested before the plain "svg" case, because a "-cut.svg" name also has the suffix
    // svg.
    if (path.endsWith(QLatin1String("-cut.svg"), Qt::CaseInsensitive))
        return stripCutterSvg(cutterDrawing(strip, localPaper(), {}));
    if (suffix == QLatin1String("dxf"))
        return stripCutterDxf(cutterDrawing(strip, localPaper(), {}));
    if (suffix == QLatin1String("svg"))
        return stripSvg(strip);
    if (suffix == QLatin1String("mid"))
        return stripMidi(strip);
    if (suffix == QLatin1String("csv")) {
        // The CSV text is copied byte by byte into the sink.
        const std::string csv = stripCsv(strip.fit);
        return {csv.begin(), csv.end()};
    }
    return stripPdf(strip, *print);
}

/// Which pages to print, and how, so that the holes come out where the box reads them.
QString printingAdvice(const PrintLayout& print) {
    // For example, 3 pages gives "pages 1 to 3", while a single page is named "its one page".
    const QString pages = print.pages == 1 ? QStringLiteral("its one page")
                                           : QStringLiteral("pages 1 to %1").arg(print.pages);
    const auto pieces = static_cast<qsizetype>(print.pieces.size());
    const QString joining =
        pieces == 1 ? QStringLiteral("The strip is one piece: cut it out along its outline.")
                    : QStringLiteral(
                          "The strip is in %1 pieces: cut them out along their outlines and "
                          "tape each to the next from the back where the marks show, every feed "
                          "arrow pointing the same way.")
                          .arg(pieces);
    return QStringLiteral(
               "To print: %1 on %2 paper, landscape, at 100 % (actual size, not fitted to the "
               "page); the scale bar at the foot of each page then measures 100 mm. ")
               .arg(pages, QString::fromLatin1(paperName(print.paper))) +
           joining;
}

QString notes(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

// For example, -2 gives "transposed down by 2 semitones", and 1 gives "up by 1 semitone".
QString transposition(int semitones) {
    if (semitones == 0)
        return QStringLiteral("The song is not transposed.");
    const int size = std::abs(semitones);
    return QStringLiteral("The song is transposed %1 by %2 semitone%3.")
        .arg(semitones > 0 ? QStringLiteral("up") : QStringLiteral("down"))
        .arg(size)
        .arg(size == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// The report is a set of sentences joined by newlines. Without a print layout, the printing advice
// is left out and the warnings are built without one.
QString stripReport(const PaperStrip& strip, const PrintLayout* print) {
    const StripFit& fit = strip.fit;
    const FitCounts counts = fit.counts();
    QStringList lines;
    lines << QStringLiteral("Box %1: %2.")
                 .arg(QString::fromStdString(fit.mechanism.name),
                      QString::fromStdString(fit.mechanism.title));
    lines << transposition(fit.transpose);
    lines << QStringLiteral(
                 "Of %1, %2 punched: %3 on the comb as they are, %4 folded by octaves "
                 "onto the comb, %5 moved to another line of the same note.")
                 .arg(notes(counts.notes))
                 .arg(counts.holes())
                 .arg(counts.of(NoteStatus::OnComb))
                 .arg(counts.of(NoteStatus::Folded))
                 .arg(counts.of(NoteStatus::Moved));
    // Dropped notes are those that got no hole. For example, 120 notes with 112 holes gives "8
    // notes dropped".
    const std::int64_t dropped = counts.notes - counts.holes();
    if (dropped == 0) {
        lines << QStringLiteral("No note is dropped.");
    } else {
        lines << QStringLiteral(
                     "%1 dropped: %2 the comb has no tooth for, %3 sounding already "
                     "with a hole at the same place, %4 too close to the hole before "
                     "on every line that could play them.")
                     .arg(notes(dropped))
                     .arg(counts.of(NoteStatus::OffComb))
                     .arg(counts.of(NoteStatus::Merged))
                     .arg(counts.of(NoteStatus::TooClose));
    }
    // This guard keeps the percentage from dividing by zero. For example, 45 of 50 melody notes
    // placed reads "90.0 %".
    if (counts.melodyNotes > 0) {
        lines << QStringLiteral("The melody keeps %1 % of its notes.")
                     .arg(oneDecimal(static_cast<double>(counts.melodyPlaced) * 100 /
                                     static_cast<double>(counts.melodyNotes)));
        if (counts.melodyMoved > 0) {
            lines << QStringLiteral(
                         "%1 of the melody sound in another octave than the song has them "
                         "(ringed on the strip).")
                         .arg(notes(counts.melodyMoved));
        }
    }
    lines << QStringLiteral("The strip is %1 mm long, at %2 mm a beat.")
                 .arg(oneDecimal(fit.length()), oneDecimal(fit.mmPerBeat));
    // When crankRpm gives no value, the crank sentence is left out.
    if (const std::optional<double> rpm = fit.crankRpm(strip.baseTempo)) {
        lines << QStringLiteral("To play it at the song's tempo, turn the crank %1 times a minute.")
                     .arg(oneDecimal(*rpm));
    }
    for (const std::string& warning : stripWarnings(strip, print, false)) {
        QString sentence = QString::fromStdString(warning);
        // Each warning becomes a sentence: its first letter is raised to a capital, "Mind: " goes
        // in front and a full stop goes at the end.
        sentence[0] = sentence[0].toUpper();
        lines << QStringLiteral("Mind: ") + sentence + QLatin1Char('.');
    }
    if (print != nullptr)
        lines << printingAdvice(*print);
    return lines.join(QLatin1Char('\n'));
}

bool exportStrip(QWidget& window, MusicBoxPlayer& player, const ArrangementOptions& options,
                 const PaperStripBox& box, const QString& path) {
    try {
        // Every step of the export runs inside one try block, so a failure in building, laying out
        // or writing ends in a message and a false return.
        const PaperStrip strip = player.makePaperStrip(options, box);
        // The pieces are cut once, for the pages and for what the report tells of them.
        std::optional<PrintLayout> print;
        // The layout is made once and serves both the PDF's bytes and the report's piece and page
        // counts.
        if (printsPages(path))
            print = layoutForPrinting(strip.fit, HolesAlong(strip.fit), localPaper());
        const PrintLayout* printed = print ? &*print : nullptr;
        // All the bytes are built before writeFileAtomically is called, so a failure while
        // building them leaves the target untouched.
        writeFileAtomically(path.toStdString(), stripBytes(strip, path, printed));
        showReport(&window, QFileInfo(path).fileName() + QStringLiteral(" is written.\n\n") +
                                stripReport(strip, printed));
        return true;
    } catch (const std::runtime_error& e) {  // StripError, FileWriteError, playing
        showMessage(&window, QString::fromStdString(e.what()));
        return false;
    }
}

namespace {

void askWhereAndExport(QWidget& window, MusicBoxPlayer& player, const TOption& option,
                       const PaperStripBox& box) {
    const QFileInfo song(QString::fromStdString(player.Song().path));
    // The proposal sits in the song's folder. For example, "/music/waltz.mid" with a mechanism
    // named "15" gives "/music/waltz (15 strip).pdf".
    const QString proposed = song.dir().filePath(
        QStringLiteral("%1 (%2 strip).pdf")
            .arg(song.completeBaseName(), QString::fromStdString(box.mechanism.name)));
    QStringList filters;
    for (const StripType& type : kTypes) filters << QString::fromLatin1(type.filter);
    auto* dialog = new QFileDialog(&window, QStringLiteral("Export Strip"), proposed,
                                   filters.join(QStringLiteral(";;")));
    // The dialog is opened window-modal with open(), and it deletes itself once closed, so nothing
    // else frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // The type chosen gives a name typed without an extension its own.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, filters](const QString& filter) {
                         // The filters were built in the same order as kTypes, so the filter's
                         // index picks its suffix.
                         const auto at = filters.indexOf(filter);
                         if (at >= 0)
                             dialog->setDefaultSuffix(QString::fromLatin1(kTypes[at].suffix));
                     });
    QObject::connect(
        dialog, &QFileDialog::fileSelected, &window,
        [&window, &player, &option, box, dialog, filters](QString file) {
            // The cutter's SVG is told from the whole strip's by its name.
            const bool cut =
                dialog->selectedNameFilter() == filters[static_cast<qsizetype>(kCutSvg)];
            // Under the cutter's filter, "tune.svg" becomes "tune-cut.svg", and "tune" becomes
            // "tune-cut.svg" as well.
            if (cut && !file.endsWith(QLatin1String("-cut.svg"), Qt::CaseInsensitive)) {
                if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
                    file.chop(4);
                file += QStringLiteral("-cut.svg");
            }
            // The arrangement is read when the file is chosen, so changes made while the dialog
            // was open are used.
            exportStrip(window, player, option.playOptions().arrangement, box, file);
        });
    dialog->open();
}

}  // namespace

void askAndExportStrip(QWidget& window, MusicBoxPlayer& player, const TOption& option) {
    if (const std::optional<PaperStripBox> chosen = option.paperStripBox()) {
        askWhereAndExport(window, player, option, *chosen);
        return;
    }
    // The cylinder has no strip: the user picks a mechanism for this export, the first (the
    // common 15-note kit) proposed; the box goes on playing its cylinder.
    const std::vector<Mechanism>& mechanisms = option.mechanisms();
    // With no mechanisms, the export ends without a message.
    if (mechanisms.empty())
        return;
    QStringList titles;
    for (const Mechanism& m : mechanisms) titles << QString::fromStdString(m.title);
    auto* ask = new QInputDialog(&window);
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setWindowTitle(QStringLiteral("Export Strip"));
    ask->setLabelText(QStringLiteral("The box plays a cylinder. Make the strip for:"));
    ask->setComboBoxItems(titles);
    ask->setComboBoxEditable(false);
    QObject::connect(ask, &QInputDialog::textValueSelected, &window,
                     [&window, &player, &option, titles](const QString& title) {
                         // The chosen title is mapped back to its index; with duplicate titles,
                         // indexOf finds the first.
                         const auto at = titles.indexOf(title);
                         if (at < 0)
                             return;
                         // The list is read again here, and the index assumes it still has the
                         // order it had when the dialog opened.
                         const Mechanism& m = option.mechanisms()[static_cast<std::size_t>(at)];
                         // The chosen mechanism is paired with the box's remaining fields left
                         // default, for this one export only.
                         askWhereAndExport(window, player, option, PaperStripBox{m, {}});
                     });
    ask->open();
}

}  // namespace qz::gui
