// SPDX-License-Identifier: GPL-3.0-or-later
// The strip's cutter files as a second DXF reader (ezdxf) and an SVG parser take them: the DXF's
// audit is clean, and every hole of the DXF lies in its piece where the listing puts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli_process.h"
#include "support/temp_folder.h"

namespace qz::test {
namespace {

/// What tests/cli/check_cutter.py says of the files: "ok" or its faults.
std::string checked(const std::string& dxf, const std::string& svg, const std::string& csv,
                    const std::string& geometry) {
    const std::string command = "/usr/bin/python3 " + std::string(QZ_CLI_FIXTURES) +
                                "/../check_cutter.py " + dxf + " " + svg + " " + csv + " " +
                                geometry + " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(StripCutter, EzdxfAuditsTheDxfCleanAndFindsEveryHoleWhereTheListingPutsIt) {
    const TempFolder folder;
    // The 15-note box on a small bed (pieces on several beds), and the 20-note box on the
    // default bed.
    for (const auto& [box, bed, geometry] :
         {std::tuple{"15", "150x100", "6 2 1.8 150"}, std::tuple{"20", "", "6.5 3 2.4 300"}}) {
        std::vector<std::string> files;
        for (const char* name : {"twinkle.DXF", "twinkle-CUT.svg", "twinkle.csv"}) {
            std::vector<std::string> args{"strip", corpusFile("mma-twinkle.mid"), "--box", box,
                                          "-o",    folder.path() + name};
            if (*bed != '\0') {
                args.push_back("--bed");
                args.push_back(bed);
            }
            const CliResult run = runCli(args);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            files.push_back(folder.path() + name);
        }
        EXPECT_EQ(checked(files[0], files[1], files[2], geometry), "ok\n") << "box " << box;
    }
}

TEST(StripCutter, ABedNarrowerThanTheStripIsAnErrorAndAWrongOneWrongUsage) {
    const TempFolder folder;
    const std::string out = folder.path() + "x.dxf";
    const CliResult narrow = runCli(
        {"strip", corpusFile("mma-twinkle.mid"), "--box", "20", "--bed", "300x50", "-o", out});
    EXPECT_EQ(narrow.status, 1);
    EXPECT_EQ(narrow.out.rfind("error The cutter's bed (50 mm) is narrower than the strip", 0), 0u)
        << narrow.out;
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_EQ(
        runCli({"strip", corpusFile("mma-twinkle.mid"), "--box", "20", "--bed", "big", "-o", out})
            .status,
        2);
}

}  // namespace
}  // namespace qz::test
