// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>

#include "song/atomic_file.h"
#include "song/read_error.h"
#include "strip/mechanism.h"

namespace qz::cli {

/// Runs a command's work; a file that cannot be read or written (a song, a box profile, an
/// output) prints "error <message>" and gives exit status 1, as every command reports it.
template <typename Work>
int reportingFileErrors(std::ostream& out, Work work) {
    try {
        return work();
    } catch (const MidiReadError& e) {
        out << "error " << e.what() << '\n';
    } catch (const FileWriteError& e) {
        out << "error " << e.what() << '\n';
    } catch (const StripError& e) {
        out << "error " << e.what() << '\n';
    }
    return 1;
}

}  // namespace qz::cli
