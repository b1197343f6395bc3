// SPDX-License-Identifier: GPL-3.0-or-later
// combs and cylinder: the cylinder movements and the drums a song makes for them.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>

#include "arrange/arrangement.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/cylinder_options.h"
#include "cli/file_errors.h"
#include "cli/output.h"
#include "cli/strip_options.h"
#include "cylinder/comb.h"
#include "cylinder/cylinder_outputs.h"
#include "song/smf_reader.h"

namespace qz::cli {

namespace {

// The kinds of file the cylinder command can write; formatFor picks one from -o and encoded turns
// it into the writer that runs.
enum class CylinderFormat { Csv, Midi, Stl, ThreeMf, Scad };

/// What -o asks for, by its extension in any case; standard output gets the CSV listing.
CylinderFormat formatFor(const std::string& target) {
    if (target == "-")
        return CylinderFormat::Csv;
    // The last dot or slash: only a dot starts an extension, so "drum.d/out" or "out" has none and
    // ends in UsageError, while "Song.STL" gives ".STL".
    const std::size_t dot = target.find_last_of("./");
    std::string extension =
        dot != std::string::npos && target[dot] == '.' ? target.substr(dot) : "";
    // Only ASCII A to Z are lowered, so ".STL" becomes ".stl" and matches below; other characters
    // stay as they are.
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (extension == ".csv")
        return CylinderFormat::Csv;
    if (extension == ".mid")
        return CylinderFormat::Midi;
    if (extension == ".stl")
        return CylinderFormat::Stl;
    if (extension == ".3mf")
        return CylinderFormat::ThreeMf;
    if (extension == ".scad")
        return CylinderFormat::Scad;
    throw UsageError{
        "-o: OUT must end in .stl, .3mf, .scad, .csv or .mid, or be - for the CSV listing"};
}

ByteSink bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// MIDI is made from the whole cylinder, STL from its fit alone, 3MF and SCAD from the fit and the
// title; CSV leaves the switch and takes the listing after it.
ByteSink encoded(const Cylinder& cylinder, CylinderFormat format) {
    switch (format) {
        case CylinderFormat::Midi:
            return cylinderMidi(cylinder);
        case CylinderFormat::Stl:
            return cylinderStl(cylinder.fit);
        case CylinderFormat::ThreeMf:
            return cylinder3mf(cylinder.fit, cylinder.title);
        case CylinderFormat::Scad:
            return bytesOf(cylinderScad(cylinder.fit, cylinder.title));
        case CylinderFormat::Csv:
            break;
    }
    return bytesOf(cylinderCsv(cylinder.fit));
}

// Fixed to one decimal, as the melody-kept percentage prints, so 75 gives "75.0".
std::string oneDecimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The shortest %g form, so a turn of 30 prints "30" and 12.5 prints "12.5".
std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Prints one "name value" line per figure: comb, signed transposition, turn, notes, a line for
// each of six pin statuses in a fixed order, pins, and the share of melody notes that got a pin.
void printReport(const CylinderFit& fit, std::ostream& out) {
    const PinCounts counts = fit.counts();
    char transpose[16];
    // %+d always shows the sign, so no shift prints "+0" and a shift up of three prints "+3".
    std::snprintf(transpose, sizeof transpose, "%+d", fit.transpose);
    out << "comb " << fit.comb.name << '\n'
        << "transpose " << transpose << '\n'
        << "turn " << number(fit.comb.turn) << " s\n"
        << "notes " << counts.notes << '\n';
    for (const PinStatus s : {PinStatus::OnComb, PinStatus::Folded, PinStatus::OffComb,
                              PinStatus::Merged, PinStatus::TooClose, PinStatus::Beyond})
        out << pinStatusName(s) << ' ' << counts.of(s) << '\n';
    // The share is melodyPinned times 100 over melodyNotes, so 45 of 60 gives "75.0%"; with no
    // melody notes it prints "-%" rather than dividing by zero.
    out << "pins " << counts.pins() << '\n'
        << "melody-kept "
        << (counts.melodyNotes > 0 ? oneDecimal(static_cast<double>(counts.melodyPinned) * 100 /
                                                static_cast<double>(counts.melodyNotes))
                                   : "-")
        << "%\n";
}

/// What the maker should know before printing: each line says what to do about it.
void printWarnings(const CylinderFit& fit) {
    // Each check below stands alone, so one fit can print several warnings; none of them changes
    // the exit status.
    const PinCounts counts = fit.counts();
    if (counts.pins() == 0) {
        std::cerr << "warning the cylinder has no pin: choose a song with notes, another "
                     "--transpose or another comb\n";
    }
    if (const std::int64_t beyond = counts.of(PinStatus::Beyond); beyond > 0) {
        std::cerr << "warning " << beyond << " notes start after the turn's end ("
                  << number(fit.lastSecond()) << " s of the song fit on the drum): give a longer "
                  << "--turn to hold more of the song, or play a shorter piece\n";
    }
    // Counts only the notes that were left out as TooClose and belong to the Melody role.
    std::int64_t melodyBusy = 0;
    for (const PinNote& n : fit.notes)
        melodyBusy += n.status == PinStatus::TooClose && n.note.role == NoteRole::Melody ? 1 : 0;
    if (melodyBusy > 0) {
        std::cerr << "warning " << melodyBusy << " melody notes come within "
                  << number(fit.comb.recover)
                  << " s of a pin on every tooth of their note and were left out: try another "
                     "--transpose, or a comb with more teeth of those notes\n";
    }
    // Notes without a tooth of their pitch are reported only when the fit counts melody notes.
    if (counts.melodyNotes > 0 && counts.of(PinStatus::OffComb) > 0) {
        std::cerr << "warning " << counts.of(PinStatus::OffComb)
                  << " notes have no tooth of their pitch on this comb: try another --transpose "
                     "or a comb with those notes\n";
    }
}

}  // namespace

// Without --transpose, or with "auto", transpose keeps its default; a leading "+" is dropped
// first, so "+5" and "5" give the same shift, bounded by kLargestCylinderTransposition either way.
CylinderOptions cylinderOptions(const Args& args) {
    CylinderOptions options;
    if (const auto t = args.value("--transpose"); t && *t != "auto") {
        const std::string shift = t->starts_with("+") ? t->substr(1) : *t;
        options.transpose = parseInteger(shift, -kLargestCylinderTransposition,
                                         kLargestCylinderTransposition, "--transpose");
    }
    if (const auto turn = args.value("--turn")) {
        double v = 0;
        // from_chars must consume the whole text: "90" gives 90 seconds, while "90s" and an empty
        // value are refused, and !(v > 0 && v <= 3600) also refuses 0, negatives and NaN.
        const auto [end, error] = std::from_chars(turn->data(), turn->data() + turn->size(), v);
        if (turn->empty() || error != std::errc() || end != turn->data() + turn->size() ||
            !(v > 0 && v <= 3600))
            throw UsageError{"--turn: expected the seconds a turn takes, above 0 and at most 3600"};
        options.turn = v;
    }
    return options;
}

// The turn is put into the comb itself by withTurn, so the options the box carries keep the
// transposition and no turn.
std::optional<CylinderBox> cylinderBoxOption(const Args& args) {
    const auto name = args.value("--comb");
    if (!name)
        return std::nullopt;
    const CylinderOptions options = cylinderOptions(args);
    Comb comb = findComb(*name, userCombFolder());
    if (options.turn)
        comb = withTurn(comb, *options.turn);
    return CylinderBox{std::move(comb), CylinderOptions{options.transpose, std::nullopt}};
}

// Without --comb the strip options decide, and --turn alone is refused; with --comb, the strip's
// --box and --mm-per-beat are refused.
PlayedMechanism playedMechanismOption(const Args& args) {
    if (!args.value("--comb")) {
        if (args.value("--turn"))
            throw UsageError{"--turn needs --comb"};
        return {paperStripOption(args), std::nullopt};
    }
    if (args.value("--box"))
        throw UsageError{"--box and --comb: a song plays on a strip or on a drum, not both"};
    if (args.value("--mm-per-beat"))
        throw UsageError{"--mm-per-beat needs --box"};
    return {std::nullopt, cylinderBoxOption(args)};
}

// One line per comb: name, teeth, lowest-highest key and title, marked "(yours)" for entries so
// flagged; the listing errors follow as error lines and make the status 1.
int combsCommand(const Args& args, std::ostream& out) {
    if (!args.positionals().empty())
        throw UsageError{"combs takes no arguments"};
    const CombList list = listCombs(userCombFolder());
    for (const CombList::Entry& e : list.combs) {
        const auto [lowest, highest] = std::minmax_element(e.comb.keys.begin(), e.comb.keys.end());
        out << e.comb.name << ' ' << e.comb.teeth() << ' ' << *lowest << '-' << *highest << ' '
            << e.comb.title << (e.yours ? " (yours)" : "") << '\n';
    }
    for (const std::string& error : list.errors) out << "error " << error << '\n';
    return list.errors.empty() ? 0 : 1;
}

// Every usage check, -o's format included, runs before any file is read, so wrong usage gives
// status 2 without touching the song; failures after that are reported by reportingFileErrors with
// status 1.
int cylinderCommand(const Args& args, std::ostream& out) {
    const std::string& file = args.file();
    if (!args.value("--comb"))
        throw UsageError{"cylinder needs --comb NAME (qazmir-cli combs lists them)"};
    const auto target = args.value("-o");
    if (!target)
        throw UsageError{"cylinder needs -o OUT (.stl, .3mf, .scad, .csv or .mid)"};
    const CylinderFormat format = formatFor(*target);
    const CylinderOptions options = cylinderOptions(args);
    const ArrangementOptions arrangement = arrangementOptions(sizeOption(args), args);

    return reportingFileErrors(out, [&] {
        // Looked up inside the reported work, so a comb that cannot be found or read prints
        // "error" and gives 1 rather than the usage text.
        const Comb comb = findComb(*args.value("--comb"), userCombFolder());
        midiSong song;
        load(song, file);
        // The song must be loaded first, because the role choices are checked against its track
        // count before they are applied.
        checkRoleChoices(arrangement.roleChoices, song.trackListCount());
        const SongRoles roles = applyRoleChoices(song, classifyTracks(song), arrangement.roleChoices);
        PlayListOwner owner(song);
        const Cylinder cylinder =
            makeCylinder(song, owner.list(), roles, arrangement, comb, options);
        // A fit with no notes only warns; the file is still written.
        if (cylinder.fit.notes.empty())
            warnEmptyArrangement(file, arrangement.size);
        // The report and warnings follow only a completed write; an interrupted write returns its
        // 128 + signal status with nothing printed.
        if (const int status = writeOutput(*target, encoded(cylinder, format)); status != 0)
            return status;
        // The listing on standard output stays a CSV file of its own.
        printReport(cylinder.fit, *target == "-" ? std::cerr : out);
        printWarnings(cylinder.fit);
        return 0;
    });
}

}  // namespace qz::cli
