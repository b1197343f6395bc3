// SPDX-License-Identifier: GPL-3.0-or-later
// boxes and strip: the paper-strip music boxes and the strips a song makes for them.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>

#include "arrange/arrangement.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/file_errors.h"
#include "cli/output.h"
#include "cli/strip_options.h"
#include "song/smf_reader.h"
#include "strip/strip_cutter.h"
#include "strip/strip_layout.h"
#include "strip/strip_outputs.h"

namespace qz::cli {

namespace {

enum class StripFormat { Csv, Svg, Pdf, Midi, Dxf, CutSvg };

/// What -o asks for: its extension picks the format; standard output gets the CSV listing.
StripFormat formatFor(const std::string& target) {
    if (target == "-")
        return StripFormat::Csv;
    // The last '.' or '/' is sought, so a dot in a folder name gives no extension: "out.d/strip"
    // fails, while "Strip.SVG" lowers to ".svg". Only ASCII capitals are lowered.
    const std::size_t dot = target.find_last_of("./");
    std::string extension =
        dot != std::string::npos && target[dot] == '.' ? target.substr(dot) : "";
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    std::string name = target;
    for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // Tested before the extension, since "tune-cut.svg" also ends in .svg and would otherwise be
    // taken as a plain SVG strip.
    if (name.ends_with("-cut.svg"))
        return StripFormat::CutSvg;
    if (extension == ".dxf")
        return StripFormat::Dxf;
    if (extension == ".csv")
        return StripFormat::Csv;
    if (extension == ".svg")
        return StripFormat::Svg;
    if (extension == ".pdf")
        return StripFormat::Pdf;
    if (extension == ".mid")
        return StripFormat::Midi;
    throw UsageError{
        "-o: OUT must end in .csv, .svg, -cut.svg, .dxf, .pdf or .mid, or be - for the CSV "
        "listing"};
}

Paper paperOption(const Args& args) {
    // Without --paper the paper is A4.
    const std::string name = args.value("--paper").value_or("A4");
    const std::optional<Paper> paper = paperNamed(name);
    if (!paper)
        throw UsageError{"--paper: expected A4, A3 or Letter"};
    return *paper;
}

CutterBed bedOption(const Args& args) {
    const auto text = args.value("--bed");
    // Without --bed the bed is a default CutterBed.
    if (!text)
        return {};
    const std::optional<CutterBed> bed = cutterBedNamed(*text);
    if (!bed)
        throw UsageError{"--bed: expected WxH in millimetres, such as 300x200 (20 to 10000 each)"};
    return *bed;
}

ByteSink encoded(const PaperStrip& strip, StripFormat format, const PrintLayout* print, Paper paper,
                 CutterBed bed) {
    // Only the PDF reads the print layout, which the caller makes just for that format; the two
    // cutter formats share one cutterDrawing built from paper and bed.
    switch (format) {
        case StripFormat::Dxf:
            return stripCutterDxf(cutterDrawing(strip, paper, bed));
        case StripFormat::CutSvg:
            return stripCutterSvg(cutterDrawing(strip, paper, bed));
        case StripFormat::Svg:
            return stripSvg(strip);
        case StripFormat::Pdf:
            return stripPdf(strip, *print);
        case StripFormat::Midi:
            return stripMidi(strip);
        case StripFormat::Csv:
            // CSV leaves the switch and is encoded below as the bytes of stripCsv's text.
            break;
    }
    const std::string csv = stripCsv(strip.fit);
    return {csv.begin(), csv.end()};
}

std::string oneDecimal(double v) {
    char text[64];
    // %.1f rounds to one decimal: 12.345 gives "12.3".
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

void printReport(const PaperStrip& strip, const PrintLayout* print, int speedPercent,
                 std::ostream& out) {
    const StripFit& fit = strip.fit;
    const FitCounts counts = fit.counts();
    char transpose[16];
    // %+d always writes the sign: 3 gives "+3", 0 gives "+0".
    std::snprintf(transpose, sizeof transpose, "%+d", fit.transpose);
    // The crank rate is computed at the tempo after --speed; when crankRpm gives none the report
    // prints -.
    const std::optional<double> rpm = fit.crankRpm(tempoAtSpeed(strip.baseTempo, speedPercent));
    out << "box " << fit.mechanism.name << '\n'
        << "transpose " << transpose << '\n'
        << "mm-per-beat " << oneDecimal(fit.mmPerBeat) << '\n'
        << "crank " << (rpm ? oneDecimal(*rpm) : "-") << " rpm\n"
        << "notes " << counts.notes << '\n';
    for (const NoteStatus s : {NoteStatus::OnComb, NoteStatus::Folded, NoteStatus::Moved,
                               NoteStatus::OffComb, NoteStatus::Merged, NoteStatus::TooClose})
        out << statusName(s) << ' ' << counts.of(s) << '\n';
    // melody-kept is placed over all melody notes as a percentage: 45 of 60 gives 75.0%; with no
    // melody notes it is -.
    out << "holes " << counts.holes() << '\n'
        << "melody-kept "
        << (counts.melodyNotes > 0 ? oneDecimal(static_cast<double>(counts.melodyPlaced) * 100 /
                                                static_cast<double>(counts.melodyNotes))
                                   : "-")
        << "%\n"
        << "melody-moved " << counts.melodyMoved << '\n'
        << "length " << oneDecimal(fit.length()) << " mm\n";
    // Pages and pieces are reported only when a print layout was made, that is for a PDF target.
    if (print != nullptr)
        out << "pages " << print->pages << '\n' << "pieces " << print->pieces.size() << '\n';
}

/// The command ends the program: what the drawing libraries keep goes with it, so that a leak
/// checker sees none of it.
struct DrawingCachesRelease {
    DrawingCachesRelease() = default;
    // Not copyable, so the caches are released once, when the one instance leaves scope.
    DrawingCachesRelease(const DrawingCachesRelease&) = delete;
    DrawingCachesRelease& operator=(const DrawingCachesRelease&) = delete;
    ~DrawingCachesRelease() { releaseDrawingCaches(); }
};

}  // namespace

FitOptions fitOptions(const Args& args) {
    FitOptions fit;
    if (const auto t = args.value("--transpose"); t && *t != "auto") {
        // The report writes an upward shift with its sign, so one may be given with it too.
        const std::string shift = t->starts_with("+") ? t->substr(1) : *t;
        fit.transpose =
            parseInteger(shift, -kLargestTransposition, kLargestTransposition, "--transpose");
    }
    if (const auto m = args.value("--mm-per-beat"); m && *m != "auto") {
        double v = 0;
        // The text must parse whole: "12mm" fails, and NaN fails the negated range test.
        const auto [end, error] = std::from_chars(m->data(), m->data() + m->size(), v);
        if (m->empty() || error != std::errc() || end != m->data() + m->size() ||
            !(v >= kFewestMmPerBeat && v <= kMostMmPerBeat))
            throw UsageError{"--mm-per-beat: expected auto or a number from 4 to 40"};
        fit.mmPerBeat = v;
    }
    return fit;
}

std::optional<PaperStripBox> paperStripOption(const Args& args) {
    const auto name = args.value("--box");
    if (!name) {
        // Without a box, --transpose is the music box's own (addPerformanceOptions).
        if (args.value("--mm-per-beat"))
            throw UsageError{"--mm-per-beat needs --box"};
        return std::nullopt;
    }
    return PaperStripBox{findMechanism(*name, userBoxFolder()), fitOptions(args)};
}

int boxesCommand(const Args& args, std::ostream& out) {
    if (!args.positionals().empty())
        throw UsageError{"boxes takes no arguments"};
    const MechanismList list = listMechanisms(userBoxFolder());
    for (const Mechanism& m : list.mechanisms) {
        // Each line gives the name, the line count, the first and last key, the title, and (yours)
        // when a user profile takes the place of a built-in.
        out << m.name << ' ' << m.lines() << ' ' << m.keys.front() << '-' << m.keys.back() << ' '
            << m.title << (list.replacesBuiltIn(m) ? " (yours)" : "") << '\n';
    }
    for (const std::string& error : list.errors) out << "error " << error << '\n';
    // Boxes that could be read are listed even when some profiles failed; any error makes the
    // status 1.
    return list.errors.empty() ? 0 : 1;
}

int stripCommand(const Args& args, std::ostream& out) {
    // Declared first, so the release runs after everything else the command made is gone.
    const DrawingCachesRelease release;
    const std::string& file = args.file();
    // Options are all parsed before the lambda, so wrong usage is raised as UsageError before any
    // file is read.
    if (!args.value("--box"))
        throw UsageError{"strip needs --box NAME (qazmir-cli boxes lists them)"};
    const auto target = args.value("-o");
    const StripFormat format = target ? formatFor(*target) : StripFormat::Csv;
    const Paper paper = paperOption(args);
    const CutterBed bed = bedOption(args);
    const FitOptions fit = fitOptions(args);
    const ArrangementOptions options = arrangementOptions(sizeOption(args), args);
    const int speed = args.integer("--speed", kNormalSpeed, kSlowestSpeed, kFastestSpeed);

    return reportingFileErrors(out, [&] {
        // The box is looked up inside reportingFileErrors; its presence was checked at the top,
        // before the lambda.
        const PaperStripBox box{findMechanism(*args.value("--box"), userBoxFolder()), fit};
        midiSong song;
        load(song, file);
        checkRoleChoices(options.roleChoices, song.trackListCount());
        const SongRoles roles = applyRoleChoices(song, classifyTracks(song), options.roleChoices);
        PlayListOwner owner(song);
        const PaperStrip strip = makePaperStrip(song, owner.list(), roles, options, box);
        // The pieces are cut once, for the pages and for what the report and warnings say.
        std::optional<PrintLayout> print;
        // A print layout is cut only for a PDF written to a target.
        if (format == StripFormat::Pdf && target)
            print = layoutForPrinting(strip.fit, HolesAlong(strip.fit), paper);
        const PrintLayout* printed = print ? &*print : nullptr;
        if (target) {
            // The file goes out before the report; a non-zero status ends the command without
            // report or warnings.
            if (const int status = writeOutput(*target, encoded(strip, format, printed, paper, bed));
                status != 0)
                return status;
        }
        // The listing on standard output stays a CSV file of its own.
        printReport(strip, printed, speed, target == "-" ? std::cerr : out);
        // Warnings always go to standard error, whatever the target.
        for (const std::string& warning : stripWarnings(strip, printed, true))
            std::cerr << "warning " << warning << '\n';
        return 0;
    });
}

}  // namespace qz::cli
