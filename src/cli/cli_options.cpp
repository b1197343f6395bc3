// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_options.h"

namespace qz::cli {

ArrangementOptions arrangementOptions(int size, const Args& args) {
    ArrangementOptions options;
    options.size = size;
    const FoldingLimits limits = *foldingLimitsFor(size);
    options.lowLimit = args.value("--low").value_or(limits.low);
    options.highLimit = args.value("--high").value_or(limits.high);
    options.reduceTrack = args.flag("--reduce");
    return options;
}

int sizeOption(const Args& args) {
    return args.integer("--size", kLittle, kMicro, kMonster);
}

}  // namespace qz::cli
