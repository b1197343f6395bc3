// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/cylinder_export.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

#include "app/music_box_player.h"
#include "cylinder/cylinder_outputs.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"
#include "song/atomic_file.h"

namespace qz::gui {

namespace {

// Exports the current song as a music box cylinder. askAndExportCylinder picks the comb (the
// option dialog's choice, else its first comb), proposes a file name beside the song and opens a
// save dialog whose filters come from kTypes, returning at once. When a file is chosen,
// exportCylinder arranges the cylinder, cylinderBytes picks the format from the file's extension,
// the bytes are written with writeFileAtomically and cylinderReport is shown; a runtime error's
// text is shown instead. Each CylinderType pairs a dialog filter with the suffix that filter sets
// as the default.
struct CylinderType {
    const char* filter;
    const char* suffix;
};

// The STL first: every slicer reads it.
constexpr CylinderType kTypes[] = {
    {"STL, the drum to print (*.stl)", "stl"},
    {"3MF, the drum to print (*.3mf)", "3mf"},
    {"OpenSCAD source of the drum (*.scad)", "scad"},
    {"MIDI file, what one turn plays (*.mid)", "mid"},
    {"CSV listing of the notes (*.csv)", "csv"},
};

// The lowercased extension decides, so "Song.SCAD" gets OpenSCAD source; any other extension, or
// none, gets STL.
ByteSink cylinderBytes(const Cylinder& cylinder, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const auto text = [](const std::string& s) { return ByteSink(s.begin(), s.end()); };
    if (suffix == QLatin1String("3mf"))
        return cylinder3mf(cylinder.fit, cylinder.title);
    if (suffix == QLatin1String("scad"))
        return text(cylinderScad(cylinder.fit, cylinder.title));
    if (suffix == QLatin1String("mid"))
        return cylinderMidi(cylinder);
    if (suffix == QLatin1String("csv"))
        return text(cylinderCsv(cylinder.fit));
    return cylinderStl(cylinder.fit);
}

void exportCylinder(QWidget& window, MusicBoxPlayer& player, const TOption& option,
                    const CylinderBox& box, const QString& path) {
    try {
        // Arranged only once a file is chosen, with the arrangement the option dialog holds at
        // that moment.
        const Cylinder cylinder = player.makeCylinder(option.playOptions().arrangement, box);
        writeFileAtomically(path.toStdString(), cylinderBytes(cylinder, path));
        showReport(&window, QFileInfo(path).fileName() + QStringLiteral(" is written.\n\n") +
                                cylinderReport(cylinder));
    } catch (const std::runtime_error& e) {  // StripError, FileWriteError, playing
        showMessage(&window, QString::fromStdString(e.what()));
    }
}

}  // namespace

QString cylinderReport(const Cylinder& cylinder) {
    const CylinderFit& fit = cylinder.fit;
    const PinCounts counts = fit.counts();
    QStringList lines;
    lines << QStringLiteral("Comb %1: %2.")
                 .arg(QString::fromStdString(fit.comb.name),
                      QString::fromStdString(fit.comb.title));
    // A transpose of -3 reads "transposed down by 3 semitones"; std::abs keeps the sign out of the
    // number.
    lines << (fit.transpose == 0
                  ? QStringLiteral("The song is not transposed.")
                  : QStringLiteral("The song is transposed %1 by %2 semitones.")
                        .arg(fit.transpose > 0 ? QStringLiteral("up") : QStringLiteral("down"))
                        .arg(std::abs(fit.transpose)));
    lines << QStringLiteral(
                 "One turn of %1 s holds %2 pins: %3 notes on the comb as they are, %4 "
                 "folded by octaves onto it.")
                 .arg(fit.comb.turn)
                 .arg(counts.pins())
                 .arg(counts.of(PinStatus::OnComb))
                 .arg(counts.of(PinStatus::Folded));
    lines << QStringLiteral(
                 "Left out: %1 the comb has no tooth for, %2 sounding already, %3 too "
                 "soon after a pin on every tooth of their note, %4 after the turn's "
                 "end.")
                 .arg(counts.of(PinStatus::OffComb))
                 .arg(counts.of(PinStatus::Merged))
                 .arg(counts.of(PinStatus::TooClose))
                 .arg(counts.of(PinStatus::Beyond));
    // Skipped when there is no melody, which also avoids dividing by zero; 45 of 60 melody notes
    // pinned reads "75.0 %".
    if (counts.melodyNotes > 0) {
        lines << QStringLiteral("The melody keeps %1 % of its notes.")
                     .arg(QString::number(static_cast<double>(counts.melodyPinned) * 100 /
                                              static_cast<double>(counts.melodyNotes),
                                          'f', 1));
    }
    return lines.join(QLatin1Char('\n'));
}

void askAndExportCylinder(QWidget& window, MusicBoxPlayer& player, const TOption& option) {
    std::optional<CylinderBox> chosen = option.cylinderBox();
    // Without a chosen box the first comb is used with default box settings; with no combs at all,
    // nothing happens.
    if (!chosen && !option.combs().empty())
        chosen = CylinderBox{option.combs().front(), {}};
    if (!chosen)
        return;
    const QFileInfo song(QString::fromStdString(player.Song().path));
    // A song "Waltz.mid" with comb "C18" proposes "Waltz (C18 cylinder).stl" in the song's folder.
    const QString proposed = song.dir().filePath(
        QStringLiteral("%1 (%2 cylinder).stl")
            .arg(song.completeBaseName(), QString::fromStdString(chosen->comb.name)));
    QStringList filters;
    for (const CylinderType& type : kTypes) filters << QString::fromLatin1(type.filter);
    auto* dialog = new QFileDialog(&window, QStringLiteral("Export Cylinder"), proposed,
                                   filters.join(QStringLiteral(";;")));
    // The dialog deletes itself when closed, and open() does not block, so the export runs in the
    // fileSelected handler below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("stl"));
    // The type chosen gives a name typed without an extension its own.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, filters](const QString& filter) {
                         // The filter's index in `filters` is also its index in kTypes, since
                         // `filters` was built from kTypes in order.
                         const auto at = filters.indexOf(filter);
                         if (at >= 0)
                             dialog->setDefaultSuffix(QString::fromLatin1(kTypes[at].suffix));
                     });
    QObject::connect(dialog, &QFileDialog::fileSelected, &window,
                     [&window, &player, &option, box = *chosen](const QString& file) {
                         exportCylinder(window, player, option, box, file);
                     });
    dialog->open();
}

}  // namespace qz::gui
