// SPDX-License-Identifier: GPL-3.0-or-later
// combs and cylinder: the cylinder movements and the drums a song makes for them.

#include <algorithm>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cylinder/comb.h"

namespace qz::cli {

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

}  // namespace qz::cli
