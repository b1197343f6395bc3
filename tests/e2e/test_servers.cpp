/*
 * Loads the server fixture's environment file, named by QZ_TEST_SERVERS_ENV, into a map, and turns
 * that map into a reason to skip: an empty map means no fixture, else the first listed unavailable
 * key present gives its value.
 */
#include "e2e/test_servers.h"

#include <cstdlib>
#include <fstream>

namespace qz::test {

std::map<std::string, std::string> serverEnvironment() {
    std::map<std::string, std::string> env;
    const char* file = std::getenv("QZ_TEST_SERVERS_ENV");
    if (file == nullptr)
        return env;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Split at the first '=', so a value may hold more of them; lines without one are dropped.
        if (const auto eq = line.find('='); eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

std::optional<std::string> whyServersMissing(const std::map<std::string, std::string>& servers,
                                             std::initializer_list<const char*> unavailableKeys) {
    if (servers.empty())
        return "no test servers (run through ctest)";
    for (const char* key : unavailableKeys) {
        if (const auto found = servers.find(key); found != servers.end())
            return found->second;
    }
    return std::nullopt;
}

}  // namespace qz::test
