// list and scan: what the jukebox's Load List and a drop on its window put into the queue.

#include <ostream>

#include "cli/commands.h"
#include "jukebox/folder_scan.h"
#include "jukebox/jukebox_queue.h"
#include "jukebox/list_file.h"

namespace qz::cli {

int listCommand(const Args& args, std::ostream& out) {
    std::vector<std::string> entries;
    try {
        entries = readListFile(args.file());
    } catch (const ListFileError& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    for (const std::string& e : entries) out << e << '\n';
    return 0;
}

int scanCommand(const Args& args, std::ostream& out) {
    if (args.positionals().empty())
        throw UsageError{"scan needs at least one PATH"};
    JukeboxQueue queue;
    const int count = addDroppedPaths(args.positionals(), queue);
    for (std::size_t i = 0; i < queue.count(); ++i) out << queue.entry(i) << '\n';
    out << "count " << count << '\n';
    return 0;
}

}  // namespace qz::cli
