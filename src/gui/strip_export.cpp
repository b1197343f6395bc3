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
#include "strip/strip_layout.h"
#include "strip/strip_outputs.h"

namespace qz::gui {

namespace {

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
};

/// US Letter where the user's locale measures in inches; A4 elsewhere.
Paper localPaper() {
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? Paper::Letter
                                                                              : Paper::A4;
}

ByteSink stripBytes(const PaperStrip& strip, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return stripSvg(strip);
    if (suffix == QLatin1String("mid"))
        return stripMidi(strip);
    if (suffix == QLatin1String("csv")) {
        const std::string csv = stripCsv(strip.fit);
        return {csv.begin(), csv.end()};
    }
    return stripPdf(strip, localPaper());
}

QString notes(std::int64_t count) {
    return count == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(count);
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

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

QString stripReport(const PaperStrip& strip) {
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
    if (counts.melodyNotes > 0) {
        lines << QStringLiteral("The melody keeps %1 % of its notes.")
                     .arg(oneDecimal(static_cast<double>(counts.melodyPlaced) * 100 /
                                     static_cast<double>(counts.melodyNotes)));
    }
    lines << QStringLiteral("The strip is %1 mm long, at %2 mm a beat.")
                 .arg(oneDecimal(fit.length()), oneDecimal(fit.mmPerBeat));
    if (const std::optional<double> rpm = fit.crankRpm(strip.baseTempo)) {
        lines << QStringLiteral("To play it at the song's tempo, turn the crank %1 times a minute.")
                     .arg(oneDecimal(*rpm));
    }
    return lines.join(QLatin1Char('\n'));
}

bool exportStrip(QWidget& window, MusicBoxPlayer& player, const ArrangementOptions& options,
                 const PaperStripBox& box, const QString& path) {
    try {
        const PaperStrip strip = player.makePaperStrip(options, box);
        writeFileAtomically(path.toStdString(), stripBytes(strip, path));
        showReport(&window, QFileInfo(path).fileName() + QStringLiteral(" is written.\n\n") +
                                stripReport(strip));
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
    const QString proposed = song.dir().filePath(
        QStringLiteral("%1 (%2 strip).pdf")
            .arg(song.completeBaseName(), QString::fromStdString(box.mechanism.name)));
    QStringList filters;
    for (const StripType& type : kTypes) filters << QString::fromLatin1(type.filter);
    auto* dialog = new QFileDialog(&window, QStringLiteral("Export Strip"), proposed,
                                   filters.join(QStringLiteral(";;")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    // The type chosen gives a name typed without an extension its own.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, filters](const QString& filter) {
                         const auto at = filters.indexOf(filter);
                         if (at >= 0)
                             dialog->setDefaultSuffix(QString::fromLatin1(kTypes[at].suffix));
                     });
    QObject::connect(dialog, &QFileDialog::fileSelected, &window,
                     [&window, &player, &option, box](const QString& file) {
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
                         const auto at = titles.indexOf(title);
                         if (at < 0)
                             return;
                         const Mechanism& m = option.mechanisms()[static_cast<std::size_t>(at)];
                         askWhereAndExport(window, player, option, PaperStripBox{m, {}});
                     });
    ask->open();
}

}  // namespace qz::gui
