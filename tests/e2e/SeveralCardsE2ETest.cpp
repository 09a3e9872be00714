// One run over two host cards: a search and a job on each, at a hundredth of real time.
#include <csignal>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/CliFixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

class SeveralCardsE2E : public CliFixture {};

// Twins at the factory address behind each card, both cards on one subnet, burning for burnSec.
VirtualLan::Options twoPallets(int burnSec) {
    const std::string slow = " --version V1.04 --burn-sec " + std::to_string(burnSec) + " --reboot-ms 500";
    return {.cameras = {"--name A1" + slow, "--name A2" + slow},
            .secondIp = "192.168.0.11/24",
            .secondCameras = {"--name B1" + slow, "--name B2" + slow}};
}

// Both pallets sit at the factory address, one behind each card, on one subnet: only a camera
// spoken to through its own card is reached, and twins on each card are moved away and back.
TEST_F(SeveralCardsE2E, OneUpgradeRunsOnBothCardsWithADetourAndAJournalEntryOnEach) {
    VirtualLan lan(twoPallets(100));
    const int pid = CliInBackground(lan, "--adapter eth0,eth1 upgrade " + Image() + " --select all --wait 1.5");
    ASSERT_GT(pid, 0);
    // While the twins burn away from home, the journal holds a way home on each card.
    std::string journal;
    const bool bothCards = WaitUntil(
        [&] {
            journal = Journal();
            return journal.find("\"adapter\": \"eth0\"") != std::string::npos &&
                   journal.find("\"adapter\": \"eth1\"") != std::string::npos;
        },
        20s);
    EXPECT_TRUE(bothCards) << journal;
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ProcessEnded(pid); }, 60s));
    const std::string errors = ReadWholeFile(Path("background.err"));
    nlohmann::json doc;
    ASSERT_NO_THROW(doc = nlohmann::json::parse(ReadWholeFile(Path("background.out")))) << errors;
    ASSERT_EQ(doc["devices"].size(), 4u) << doc << errors;
    EXPECT_EQ(doc["adapters"].size(), 2u);
    for (const auto& d : doc["devices"]) {
        const std::string name = d["name"];
        EXPECT_EQ(d["status"], "UPGRADE SUCCESSFUL") << d << errors;
        EXPECT_EQ(d["ip"], "192.168.0.20") << "sent home: " << d;
        EXPECT_EQ(d["card"], name[0] == 'A' ? "eth0" : "eth1") << d;
    }
    EXPECT_EQ(Journal().find("\"moved_to\""), std::string::npos) << "every camera seen home";
    EXPECT_EQ(Journal().find("\"ifindex\""), std::string::npos) << "both cards' routes removed";
    // Each camera got its image once, from its own card's address.
    for (int camera = 1; camera <= 4; ++camera)
        EXPECT_EQ(Matches(lan.CameraLog(camera), "POST /firmwareupgrade.cgi from ([0-9.]+)"),
                  std::vector<std::string>{camera <= 2 ? "192.168.0.10" : "192.168.0.11"})
            << lan.CameraLog(camera);
}

// Killed while twins burn away from home on both cards: the next run over both sends each card's
// cameras home through that card and removes both cards' routes.
TEST_F(SeveralCardsE2E, AKilledRunOverTwoCardsIsPutRightOnEachCardAtTheNextStart) {
    VirtualLan lan(twoPallets(300));
    const int pid = CliInBackground(lan, "--adapter eth0,eth1 upgrade " + Image() + " --select all --wait 1");
    ASSERT_GT(pid, 0);
    auto burning = [&] {
        for (int camera = 1; camera <= 4; ++camera)
            if (lan.CameraLog(camera).find("firmwareupgrade.cgi") == std::string::npos)
                return false;
        return true;
    };
    ASSERT_TRUE(WaitUntil(burning, 20s)) << Journal();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ProcessEnded(pid); }, 5s));
    EXPECT_EQ(Matches(Journal(), "\"moved_to\": \"(169\\.254\\.[0-9.]+)\"").size(), 4u) << Journal();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int camera = 1; camera <= 4; ++camera)
                if (lan.CameraLog(camera).find("back from reboot") == std::string::npos)
                    return false;
            return true;
        },
        20s));
    CliRun next = Cli(lan, "--adapter eth0,eth1 search --wait 1");
    EXPECT_EQ(next.exitCode, 0) << next.errors;
    ASSERT_EQ(next.devices.size(), 4u) << next.output << next.errors;
    for (const auto& d : next.devices)
        EXPECT_EQ(d["ip"], "192.168.0.20") << d << next.errors;
    for (const char* card : {"eth0", "eth1"})
        EXPECT_NE(next.errors.find(std::string("removed the link-local route an earlier run had added on ") + card),
                  std::string::npos)
            << next.errors;
    EXPECT_EQ(Matches(next.errors, "(sent [AB][12] \\()").size(), 4u) << "each camera sent home once: " << next.errors;
    EXPECT_EQ(Journal().find("\"moved_to\""), std::string::npos) << Journal();
    int rc = -1;
    EXPECT_EQ(lan.RunInHost("ip route | grep 169.254", rc), "");
}

// A cable between the two switches: every camera answers on both cards, and is listed (and
// asked) once, on the card whose reply came first.
TEST_F(SeveralCardsE2E, ACameraSeenOnBothCardsIsListedOnceAndAllWiredTakesBoth) {
    VirtualLan lan({.cameras = {"--name Near --ip 192.168.0.21 --version V1.05"},
                    .secondIp = "192.168.0.11/24",
                    .secondCameras = {"--name Far --ip 192.168.0.22 --version V1.07"},
                    .loop = true});
    CliRun check = Cli(lan, "--adapter all-wired check-version --wait 1");
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    ASSERT_EQ(check.devices.size(), 2u) << check.output;
    EXPECT_EQ(check.byName["Near"]["status"], "V1.05");
    EXPECT_EQ(check.byName["Far"]["status"], "V1.07");
    EXPECT_EQ(Matches(check.errors, "answered on (eth[01]) as well").size(), 2u) << check.errors;
    for (int camera = 1; camera <= 2; ++camera)
        EXPECT_EQ(Matches(lan.CameraLog(camera), "(param.cgi)").size(), 1u) << "asked once: " << lan.CameraLog(camera);

    CliRun table = Cli(lan, "--adapter eth0,eth1 search --wait 1", false);
    EXPECT_EQ(table.exitCode, 0) << table.errors;
    EXPECT_NE(table.output.find("Card"), std::string::npos) << table.output;
    EXPECT_TRUE(std::regex_search(table.output, std::regex("\n2 cameras on eth0[^\n]*, eth1"))) << table.output;

    CliRun events = Cli(lan, "--events --adapter all-wired search --wait 1", false);
    std::multiset<std::string> seen;
    std::istringstream lines(events.output);
    for (std::string line; std::getline(lines, line);) {
        const auto e = nlohmann::json::parse(line);
        if (e["event"] == "seen") {
            seen.insert(e["name"].get<std::string>());
            EXPECT_TRUE(e["card"] == "eth0" || e["card"] == "eth1") << line;
        }
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"Far", "Near"})) << events.output;
}

} // namespace
