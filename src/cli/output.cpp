// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/output.h"

#include <iostream>

#include "cli/interrupt_signals.h"

namespace qz::cli {

OutputFile openOutput(const std::string& target) {
    return target == "-" ? OutputFile::standardOutput() : OutputFile(target);
}

// Signals are caught for the whole write and the writer polls interrupted; a stopped write returns
// 128 + signal before commit, so it is not committed.
int writeOutput(const std::string& target, const OutputWriter& write) {
    const InterruptSignals signals;
    const auto interrupted = [&] { return signals.received() != 0; };
    try {
        OutputFile file = openOutput(target);
        if (!write(file, interrupted) || interrupted())
            return interruptedStatus(signals.received());
        file.commit();
    } catch (const FileWriteError&) {
        // A signal also ends a wait for a FIFO's reader or a stalled pipe, as a failed call.
        if (interrupted())
            return interruptedStatus(signals.received());
        // Any other write failure goes on to the caller, where reportingFileErrors prints it.
        throw;
    }
    return 0;
}

int writeOutput(const std::string& target, std::span<const std::uint8_t> bytes) {
    // The bytes go out in one write and the callback is not polled; a signal during it is still
    // seen by the check after the write.
    return writeOutput(target, [bytes](OutputFile& file, const std::function<bool()>&) {
        file.write(bytes);
        return true;
    });
}

// Goes to standard error, so it never mixes with output written to "-" and leaves the exit status
// as it is.
void warnEmptyArrangement(const std::string& file, int size) {
    std::cerr << "qazmir-cli: warning: the music box arrangement of " << file << " at size " << size
              << " has no notes: there is nothing to hear\n";
}

}  // namespace qz::cli
