// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The servers ctest's fixture starts for the tests (X, PulseAudio, JACK, the session bus), as its
// environment file describes them: the one reading of that file for every test program.

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace qz::test {

/// The names and values of the servers' environment file (QZ_TEST_SERVERS_ENV); empty when the
/// test does not run under the fixture.
inline std::map<std::string, std::string> testServerSettings() {
    std::map<std::string, std::string> settings;
    const char* file = std::getenv("QZ_TEST_SERVERS_ENV");
    if (file == nullptr)
        return settings;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (const auto eq = line.find('='); eq != std::string::npos)
            settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return settings;
}

/// Why a test that needs the servers marked by `unavailableKeys` ("QZ_X_UNAVAILABLE", ...) cannot
/// run here; none when it can.
inline std::optional<std::string> whyServersMissing(
    const std::map<std::string, std::string>& servers,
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
